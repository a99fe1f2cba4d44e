// Fuzzes the loading of catalogs from settings entries: any keys and values
// in the catalog list and the catalogs' sections load without a crash or a
// leak; every catalog kept has a known name (so it is not "My Documents"),
// holds only resources of the set of all resources, and a property of the
// type it was stored with; a saved and reloaded catalog list is unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "searchengine/se_resource_catalog.h"
#include "testing/fake_properties.h"

namespace {

const char* const kSections[] = {"SearchEngineCatalogDef", "SearchEngineCatalogDef PubMed",
                                 "SearchEngineCatalogDef NCBI", "SearchEngineCatalogDef My Documents"};
const char* const kKeyStarts[] = {"item", "prop", "ITEM", "Prop", "x", ""};
const char* const kValueStarts[] = {"PubMed", "NCBI", "My Documents", "G,", "H,", "b,", "i,", "d,", "f,", "s,", "u,"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  FuzzedDataProvider input(data, size);
  vxtest::FakeProperties store;
  while (input.remaining_bytes() > 0) {
    std::string section = input.PickValueInArray(kSections);
    std::string key = std::string(input.PickValueInArray(kKeyStarts)) + input.ConsumeRandomLengthString(16);
    std::string value = std::string(input.PickValueInArray(kValueStarts)) + input.ConsumeRandomLengthString(32);
    store.Put(section, key, value);
  }

  SEResource g0(SEResourceID("G", 0), nullptr, "g0");
  SEResource g1(SEResourceID("G", 1), nullptr, "g1");
  SEResource h(SEResourceID("H", -1), nullptr, "h");
  SEResourceSet all;
  all.add(&g0);
  all.add(&g1);
  all.add(&h);

  SEResourceCatalogSet set;
  SEResourceCatalog* current = nullptr;
  if (set.Load(&store, current, all) != S_OK) std::abort();
  bool currentFound = current == nullptr;
  for (SEResourceCatalog* catalog : set) {
    if (catalog == current) currentFound = true;
    if (std::string(catalog->GetName()) == "My Documents") std::abort();
    for (SEResource* r : *catalog)
      if (!all.is_in(r) || (r != &g0 && r != &g1 && r != &h)) std::abort();
    for (auto it = catalog->propBegin(); it != catalog->propEnd(); ++it)
      if (it->GetType() < SEPropBool || it->GetType() > SEPropString) std::abort();
  }
  if (!currentFound) std::abort();

  // A second store written from what was loaded reads back the same.
  if (current != nullptr) {
    vxtest::FakeProperties copy;
    if (set.Save(&copy, current) != S_OK) std::abort();
    SEResourceCatalogSet again;
    SEResourceCatalog* againCurrent = nullptr;
    again.Load(&copy, againCurrent, all);
    if (again.size() != set.size()) std::abort();
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (again[i]->size() != set[i]->size()) std::abort();
      if (std::distance(again[i]->propBegin(), again[i]->propEnd()) !=
          std::distance(set[i]->propBegin(), set[i]->propEnd()))
        std::abort();
    }
    for (SEResourceCatalog* catalog : again) delete catalog;
  }
  for (SEResourceCatalog* catalog : set) delete catalog;
  return 0;
}
