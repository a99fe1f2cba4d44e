// The search-resource model: IDs, typed properties, resources, masters and
// resource sets.
#include "searchengine/se_resource.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "searchengine/se_text_internal.h"
#include "settings/value_text_internal.h"

namespace vx::detail {

// A null text reads as 0; otherwise leading whitespace and a sign are accepted and reading stops
// at the first non-digit, so "12abc" gives 12 and "abc" gives 0.
std::int64_t LeadingInteger64(const char* text) {
  if (text == nullptr) return 0;
  // strtoll reads exactly what atoi reads and saturates instead of
  // overflowing.
  return std::strtoll(text, nullptr, 10);
}

// Clamps the 64-bit value into int, so "3000000000" gives INT_MAX rather than wrapping.
int LeadingInt(const char* text) {
  std::int64_t v = LeadingInteger64(text);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace vx::detail

namespace {

// Lets every constructor and setter accept null text as an empty string.
const char* OrEmpty(const char* s) { return s != nullptr ? s : ""; }

}  // namespace

// --- SEResourceID -----------------------------------------------------------

SEResourceID::SEResourceID(const char* guid, int index) : m_guid(OrEmpty(guid)), m_index(index) {}

// Orders by GUID text first and compares indexes only for equal GUIDs: ("a", 5) sorts before ("b",
// 0).
bool SEResourceID::operator<(const SEResourceID& other) const {
  int c = m_guid.compare(other.m_guid);
  if (c != 0) return c < 0;
  return m_index < other.m_index;
}

bool SEResourceID::operator==(const SEResourceID& other) const {
  return m_index == other.m_index && m_guid == other.m_guid;
}

// --- SEResourceProperty -----------------------------------------------------

SEResourceProperty::SEResourceProperty(const char* name, bool value)
    : m_name(OrEmpty(name)), m_type(SEPropBool), m_value() {
  // m_value() zero-initializes the union before the member for this type is set.
  m_value.b = value;
}

SEResourceProperty::SEResourceProperty(const char* name, int value)
    : m_name(OrEmpty(name)), m_type(SEPropInt), m_value() {
  m_value.i = value;
}

SEResourceProperty::SEResourceProperty(const char* name, ULONG value)
    : m_name(OrEmpty(name)), m_type(SEPropDword), m_value() {
  m_value.dw = value;
}

SEResourceProperty::SEResourceProperty(const char* name, double value)
    : m_name(OrEmpty(name)), m_type(SEPropDouble), m_value() {
  m_value.d = value;
}

SEResourceProperty::SEResourceProperty(const char* name, const char* value)
    : m_name(OrEmpty(name)), m_type(SEPropString), m_text(OrEmpty(value)), m_value() {}

// Only the member that the type uses is copied; for text and unknown types the union keeps the
// zeroes from m_value().
SEResourceProperty::SEResourceProperty(const SEResourceProperty& other)
    : m_name(other.m_name), m_type(other.m_type), m_text(other.m_text), m_value() {
  switch (m_type) {
    case SEPropBool: m_value.b = other.m_value.b; break;
    case SEPropInt: m_value.i = other.m_value.i; break;
    case SEPropDword: m_value.dw = other.m_value.dw; break;
    case SEPropDouble: m_value.d = other.m_value.d; break;
    default: break;
  }
}

// The self-check matters because the strings would otherwise be assigned from themselves; the
// whole union is copied whatever the type.
SEResourceProperty& SEResourceProperty::operator=(const SEResourceProperty& other) {
  if (this != &other) {
    m_name = other.m_name;
    m_type = other.m_type;
    m_text = other.m_text;
    std::memcpy(&m_value, &other.m_value, sizeof m_value);
  }
  return *this;
}

bool SEResourceProperty::operator<(const SEResourceProperty& other) const { return m_name < other.m_name; }

bool SEResourceProperty::operator==(const SEResourceProperty& other) const {
  return vx::detail::EqualsNoCase(m_name.c_str(), other.m_name.c_str());
}

bool SEResourceProperty::operator==(const char* name) const {
  return vx::detail::EqualsNoCase(m_name.c_str(), name);
}

// Text counts as true only for "true" or "yes" in any case, so "1" or "on" give false.
bool SEResourceProperty::ToBool() const {
  switch (m_type) {
    case SEPropBool: return m_value.b;
    case SEPropInt: return m_value.i != 0;
    case SEPropDword: return m_value.dw != 0;
    case SEPropDouble: return !(m_value.d == 0.0);  // NaN counts as true
    case SEPropString:
      return vx::detail::EqualsNoCase(m_text.c_str(), "true") || vx::detail::EqualsNoCase(m_text.c_str(), "yes");
    default: return false;
  }
}

// Doubles truncate toward zero: 2147483647.9 gives INT_MAX and -2147483648.5 gives INT_MIN, while
// 3e9 and NaN give INT_MIN.
int SEResourceProperty::ToInt() const {
  switch (m_type) {
    case SEPropBool: return m_value.b ? 1 : 0;
    case SEPropInt: return m_value.i;
    // The bits are reinterpreted, so a ULONG above INT_MAX comes back negative.
    case SEPropDword: return static_cast<int>(m_value.dw);
    case SEPropDouble: {
      double d = m_value.d;
      // The processor's conversion answers 0x80000000 for what does not fit;
      // a plain cast would be undefined there.
      if (std::isnan(d) || d <= -2147483649.0 || d >= 2147483648.0) return INT_MIN;
      return static_cast<int>(d);
    }
    case SEPropString: return vx::detail::LeadingInt(m_text.c_str());
    default: return 0;
  }
}

// Negative doubles wrap: -1.0 becomes the 64-bit -1, whose all-ones pattern is then cut to ULONG's
// width.
ULONG SEResourceProperty::ToDword() const {
  switch (m_type) {
    case SEPropBool: return m_value.b ? 1u : 0u;
    case SEPropInt: return static_cast<ULONG>(m_value.i);
    case SEPropDword: return m_value.dw;
    case SEPropDouble: {
      double d = m_value.d;
      // Through a 64-bit integer, as the processor converts; what does not
      // fit there gives 0x8000000000000000, whose low 32 bits are 0.
      if (std::isnan(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return 0;
      return static_cast<ULONG>(static_cast<std::uint64_t>(static_cast<std::int64_t>(d)));
    }
    case SEPropString:
      // Parsed as a 64-bit number, so "-1" gives the same all-ones pattern as the double -1.0.
      return static_cast<ULONG>(static_cast<std::uint64_t>(vx::detail::LeadingInteger64(m_text.c_str())));
    default: return 0;
  }
}

double SEResourceProperty::ToDouble() const {
  switch (m_type) {
    case SEPropBool: return m_value.b ? 1.0 : 0.0;
    case SEPropInt: return static_cast<double>(m_value.i);
    case SEPropDword: return static_cast<double>(m_value.dw);
    case SEPropDouble: return m_value.d;
    case SEPropString: {
      // As the settings store reads numbers: a point, whatever the locale.
      double d = 0.0;
      // Text that ScanSettingDouble cannot read gives 0.0.
      return vx::detail::ScanSettingDouble(m_text.c_str(), &d) ? d : 0.0;
    }
    default: return 0.0;
  }
}

// Bool answers point at string literals; the numeric types overwrite m_text, which is why it is
// mutable, and text properties return their stored value unchanged.
const char* SEResourceProperty::ToString() const {
  switch (m_type) {
    case SEPropBool: return m_value.b ? "true" : "false";
    case SEPropInt: m_text.Format("%d", m_value.i); return m_text.c_str();
    case SEPropDword: m_text.Format("%u", static_cast<unsigned>(m_value.dw)); return m_text.c_str();
    case SEPropDouble:
      // "%lf" as the settings store writes it: a point, whatever the locale.
      m_text = vx::detail::FormatSettingDouble(m_value.d).c_str();
      return m_text.c_str();
    case SEPropString: return m_text.c_str();
    default: return "";
  }
}

// --- SEResourcePropertySet --------------------------------------------------

bool SEResourcePropertySet::add(const SEResourceProperty& property) { return insert(property).second; }

// The probe property has the given name and an unused int value; the set compares only names, so
// the value plays no part in the lookup.
bool SEResourcePropertySet::remove(const char* name) {
  return erase(SEResourceProperty(name, 0)) != 0;
}

bool SEResourcePropertySet::is_in(const char* name) const {
  return find(SEResourceProperty(name, 0)) != end();
}

// --- SEResource -------------------------------------------------------------

SEResource::SEResource(const SEResourceID& id, ISEUserInterface* ui, const char* displayName)
    : m_displayName(OrEmpty(displayName)),
      m_id(id),
      m_handlerUI(ui),
      m_owner(nullptr),
      m_properties(nullptr),
      m_flags(0) {}

// An owner that is not a master is left alone; only a master keeps a list to leave.
SEResource::~SEResource() {
  // A master never keeps a pointer to a destroyed child. The master clears
  // the owner of each child before it releases it, so this runs only for a
  // child destroyed on its own.
  if (m_owner != nullptr) {
    if (auto* master = dynamic_cast<SEResourceMaster*>(m_owner)) master->RemoveChild(this);
  }
  delete m_properties;
}

// Only valid for objects created with new, since it deletes this.
void SEResource::Release() { delete this; }

bool SEResource::HasProperties() const { return false; }

const SEResourcePropertySet* SEResource::GetPropSet() const {
  // An empty set reads as null, the same as having none.
  return (m_properties != nullptr && !m_properties->empty()) ? m_properties : nullptr;
}

bool SEResource::IsDeleteableInstance() const { return false; }

bool SEResource::Match(const SEResource* other) const { return other != nullptr && m_id == other->m_id; }

void SEResource::Enable(bool enable) {
  if (enable)
    m_flags |= kEnabled;
  else
    m_flags &= ~kEnabled;
}

void SEResource::SetDisplayName(const char* name) { m_displayName = OrEmpty(name); }

// Passing the set already held keeps it instead of freeing it and then storing the freed pointer.
void SEResource::SetProperties(SEResourcePropertySet* properties) {
  if (properties != m_properties) delete m_properties;
  m_properties = properties;
}

// --- SEResourceMaster -------------------------------------------------------

SEResourceMaster::SEResourceMaster(const SEResourceID& id, ISEUserInterface* ui, const char* displayName)
    : SEResource(id, ui, displayName) {}

SEResourceMaster::~SEResourceMaster() {
  // Take the list first: a child's Release may run engine code, and nothing
  // it does may walk a list that is being torn down.
  std::vector<SEResource*> children;
  children.swap(m_children);
  for (SEResource* child : children) {
    // Clearing the owner first keeps the child's destructor from calling RemoveChild on this
    // master.
    child->SetOwner(nullptr);
    child->Release();
  }
}

bool SEResourceMaster::IsDeleteableInstance() const { return false; }

// Trace: when A owns B, B->AddChild(A) walks B, then B's owner A, meets the child and refuses.
bool SEResourceMaster::AddChild(SEResource* child) {
  if (child == nullptr) return false;
  // A child that is this master or one of its owners would close a cycle of
  // ownership, and releasing any master of it would free them all twice.
  for (const SEResource* up = this; up != nullptr; up = up->m_owner)
    if (up == child) return false;
  if (std::find(m_children.begin(), m_children.end(), child) != m_children.end()) return false;
  // Two masters listing one child would both release it.
  if (child->m_owner != nullptr) {
    // A former owner that is not a master has no list to leave; SetOwner below simply replaces it.
    if (auto* former = dynamic_cast<SEResourceMaster*>(child->m_owner)) former->RemoveChild(child);
  }
  m_children.push_back(child);
  child->SetOwner(this);
  return true;
}

// A pointer that is not in the list, null included, gives null and changes nothing.
SEResource* SEResourceMaster::RemoveChild(SEResource* child) {
  auto it = std::find(m_children.begin(), m_children.end(), child);
  if (it == m_children.end()) return nullptr;
  m_children.erase(it);
  child->SetOwner(nullptr);
  return child;
}

// Negative indexes are checked first so the cast to size_t cannot turn them into huge
// valid-looking positions.
SEResource* SEResourceMaster::GetChild(int i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= m_children.size()) return nullptr;
  return m_children[static_cast<std::size_t>(i)];
}

// --- SEResourceCompare, SEResourceSet ---------------------------------------

bool SEResourceCompare::operator()(const SEResource* a, const SEResource* b) const {
  // Both pointers are dereferenced, so neither may be null; the set's add, remove and is_in turn
  // nulls away before reaching this.
  return a->GetID() < b->GetID();
}

bool SEResourceSet::add(SEResource* const& resource) {
  if (resource == nullptr) return false;
  return insert(resource).second;
}

bool SEResourceSet::add(const SEResourceSet& other) {
  bool added = false;
  for (SEResource* r : other)
    if (add(r)) added = true;
  return added;
}

bool SEResourceSet::remove(SEResource* const& resource) {
  if (resource == nullptr) return false;
  return erase(resource) != 0;
}

bool SEResourceSet::remove(const SEResourceSet& other) {
  // Removing a set from itself would erase elements under the iterator walking it, so it is
  // cleared instead; the result says whether it held anything.
  if (&other == this) {
    bool any = !empty();
    clear();
    return any;
  }
  bool removed = false;
  for (SEResource* r : other)
    if (remove(r)) removed = true;
  return removed;
}

bool SEResourceSet::is_in(const SEResource* const& resource) const {
  if (resource == nullptr) return false;
  // The cast is needed because the set's key type is a non-const pointer; find only compares IDs.
  return find(const_cast<SEResource*>(resource)) != end();
}

// Walks linearly rather than using the ID order, because a Match override may match on something
// other than the ID.
SEResourceSet::iterator SEResourceSet::find_match(iterator from, const SEResource* r) {
  if (r == nullptr) return end();
  for (; from != end(); ++from)
    if (r->Match(*from)) return from;
  return end();
}

// IDs are unique in the set, so at most one element can match; the walk only skips elements before
// `from`.
SEResourceSet::const_iterator SEResourceSet::find_by_id(const_iterator from, const SEResourceID& id) const {
  for (; from != end(); ++from)
    if ((*from)->GetID() == id) return from;
  return end();
}
