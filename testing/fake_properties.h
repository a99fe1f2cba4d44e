// An in-memory settings store for tests of code that talks to CnProperties.
// It keeps the store's rules that callers see: a property name splits at
// its first underscore into section and key, section and key names match
// without regard to ASCII case, lines keep file order, a rewritten key keeps
// its place, and reading a missing or empty section answers false.
// Encrypted and font-and-colour values are not supported.
#ifndef VXBASE_TESTING_FAKE_PROPERTIES_H
#define VXBASE_TESTING_FAKE_PROPERTIES_H

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "settings/properties.h"

namespace vxtest {

// Sections live in one vector in order of first write, and every lookup is a linear scan that
// compares names with the ASCII case-insensitive Same.
class FakeProperties : public CnProperties {
 public:
  // Keys within a section are unique up to ASCII case, since Write replaces a matching key in
  // place instead of appending a second one.
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> lines;
  };

  ~FakeProperties() = default;

  // Direct access for arranging and checking a test.
  void Put(const std::string& section, const std::string& key, const std::string& value) {
    Write(section, key, value);
  }
  // The pointer stays valid only until a Write adds a new section, since push_back on m_sections
  // may move every Section.
  const Section* Find(const std::string& section) const {
    for (const Section& s : m_sections)
      if (Same(s.name, section)) return &s;
    return nullptr;
  }
  // The value of `key` in `section`, or "<missing>".
  std::string Get(const std::string& section, const std::string& key) const {
    if (const Section* s = Find(section))
      for (const auto& line : s->lines)
        if (Same(line.first, key)) return line.second;
    // GetStrPropertyValue turns this text into an empty vxstring, so a missing key and an empty
    // value read the same through the CnProperties interface.
    return "<missing>";
  }
  const std::vector<Section>& sections() const { return m_sections; }
  // Counts every Write, including a rewrite with the same value; a setter call skipped by its
  // mode, or one of the no-op overrides, does not count.
  int writes() const { return m_writes; }

  void SetPropertyValue(const vxstring&, void*, ULONG, SetMode) override {}
  void SetPropertyValue(const vxstring& name, double value, SetMode mode) override {
    vxstring text;
    text.Format("%f", value);
    SetPropertyValue(name, text, mode);
  }
  void SetPropertyValue(const vxstring& name, const char* value, SetMode mode) override {
    std::string section, key;
    Split(name, &section, &key);
    // Without SetAlways the write is skipped only when the key already holds a non-empty value; a
    // missing or empty key is still written.
    if (mode != SetAlways && !Get(section, key).empty() && Get(section, key) != "<missing>") return;
    // A null value is stored as empty text, which the int and double getters then read as -1.
    Write(section, key, value != nullptr ? value : "");
  }
  void SetPropertyValue(const vxstring& name, const vxstring& value, SetMode mode) override {
    SetPropertyValue(name, value.c_str(), mode);
  }
  void SetPropertyValue(const vxstring& name, int value, SetMode mode) override {
    vxstring text;
    text.Format("%d", value);
    SetPropertyValue(name, text, mode);
  }
  int GetIntPropertyValue(const vxstring& name) const override {
    vxstring v = GetStrPropertyValue(name);
    // Missing or empty reads -1; other text goes through atoi, so "12abc" gives 12 and "abc" gives
    // 0.
    return v.empty() ? -1 : std::atoi(v.c_str());
  }
  double GetDoublePropertyValue(const vxstring& name) const override {
    vxstring v = GetStrPropertyValue(name);
    return v.empty() ? -1.0 : std::atof(v.c_str());
  }
  vxstring GetStrPropertyValue(const vxstring& name) const override {
    std::string section, key;
    Split(name, &section, &key);
    std::string v = Get(section, key);
    return v == "<missing>" ? vxstring() : vxstring(v.c_str());
  }
  void GetBinaryPropertyValue(const vxstring&, void*, ULONG) const override {}
  void SetEncryptedPropertyValue(const vxstring&, const vxstring&, SetMode) override {}
  void SetEncryptedPropertyValue(const vxstring&, const char*, SetMode) override {}
  vxstring GetEncryptedStrPropertyValue(const vxstring&) const override { return vxstring(); }
  // Here the whole name is the section, not split at an underscore; a missing or empty section
  // leaves items cleared and answers false.
  bool GetPropertyValueArray(const vxstring& name,
                             std::vector<std::pair<vxstring, vxstring>>& items) const override {
    items.clear();
    const Section* s = Find(name.c_str());
    if (s == nullptr || s->lines.empty()) return false;
    for (const auto& line : s->lines) items.emplace_back(line.first.c_str(), line.second.c_str());
    return true;
  }
  bool GetPropertyValueArray(const vxstring& name, std::vector<vxstring>& values) const override {
    std::vector<std::pair<vxstring, vxstring>> items;
    bool found = GetPropertyValueArray(name, items);
    values.clear();
    for (const auto& item : items) values.push_back(item.second);
    return found;
  }
  // Write keeps section names unique up to case, so erasing the first match removes the section;
  // the answer is true even when nothing matched.
  bool DeletePropertyValueArray(const vxstring& name) override {
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
      if (Same(it->name, name.c_str())) {
        m_sections.erase(it);
        break;
      }
    }
    return true;
  }
  bool GetFontColorProperty(const char*, CnFONTCOLOR&) const override { return false; }
  void SetFontColorProperty(const char*, const CnFONTCOLOR&) override {}
  void RestoreDefaults() override {}

 private:
  static bool Same(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
      if (x != y) return false;
    }
    return true;
  }
  // Splits at the first underscore: "Catalog_item_0" gives section "Catalog" and key "item_0"; a
  // name without one has section "" and the whole name as key.
  static void Split(const vxstring& name, std::string* section, std::string* key) {
    std::string n = name.c_str();
    std::size_t u = n.find('_');
    if (u == std::string::npos) {
      *section = "";
      *key = n;
    } else {
      *section = n.substr(0, u);
      *key = n.substr(u + 1);
    }
  }
  void Write(const std::string& section, const std::string& key, const std::string& value) {
    ++m_writes;
    Section* s = nullptr;
    for (Section& each : m_sections)
      if (Same(each.name, section)) s = &each;
    if (s == nullptr) {
      m_sections.push_back(Section{section, {}});
      s = &m_sections.back();
    }
    for (auto& line : s->lines) {
      if (Same(line.first, key)) {
        line.second = value;
        return;
      }
    }
    // A new key goes to the end of its section, while a rewritten key keeps its place through the
    // loop above.
    s->lines.emplace_back(key, value);
  }

  std::vector<Section> m_sections;
  int m_writes = 0;
};

}  // namespace vxtest

#endif
