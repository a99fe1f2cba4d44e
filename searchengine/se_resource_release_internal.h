// Ending the resources of a client's set of all resources at shut-down.
#ifndef VXBASE_SEARCHENGINE_SE_RESOURCE_RELEASE_INTERNAL_H
#define VXBASE_SEARCHENGINE_SE_RESOURCE_RELEASE_INTERNAL_H

#include <vector>

#include "searchengine/se_resource.h"

namespace vx::detail {

// Releases every resource of `all` that no master owns and empties the set.
// A module may list a master and its children in the set; the master
// releases its children itself, so releasing them here as well would free
// them twice. Owners are read before anything is released, since a master's
// release frees children that the set still points to.
inline void ReleaseResourcesNoMasterOwns(SEResourceSet& all) {
  std::vector<SEResource*> unowned;
  for (SEResource* resource : all)
    if (resource->GetOwner() == nullptr) unowned.push_back(resource);
  all.clear();
  for (SEResource* resource : unowned) resource->Release();
}

}  // namespace vx::detail

#endif
