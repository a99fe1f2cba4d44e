// The library's string table (its resource texts by number).
#include "foundation/string_resources_internal.h"
#include "platform/string_table.h"

namespace vx::platform {

// Each entry pairs a resource number from vx::detail with its text; the description is the one
// entry longer than 256 characters.
const StringResource kLibraryStrings[] = {
    {vx::detail::kIdsLibraryName, "VXBase"},
    {vx::detail::kIdsLibraryDescription,
     "VXBase is the base library of the literature-search client: a typed settings store over "
     "one settings file, a levelled log with a writer thread, a priority thread pool with delayed "
     "and recurring tasks, a crash handler, an HTML tokenizer for saved result pages, URL and GUID "
     "codecs, binary value streams, and the framework that search-engine modules derive from."},
    {vx::detail::kIdsVersionFormat, "%s version %u.%u.%u"},
};
// Counted from the array itself, so adding a row needs no other change.
const std::size_t kLibraryStringCount = sizeof kLibraryStrings / sizeof kLibraryStrings[0];

}  // namespace vx::platform
