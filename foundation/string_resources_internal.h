// Numbers of the library's own string resources.
#ifndef VXBASE_FOUNDATION_STRING_RESOURCES_INTERNAL_H
#define VXBASE_FOUNDATION_STRING_RESOURCES_INTERNAL_H

namespace vx::detail {
enum : unsigned {
  kIdsLibraryName = 1,
  kIdsLibraryDescription = 2,  // longer than 256 characters
  kIdsVersionFormat = 3,       // "%s version %u.%u.%u"
};
}  // namespace vx::detail

#endif
