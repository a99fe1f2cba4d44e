// Whole-section reads for the search-engine framework's lists.
#include "searchengine/se_store_section_internal.h"

#include <string>

#include "platform/profile.h"
#include "settings/properties.h"
#include "settings/settings_file_internal.h"

namespace vx::detail {

bool ReadWholeSection(const CnProperties* store, const vxstring& name,
                      std::vector<std::pair<vxstring, vxstring>>* items) {
  items->clear();
  if (store == nullptr) return false;
  if (store->GetPropertyValueArray(name, *items)) return true;
  // Only the library's own store is known to stand on the settings file;
  // any other store's answer is final.
  if (dynamic_cast<const CnPropertiesImpl*>(store) == nullptr) return false;
  const std::string file = SettingsFilePath();
  std::vector<std::string> lines;
  if (file.empty() || !platform::ReadProfileSectionLines(file, name.c_str(), &lines)) return false;
  for (const std::string& line : lines) {
    std::string::size_type eq = line.find('=');
    if (eq == std::string::npos) continue;  // as the store skips them
    items->emplace_back(vxstring(line.data(), static_cast<vxstring::size_type>(eq)),
                        vxstring(line.c_str() + eq + 1));
  }
  return !items->empty();
}

bool ReadWholeSection(const CnProperties* store, const vxstring& name, std::vector<vxstring>* values) {
  std::vector<std::pair<vxstring, vxstring>> items;
  values->clear();
  if (!ReadWholeSection(store, name, &items)) return false;
  values->reserve(items.size());
  for (auto& item : items) values->push_back(std::move(item.second));
  return true;
}

}  // namespace vx::detail
