// The search-resource model shared by the client and the engine modules:
// resource identities (SEResourceID), typed properties and their sets
// (SEResourceProperty, SEResourcePropertySet), resources with a small table
// of virtual operations that engines override (SEResource), resources that
// own children (SEResourceMaster), and non-owning sets of resource pointers
// ordered by ID (SEResourceSet).
//
// Every class here crosses the module boundary: field order and the order of
// the virtual operations are part of the interface.
#ifndef VXBASE_SEARCHENGINE_SE_RESOURCE_H
#define VXBASE_SEARCHENGINE_SE_RESOURCE_H

#include <set>
#include <vector>

#include "foundation/vxstring.h"
#include "platform/export.h"
#include "platform/win_types.h"

class ISEUserInterface;

// The identity of a resource: the GUID text of its engine (26-character
// text form) and the instance number within that GUID.
class VX_EXPORT SEResourceID {
 public:
  // A null `guid` reads as "".
  SEResourceID(const char* guid, int index);
  SEResourceID(const SEResourceID& other) = default;
  SEResourceID& operator=(const SEResourceID& other) = default;

  const char* GetGuid() const { return m_guid.c_str(); }
  int GetIndex() const { return m_index; }

  // GUID texts in byte order (case significant, a proper prefix first), then
  // the smaller index first.
  bool operator<(const SEResourceID& other) const;
  // GUID texts equal byte for byte and equal indexes.
  bool operator==(const SEResourceID& other) const;

 private:
  vxstring m_guid;
  int m_index;
};

// The type of a property's value. The letters of "ubidfs", indexed by these
// values, tag the types in stored catalogs.
enum SEResourcePropertyTypes {
  SEPropUnknown = 0,
  SEPropBool = 1,
  SEPropInt = 2,
  SEPropDword = 3,
  SEPropDouble = 4,
  SEPropString = 5,
};

// One typed name/value pair with conversions between the types.
class VX_EXPORT SEResourceProperty {
 public:
  // Each constructor sets the type that its value argument names. A null
  // name or text value reads as "".
  SEResourceProperty(const char* name, bool value);
  SEResourceProperty(const char* name, int value);
  SEResourceProperty(const char* name, ULONG value);
  SEResourceProperty(const char* name, double value);
  SEResourceProperty(const char* name, const char* value);
  // Copies name, type and text, then only the value member that the type
  // uses.
  SEResourceProperty(const SEResourceProperty& other);
  // Copies name, type, text and the whole value.
  SEResourceProperty& operator=(const SEResourceProperty& other);

  SEResourcePropertyTypes GetType() const { return m_type; }
  const char* GetDisplayName() const { return m_name.c_str(); }

  // Names in byte order, case significant: the order of a property set.
  bool operator<(const SEResourceProperty& other) const;
  // Names equal ignoring ASCII case; the values are not compared. Note that
  // the set order is case significant, so a set may hold two properties
  // that compare equal here.
  bool operator==(const SEResourceProperty& other) const;
  bool operator==(const char* name) const;

  // Conversions between the types:
  //   bool:   ToInt/ToDword 0 or 1, ToDouble 0.0 or 1.0, ToString "true"/"false".
  //   int:    ToBool value != 0, ToDword the same 32 bits, ToString "%d".
  //   ULONG:  ToBool value != 0, ToInt the same 32 bits, ToString "%lu".
  //   double: ToBool value != 0.0 (NaN is true); ToInt truncates toward zero
  //           (NaN and values outside the int range give 0x80000000, as the
  //           processor's conversion does); ToDword truncates toward zero to
  //           64 bits and keeps the low 32 (NaN and values beyond 64 bits
  //           give 0); ToString "%lf".
  //   text:   ToBool true for "true" or "yes" in any case; ToInt the leading
  //           decimal number (saturating at the int range); ToDword the
  //           leading 64-bit decimal number, low 32 bits kept; ToDouble the
  //           leading number, 0.0 when there is none; ToString the text.
  //   other:  false, 0, 0, 0.0, "".
  bool ToBool() const;
  int ToInt() const;
  ULONG ToDword() const;
  double ToDouble() const;
  // For the numeric types the text is formatted into this property's own
  // buffer: the pointer stays valid until the property is next converted,
  // changed or destroyed.
  const char* ToString() const;

 private:
  vxstring m_name;
  SEResourcePropertyTypes m_type;
  mutable vxstring m_text;  // the value of a text property, else ToString's buffer
  union {
    bool b;
    int i;
    ULONG dw;
    double d;
  } m_value;
};

// A set of properties with unique names (case significant), in name order.
class VX_EXPORT SEResourcePropertySet : public std::set<SEResourceProperty> {
 public:
  // Inserts a copy; false, leaving the set as it was, when a property of
  // exactly this name is already there. Adding never replaces a value.
  bool add(const SEResourceProperty& property);
  // Erases the property of exactly this name; whether one was erased.
  bool remove(const char* name);
  // Whether a property of exactly this name is in the set.
  bool is_in(const char* name) const;
};

// A configured search resource. Created with new, as a rule by its engine's
// user interface; ended with Release, never by the caller's delete when it
// crosses a module boundary. Resources are not copyable: a copy would share
// the property set (and a master's children) with its source.
class VX_EXPORT SEResource {
  friend class SEResourceMaster;

 public:
  // Disabled, without owner and without properties. A null display name
  // reads as "".
  SEResource(const SEResourceID& id, ISEUserInterface* ui, const char* displayName);
  SEResource(const SEResource&) = delete;
  SEResource& operator=(const SEResource&) = delete;

  // Virtual operations, in this order.
  // Destroys and frees the object (through the virtual destructor).
  virtual void Release();
  // Whether the resource carries editable properties; false here.
  virtual bool HasProperties() const;
  // The property set when it holds at least one property, else null.
  virtual const SEResourcePropertySet* GetPropSet() const;
  // False here.
  virtual bool IsDeleteableInstance() const;
  // Whether `other` has an equal ID; false for a null `other`.
  virtual bool Match(const SEResource* other) const;
  // Leaves the master that holds this resource (if the owner is a master),
  // then frees the property set.
  virtual ~SEResource();

  const SEResourceID& GetID() const { return m_id; }
  // Changing the ID of a resource that is in an SEResourceSet breaks that
  // set's order: take it out first.
  void SetID(const SEResourceID& id) { m_id = id; }
  ISEUserInterface* GetHandlerUI() const { return m_handlerUI; }
  SEResource* GetOwner() const { return m_owner; }

  bool IsEnabled() const { return (m_flags & kEnabled) != 0; }
  void Enable(bool enable);

  const char* GetDisplayName() const { return m_displayName.c_str(); }
  // A null name reads as "".
  void SetDisplayName(const char* name);
  vxstring GetItemName() const { return m_displayName; }

 protected:
  void SetOwner(SEResource* owner) { m_owner = owner; }
  // The property set, even when empty, or null.
  SEResourcePropertySet* GetProperties() const { return m_properties; }
  // Takes ownership of `properties` (may be null) and frees the set held
  // before, unless it is the same one.
  void SetProperties(SEResourcePropertySet* properties);

 private:
  static constexpr DWORD kEnabled = 1;

  vxstring m_displayName;
  SEResourceID m_id;
  ISEUserInterface* m_handlerUI;  // not owned
  SEResource* m_owner;            // not owned
  SEResourcePropertySet* m_properties;  // owned
  DWORD m_flags;
};

// A resource that owns child resources, kept in the order of adding.
class VX_EXPORT SEResourceMaster : public SEResource {
 public:
  SEResourceMaster(const SEResourceID& id, ISEUserInterface* ui, const char* displayName);
  SEResourceMaster(const SEResourceMaster&) = delete;
  SEResourceMaster& operator=(const SEResourceMaster&) = delete;

  // False here.
  bool IsDeleteableInstance() const override;
  // Releases every child in order (each with its owner cleared first, so
  // that it does not try to leave this master during the walk).
  ~SEResourceMaster() override;

  // Appends `child` and becomes its owner; the master owns it from then on.
  // A child that another master holds is taken out of that master's list
  // first, so that a child never has two owners. False, changing nothing,
  // when the pointer is already a child, is null, or is this master.
  bool AddChild(SEResource* child);
  // Takes `child` out of the list (later children move up one place),
  // clears its owner and hands it back to the caller, who owns it again.
  // Null when it is not a child.
  SEResource* RemoveChild(SEResource* child);
  ULONG GetCount() const { return static_cast<ULONG>(m_children.size()); }
  // The child at position i (0-based), or null when i is out of range.
  SEResource* GetChild(int i) const;

 private:
  std::vector<SEResource*> m_children;
};

// Orders resources by ID. Resources with equal IDs are one element.
struct VX_EXPORT SEResourceCompare {
  bool operator()(const SEResource* a, const SEResource* b) const;
};

// A set of resource pointers ordered by ID; it owns nothing. Null pointers
// are never elements: adding one fails, asking for one finds nothing.
class VX_EXPORT SEResourceSet : public std::set<SEResource*, SEResourceCompare> {
 public:
  // Inserts the pointer; false when a resource with an equal ID is there
  // already (the set keeps the one it had).
  bool add(SEResource* const& resource);
  // Adds each element of `other`; true when at least one was added.
  bool add(const SEResourceSet& other);
  // Erases the element whose ID equals this resource's (which may be another
  // object with that ID); whether one was erased.
  bool remove(SEResource* const& resource);
  // Removes each element of `other`; true when at least one was removed.
  bool remove(const SEResourceSet& other);
  // Whether an element with an equal ID is in the set.
  bool is_in(const SEResource* const& resource) const;
  // The first element e from `from` on for which r->Match(e) holds, else
  // end(). A null r finds nothing.
  iterator find_match(iterator from, const SEResource* r);
  // The first element from `from` on whose ID equals `id`, else end().
  const_iterator find_by_id(const_iterator from, const SEResourceID& id) const;
};

#endif
