// Resource catalogs: named selections of search resources with typed
// settings of their own (SEResourceCatalog), and the list of catalogs that
// the client knows (SEResourceCatalogSet). Both keep themselves in the
// settings store; a catalog stores only the IDs of its resources and finds
// the resource objects again, when it loads, in the set of all resources.
//
// Settings layout (section "SearchEngineCatalogDef"):
//   propCurrent = name of the current catalog
//   item<n>     = name of the n-th catalog
// and per catalog, section "SearchEngineCatalogDef <name>":
//   item<m>     = GUID text,index      of its m-th resource in ID order
//   prop<name>  = type letter,text     of each property ("ubidfs"[type])
#ifndef VXBASE_SEARCHENGINE_SE_RESOURCE_CATALOG_H
#define VXBASE_SEARCHENGINE_SE_RESOURCE_CATALOG_H

#include <vector>

#include "foundation/vxstring.h"
#include "platform/export.h"
#include "platform/win_types.h"
#include "searchengine/se_resource.h"

class CnProperties;

// A named catalog of resources; its SEResourceSet part holds the resources
// (not owned).
class VX_EXPORT SEResourceCatalog : public SEResourceSet {
 public:
  typedef SEResourcePropertySet::iterator prop_iterator;
  typedef SEResourcePropertySet::const_iterator const_prop_iterator;
  typedef SEResourcePropertySet::reverse_iterator prop_reverse_iterator;
  typedef SEResourcePropertySet::const_reverse_iterator const_prop_reverse_iterator;

  // A null name reads as "". The name also names the catalog's settings
  // section: a name with an underscore does not survive a save and load,
  // since the store splits property names at their first underscore.
  explicit SEResourceCatalog(const char* name);
  // Copies the resource pointers (not the resources), the name and the
  // properties.
  SEResourceCatalog(const SEResourceCatalog& other) = default;
  SEResourceCatalog& operator=(const SEResourceCatalog& other) = default;

  const char* GetName() const { return m_name.c_str(); }

  // Replaces any property of the same name (case significant) with `property`;
  // whether an old one was removed.
  bool storeProp(const SEResourceProperty& property);
  // Whether a property of that name was removed.
  bool removeProp(const char* name);
  // Removes every property; whether there was any.
  bool removeAllProp();
  // The property of exactly that name, or propEnd().
  prop_iterator findProp(const char* name);
  const_prop_iterator findProp(const char* name) const;
  prop_iterator propBegin() { return m_properties.begin(); }
  const_prop_iterator propBegin() const { return m_properties.begin(); }
  prop_iterator propEnd() { return m_properties.end(); }
  const_prop_iterator propEnd() const { return m_properties.end(); }
  prop_reverse_iterator propRBegin() { return m_properties.rbegin(); }
  const_prop_reverse_iterator propRBegin() const { return m_properties.rbegin(); }
  prop_reverse_iterator propREnd() { return m_properties.rend(); }
  const_prop_reverse_iterator propREnd() const { return m_properties.rend(); }

  // Not an order: true when the two names are equal ignoring case.
  bool operator<(const SEResourceCatalog& other) const;

  // Writes the catalog's resources and properties into its section. Entries
  // of an earlier save are not deleted first. S_OK; E_INVALIDARG for a null
  // store.
  HRESULT Save(CnProperties* store) const;
  // Adds what the catalog's section holds: properties (an existing property
  // of the same name keeps its value) and the resources of `all` whose IDs
  // are listed. Malformed entries and unknown resources are skipped; a
  // missing section changes nothing. S_OK; E_INVALIDARG for a null store.
  HRESULT Load(const CnProperties* store, const SEResourceSet& all);

 private:
  vxstring m_name;
  SEResourcePropertySet m_properties;
};

// The catalogs the client knows, in the order of adding. The set owns no
// catalog: catalogs that Load creates with new are the caller's to delete.
class VX_EXPORT SEResourceCatalogSet : public std::vector<SEResourceCatalog*> {
 public:
  SEResourceCatalogSet() = default;
  SEResourceCatalogSet(const SEResourceCatalogSet& other) = default;
  SEResourceCatalogSet& operator=(const SEResourceCatalogSet& other) = default;

  // Appends the pointer; always true (the same pointer may be added twice).
  bool add(SEResourceCatalog* const& catalog);
  // Erases the first entry equal to this pointer; whether one was found. The
  // catalog is not freed.
  bool remove(const SEResourceCatalog* catalog);

  // Replaces the saved catalogs with these: deletes the sections of the
  // catalogs saved before, then writes the list, the current catalog's name
  // and each catalog (null entries are skipped). S_OK; E_FAIL when a
  // catalog's Save fails (what was written stays); E_INVALIDARG, writing
  // nothing, for a null store or a null `current`.
  HRESULT Save(CnProperties* store, const SEResourceCatalog* current) const;
  // Appends the saved catalogs that carry one of the known catalog names,
  // each loaded against `all`; catalogs of other names are dropped. Sets
  // `current` to the first catalog of the set named as the saved current
  // one (ignoring case); leaves it as passed when there is no such catalog
  // or no saved current name; sets it to null when nothing was saved.
  // S_OK; E_INVALIDARG for a null store.
  HRESULT Load(const CnProperties* store, SEResourceCatalog*& current, const SEResourceSet& all);
};

#endif
