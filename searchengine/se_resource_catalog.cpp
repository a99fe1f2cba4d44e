// Resource catalogs and their keeping in the settings store.
#include "searchengine/se_resource_catalog.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "searchengine/se_catalog_names_internal.h"
#include "searchengine/se_store_section_internal.h"
#include "searchengine/se_text_internal.h"
#include "settings/properties.h"

namespace {

// The list section's name; each catalog's own section is this name, a space and the catalog name,
// as CatalogSection builds it.
const char kCatalogSection[] = "SearchEngineCatalogDef";
const char kItemKey[] = "item";
const char kPropKey[] = "prop";
const char kCurrentName[] = "Current";
// The type letters, indexed by SEResourcePropertyTypes.
const char kTypeLetters[] = "ubidfs";

// What a stored key is taken for: kOther covers keys shorter than four characters and keys that
// start with neither "prop" nor "item".
enum class KeyKind { kOther, kProperty, kItem };

// Classifies a stored key by its first four characters (any case); `rest`
// receives what follows them.
KeyKind ClassifyKey(const vxstring& key, const char** rest) {
  *rest = key.c_str();
  // On a short key `rest` stays at the whole key, so callers always get a valid string.
  if (key.size() < 4) return KeyKind::kOther;
  *rest = key.c_str() + 4;
  // Both prefixes are four characters long, so one offset of four serves either; "PROPNumber"
  // gives kProperty with rest "Number".
  if (vx::detail::StartsWithNoCase(key.c_str(), kPropKey)) return KeyKind::kProperty;
  if (vx::detail::StartsWithNoCase(key.c_str(), kItemKey)) return KeyKind::kItem;
  return KeyKind::kOther;
}

// For "PubMed" this gives "SearchEngineCatalogDef PubMed".
vxstring CatalogSection(const char* name) {
  vxstring section;
  section.Format("%s %s", kCatalogSection, name);
  return section;
}

// The property name that the store splits into `section` and `key` + `rest`.
vxstring PropertyName(const vxstring& section, const char* key, const char* rest) {
  vxstring name;
  // Section "SearchEngineCatalogDef", key "prop" and rest "Current" give
  // "SearchEngineCatalogDef_propCurrent", which the store splits at the first underscore back into
  // the section and key "propCurrent".
  name.Format("%s_%s%s", section.c_str(), key, rest);
  return name;
}

vxstring ItemName(const vxstring& section, int number) {
  vxstring name;
  name.Format("%s_%s%d", section.c_str(), kItemKey, number);
  return name;
}

// The property that a stored "letter,text" value describes, or false when
// the value has no comma or an unknown letter.
bool ParseStoredProperty(const char* name, const vxstring& value, SEResourceProperty* out) {
  // Only the first comma separates letter from text, so a string's text may hold commas: "s,a,b,
  // c" keeps "a,b, c".
  vxstring::size_type comma = value.find(',');
  if (comma == vxstring::npos) return false;
  vxstring text = value.substr(comma + 1);
  // The text is wrapped as a string property first so that its own conversions read the number or
  // boolean; text that does not parse keeps what the conversion gives, such as 0.0 for "f,abc".
  SEResourceProperty asText(name, text.c_str());
  // Only the first character is the letter; an upper case letter, 'u' or a leading comma falls to
  // default.
  switch (value[0]) {
    case 'b': *out = SEResourceProperty(name, asText.ToBool()); return true;
    case 'i': *out = SEResourceProperty(name, asText.ToInt()); return true;
    case 'd': *out = SEResourceProperty(name, asText.ToDword()); return true;
    case 'f': *out = SEResourceProperty(name, asText.ToDouble()); return true;
    case 's': *out = asText; return true;
    default: return false;
  }
}

}  // namespace

// --- SEResourceCatalog ------------------------------------------------------

SEResourceCatalog::SEResourceCatalog(const char* name) : m_name(name != nullptr ? name : "") {}

bool SEResourceCatalog::storeProp(const SEResourceProperty& property) {
  // Removing first keeps at most one property per display name.
  bool removed = m_properties.remove(property.GetDisplayName());
  m_properties.add(property);
  return removed;
}

bool SEResourceCatalog::removeProp(const char* name) { return m_properties.remove(name); }

bool SEResourceCatalog::removeAllProp() {
  // Read before clear, so the result tells whether anything was removed.
  bool any = !m_properties.empty();
  m_properties.clear();
  return any;
}

SEResourceCatalog::prop_iterator SEResourceCatalog::findProp(const char* name) {
  // A probe that carries only the name; the lookup goes by name, so its value of 0 plays no part.
  return m_properties.find(SEResourceProperty(name, 0));
}

SEResourceCatalog::const_prop_iterator SEResourceCatalog::findProp(const char* name) const {
  return m_properties.find(SEResourceProperty(name, 0));
}

bool SEResourceCatalog::operator<(const SEResourceCatalog& other) const {
  // For "PubMed" and "pubmed" both a < b and b < a are true.
  return vx::detail::EqualsNoCase(m_name.c_str(), other.m_name.c_str());
}

HRESULT SEResourceCatalog::Save(CnProperties* store) const {
  if (store == nullptr) return E_INVALIDARG;
  const vxstring section = CatalogSection(m_name.c_str());
  int m = 0;
  // Resources are written in the set's iteration order, which the tests see as ID order; m numbers
  // them from 0 without gaps.
  for (const SEResource* resource : *this) {
    vxstring value;
    value.Format("%s,%d", resource->GetID().GetGuid(), resource->GetID().GetIndex());
    store->SetPropertyValue(ItemName(section, m++), value, CnProperties::SetAlways);
  }
  for (const SEResourceProperty& property : m_properties) {
    int type = property.GetType();
    // A type outside the letter table is written with 'u', a letter ParseStoredProperty does not
    // accept.
    char letter = (type >= 0 && type < static_cast<int>(sizeof kTypeLetters - 1)) ? kTypeLetters[type] : 'u';
    vxstring value;
    // An int property of 30 becomes "i,30".
    value.Format("%c,%s", letter, property.ToString());
    store->SetPropertyValue(PropertyName(section, kPropKey, property.GetDisplayName()), value,
                            CnProperties::SetAlways);
  }
  return S_OK;
}

HRESULT SEResourceCatalog::Load(const CnProperties* store, const SEResourceSet& all) {
  if (store == nullptr) return E_INVALIDARG;
  std::vector<std::pair<vxstring, vxstring>> pairs;
  // A missing section is not an error; the catalog stays as it was.
  if (!vx::detail::ReadWholeSection(store, CatalogSection(m_name.c_str()), &pairs)) return S_OK;
  for (const auto& [key, value] : pairs) {
    const char* rest = nullptr;
    switch (ClassifyKey(key, &rest)) {
      case KeyKind::kProperty: {
        SEResourceProperty property(rest, 0);
        if (ParseStoredProperty(rest, value, &property)) m_properties.add(property);
        break;
      }
      case KeyKind::kItem: {
        vxstring::size_type comma = value.find(',');
        // Without a comma the whole value is the GUID and the index is 0; "H,-1junk" gives index
        // -1, since only the leading integer counts.
        vxstring guid = comma == vxstring::npos ? value : value.substr(0, comma);
        int index = comma == vxstring::npos ? 0 : vx::detail::LeadingInt(value.c_str() + comma + 1);
        // Only resources already in `all` can join, and the item number in the key is never read.
        auto found = all.find_by_id(all.begin(), SEResourceID(guid.c_str(), index));
        if (found != all.end()) add(*found);
        break;
      }
      case KeyKind::kOther:
        break;
    }
  }
  return S_OK;
}

// --- SEResourceCatalogSet ---------------------------------------------------

bool SEResourceCatalogSet::add(SEResourceCatalog* const& catalog) {
  push_back(catalog);
  return true;
}

bool SEResourceCatalogSet::remove(const SEResourceCatalog* catalog) {
  auto it = std::find(begin(), end(), catalog);
  if (it == end()) return false;
  erase(it);
  return true;
}

HRESULT SEResourceCatalogSet::Save(CnProperties* store, const SEResourceCatalog* current) const {
  // Both checks come before any write, so bad arguments leave the store untouched.
  if (store == nullptr || current == nullptr) return E_INVALIDARG;
  const vxstring listSection = kCatalogSection;

  // Drop what the previous save wrote: each listed catalog's section, then
  // the list itself.
  std::vector<std::pair<vxstring, vxstring>> pairs;
  // The old list names the sections to clear, so it is read before it is deleted; a catalog
  // dropped from the set loses its section here.
  if (vx::detail::ReadWholeSection(store, listSection, &pairs)) {
    for (const auto& [key, value] : pairs) {
      const char* rest = nullptr;
      if (ClassifyKey(key, &rest) == KeyKind::kItem) store->DeletePropertyValueArray(CatalogSection(value.c_str()));
    }
  }
  // Deleting the whole list also clears items beyond the new count, such as item1 after the set
  // shrinks from two catalogs to one.
  store->DeletePropertyValueArray(listSection);

  store->SetPropertyValue(PropertyName(listSection, kPropKey, kCurrentName), current->GetName(),
                          CnProperties::SetAlways);
  int n = 0;
  for (const SEResourceCatalog* catalog : *this) {
    // Null entries take no item number, so the numbers stay contiguous.
    if (catalog == nullptr) continue;
    store->SetPropertyValue(ItemName(listSection, n++), catalog->GetName(), CnProperties::SetAlways);
    if (FAILED(catalog->Save(store))) return E_FAIL;
  }
  return S_OK;
}

HRESULT SEResourceCatalogSet::Load(const CnProperties* store, SEResourceCatalog*& current, const SEResourceSet& all) {
  if (store == nullptr) return E_INVALIDARG;
  std::vector<std::pair<vxstring, vxstring>> pairs;
  // Without a list, `current` is cleared rather than left as passed.
  if (!vx::detail::ReadWholeSection(store, vxstring(kCatalogSection), &pairs)) {
    current = nullptr;
    return S_OK;
  }
  vxstring currentName;
  for (const auto& [key, value] : pairs) {
    const char* rest = nullptr;
    switch (ClassifyKey(key, &rest)) {
      case KeyKind::kProperty:
        if (vx::detail::EqualsNoCase(rest, kCurrentName)) currentName = value;
        break;
      case KeyKind::kItem: {
        // The catalog reads its own section before its name is checked, so a section of an unknown
        // name is read and then freed with it.
        auto* catalog = new SEResourceCatalog(value.c_str());
        if (FAILED(catalog->Load(store, all)) || !vx::detail::IsKnownCatalogName(catalog->GetName()))
          delete catalog;
        else
          add(catalog);
        break;
      }
      case KeyKind::kOther:
        break;
    }
  }
  if (!currentName.empty()) {
    // The search covers the whole set, including catalogs there before this Load, so the first
    // match may be an older one.
    for (SEResourceCatalog* catalog : *this) {
      if (catalog != nullptr && vx::detail::EqualsNoCase(catalog->GetName(), currentName.c_str())) {
        current = catalog;
        break;
      }
    }
  }
  return S_OK;
}
