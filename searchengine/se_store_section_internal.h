// Reading a whole section of the settings store for the search-engine
// framework's lists (catalogs, the enabled-engine list), however long it is.
#ifndef VXBASE_SEARCHENGINE_SE_STORE_SECTION_INTERNAL_H
#define VXBASE_SEARCHENGINE_SE_STORE_SECTION_INTERNAL_H

#include <utility>
#include <vector>

#include "foundation/vxstring.h"

class CnProperties;

namespace vx::detail {

// The (key, value) lines of section `name`, as GetPropertyValueArray gives
// them: false (and `items` empty) when the section is missing or empty. The
// library's own store answers "missing" as well for a section longer than
// its read buffer; such a section is read from the settings file whole, so
// that a long list never loads empty and is never saved over as if it were
// absent.
bool ReadWholeSection(const CnProperties* store, const vxstring& name,
                      std::vector<std::pair<vxstring, vxstring>>* items);
// The same, values only.
bool ReadWholeSection(const CnProperties* store, const vxstring& name, std::vector<vxstring>* values);

}  // namespace vx::detail

#endif
