/*
 * Tests the catalog's settings layout, round trips of resources and typed properties, the skipping
 * of malformed entries, how the set's Save clears stale sections, and how its Load filters names
 * and picks the current catalog. Most tests run in the CatalogTest fixture against an in-memory
 * FakeProperties store. One test forces a locale with a decimal comma, and one writes a real
 * settings file in a temporary folder through CnPropertiesImpl. Catalogs that the set's Load
 * creates are gathered in the fixture's `loaded` and deleted by its destructor.
 */
#include "searchengine/se_resource_catalog.h"

#include <gtest/gtest.h>


#include <clocale>
#include <deque>
#include <memory>
#include <string>

#include "platform/profile.h"
#include "settings/properties.h"
#include "settings/settings_file_internal.h"
#include "testing/fake_properties.h"
#include "testing/test_support.h"

namespace {

using vxtest::FakeProperties;

// The list section, holding propCurrent and the item keys naming the catalogs.
const char kList[] = "SearchEngineCatalogDef";

// The resources of all engines, as the client holds them.
class CatalogTest : public testing::Test {
 protected:
  // Three resources of two GUIDs; catalogs hold pointers to these members, so the fixture must
  // outlive every catalog of a test.
  CatalogTest() : g0(SEResourceID("G", 0), nullptr, "g0"), g1(SEResourceID("G", 1), nullptr, "g1"),
                  h(SEResourceID("H", -1), nullptr, "h") {
    all.add(&g0);
    all.add(&g1);
    all.add(&h);
  }
  // Only catalogs that Load allocated belong in `loaded`; catalogs on the stack go in sets of
  // their own.
  ~CatalogTest() override {
    for (SEResourceCatalog* c : loaded) delete c;
  }

  SEResource g0, g1, h;
  SEResourceSet all;
  FakeProperties store;
  SEResourceCatalogSet loaded;  // filled by Load; freed here
};

// The empty "US PTO" catalog is listed but writes no section, so the store ends with the list and
// PubMed's section.
TEST_F(CatalogTest, SavesTheDocumentedLayout) {
  SEResourceCatalog pubmed("PubMed");
  pubmed.add(&g0);
  pubmed.storeProp(SEResourceProperty("Timeout", 30));
  SEResourceCatalog uspto("US PTO");
  SEResourceCatalogSet set;
  set.add(&pubmed);
  set.add(&uspto);

  ASSERT_EQ(set.Save(&store, &pubmed), S_OK);
  ASSERT_EQ(store.sections().size(), 2u) << "an empty catalog writes no section";
  const FakeProperties::Section* list = store.Find(kList);
  ASSERT_NE(list, nullptr);
  // The current name is written before the items.
  EXPECT_EQ(list->lines, (std::vector<std::pair<std::string, std::string>>{
                             {"propCurrent", "PubMed"}, {"item0", "PubMed"}, {"item1", "US PTO"}}));
  const FakeProperties::Section* own = store.Find("SearchEngineCatalogDef PubMed");
  ASSERT_NE(own, nullptr);
  // A catalog's items come before its properties.
  EXPECT_EQ(own->lines, (std::vector<std::pair<std::string, std::string>>{{"item0", "G,0"}, {"propTimeout", "i,30"}}));
}

// Resources added out of ID order, and one property of each storable type, including a string with
// commas and a DWORD at its maximum.
TEST_F(CatalogTest, PropertiesOfEveryTypeAndResourcesRoundTrip) {
  SEResourceCatalog saved("PubMed");
  saved.add(&h);
  saved.add(&g1);
  saved.storeProp(SEResourceProperty("Flag", true));
  saved.storeProp(SEResourceProperty("Count", -30));
  saved.storeProp(SEResourceProperty("Mask", ULONG{4294967295u}));
  saved.storeProp(SEResourceProperty("Rate", 1.2345678));
  saved.storeProp(SEResourceProperty("Text", "a,b, c"));
  ASSERT_EQ(saved.Save(&store), S_OK);
  EXPECT_EQ(store.Get("SearchEngineCatalogDef PubMed", "item0"), "G,1");  // ID order
  EXPECT_EQ(store.Get("SearchEngineCatalogDef PubMed", "item1"), "H,-1");
  // Booleans are stored as the words true and false.
  EXPECT_EQ(store.Get("SearchEngineCatalogDef PubMed", "propFlag"), "b,true");
  EXPECT_EQ(store.Get("SearchEngineCatalogDef PubMed", "propMask"), "d,4294967295");
  EXPECT_EQ(store.Get("SearchEngineCatalogDef PubMed", "propText"), "s,a,b, c");

  SEResourceCatalog back("PubMed");
  ASSERT_EQ(back.Load(&store, all), S_OK);
  EXPECT_EQ(back.size(), 2u);
  EXPECT_TRUE(back.is_in(&g1));
  EXPECT_TRUE(back.is_in(&h));
  struct Expect {
    const char* name;
    SEResourcePropertyTypes type;
    const char* text;
  } expected[] = {
      {"Count", SEPropInt, "-30"},      {"Flag", SEPropBool, "true"},
      {"Mask", SEPropDword, "4294967295"}, {"Rate", SEPropDouble, "1.234568"},  // six decimals
      {"Text", SEPropString, "a,b, c"},
  };
  // Properties come back in name order, not in the order they were stored.
  auto it = back.propBegin();
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_NE(it, back.propEnd());
    EXPECT_STREQ(it->GetDisplayName(), e.name);
    EXPECT_EQ(it->GetType(), e.type);
    EXPECT_STREQ(it->ToString(), e.text);
    ++it;
  }
  EXPECT_EQ(it, back.propEnd());
  // The double lost digits when written with six decimals, so it reads back as 1.234568.
  EXPECT_EQ(back.findProp("Rate")->ToDouble(), 1.234568);

  // Loading again adds nothing new: IDs are not added twice, existing
  // properties keep their values.
  back.storeProp(SEResourceProperty("Count", 5));
  back.Load(&store, all);
  EXPECT_EQ(back.size(), 2u);
  EXPECT_EQ(back.findProp("Count")->ToInt(), 5);
}

TEST_F(CatalogTest, MalformedEntriesAreSkipped) {
  const char* section = "SearchEngineCatalogDef PubMed";
  store.Put(section, "item0", "G");            // no comma: index 0
  store.Put(section, "item1", "Z,0");          // unknown resource
  store.Put(section, "ITEM2", "H,-1junk");     // key prefix in any case; atoi of the index
  store.Put(section, "itemX", "G,1");          // the number after "item" is not used
  store.Put(section, "ite", "G,5");            // too short to classify
  store.Put(section, "other", "x");
  store.Put(section, "propNoComma", "i30");
  store.Put(section, "propUnknown", "u,1");
  store.Put(section, "propUpper", "I,1");      // letters are lower case only
  store.Put(section, "propEmpty", ",x");
  store.Put(section, "PROPNumber", "i,12abc");
  store.Put(section, "propYes", "b,YES");
  store.Put(section, "propNotANumber", "f,abc");

  SEResourceCatalog catalog("PubMed");
  ASSERT_EQ(catalog.Load(&store, all), S_OK);
  // Three resources: "G" reads as G,0, "H,-1junk" as H,-1 and "itemX" as G,1; "Z,0" names no
  // resource and "ite" is too short to classify.
  EXPECT_EQ(catalog.size(), 3u);
  EXPECT_TRUE(catalog.is_in(&g0));
  EXPECT_TRUE(catalog.is_in(&g1));
  EXPECT_TRUE(catalog.is_in(&h));

  std::vector<std::string> names;
  for (auto it = catalog.propBegin(); it != catalog.propEnd(); ++it) names.push_back(it->GetDisplayName());
  // Only three prop keys parse: "PROPNumber" (any-case prefix, leading integer 12), "Yes" (b with
  // YES, read as true) and "NotANumber" (f whose text reads as 0.0); the rest lack a comma or have
  // a letter other than b, i, d, f or s.
  EXPECT_EQ(names, (std::vector<std::string>{"NotANumber", "Number", "Yes"}));
  EXPECT_EQ(catalog.findProp("Number")->ToInt(), 12);
  EXPECT_TRUE(catalog.findProp("Yes")->ToBool());
  EXPECT_EQ(catalog.findProp("NotANumber")->ToDouble(), 0.0);

  // A missing section changes nothing.
  SEResourceCatalog absent("US PTO");
  absent.storeProp(SEResourceProperty("k", 1));
  EXPECT_EQ(absent.Load(&store, all), S_OK);
  EXPECT_TRUE(absent.empty());
  // The property stored before Load is still the only one.
  EXPECT_EQ(std::distance(absent.propBegin(), absent.propEnd()), 1);
}

TEST_F(CatalogTest, SaveDeletesTheSectionsOfCatalogsNoLongerInTheSet) {
  SEResourceCatalog pubmed("PubMed"), ncbi("NCBI");
  pubmed.add(&g0);
  ncbi.add(&h);
  SEResourceCatalogSet set;
  set.add(&pubmed);
  set.add(&ncbi);
  ASSERT_EQ(set.Save(&store, &pubmed), S_OK);
  ASSERT_NE(store.Find("SearchEngineCatalogDef NCBI"), nullptr);

  set.remove(&ncbi);
  pubmed.remove(&g0);
  pubmed.add(&g1);
  // This Save deletes both old sections before rewriting PubMed, so g0 does not linger beside g1.
  ASSERT_EQ(set.Save(&store, &pubmed), S_OK);
  EXPECT_EQ(store.Find("SearchEngineCatalogDef NCBI"), nullptr);
  // The fake store answers "<missing>" for an absent key: the shrunken list has only item0.
  EXPECT_EQ(store.Get(kList, "item1"), "<missing>");
  EXPECT_EQ(store.Get("SearchEngineCatalogDef PubMed", "item0"), "G,1");
  EXPECT_EQ(store.sections().size(), 2u);
}

TEST_F(CatalogTest, SetLoadKeepsKnownNamesAndFindsTheCurrentCatalog) {
  store.Put(kList, "propCurrent", "ncbi");  // any case selects
  store.Put(kList, "propOther", "x");
  store.Put(kList, "item0", "PubMed");
  store.Put(kList, "item1", "My Documents");  // not a known name: freed
  store.Put(kList, "item2", "pubmed");        // names are exact: freed
  store.Put(kList, "item3", "NCBI");
  // Also dropped, as the expected size of 2 shows.
  store.Put(kList, "item4", "A_B");
  store.Put("SearchEngineCatalogDef NCBI", "item0", "H,-1");
  // Read when its catalog loads, but that catalog is freed for its name.
  store.Put("SearchEngineCatalogDef My Documents", "item0", "G,0");

  SEResourceCatalog* current = nullptr;
  ASSERT_EQ(loaded.Load(&store, current, all), S_OK);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_STREQ(loaded[0]->GetName(), "PubMed");
  EXPECT_STREQ(loaded[1]->GetName(), "NCBI");
  // The saved name "ncbi" matched NCBI ignoring case.
  EXPECT_EQ(current, loaded[1]);
  EXPECT_TRUE(loaded[1]->is_in(&h));

  // Loading again appends; the current catalog is the first match in the
  // list, which now includes the earlier ones.
  SEResourceCatalog* again = nullptr;
  loaded.Load(&store, again, all);
  // The second Load appends PubMed and NCBI again.
  EXPECT_EQ(loaded.size(), 4u);
  EXPECT_EQ(again, loaded[1]);
}

TEST_F(CatalogTest, SetLoadLeavesOrClearsCurrent) {
  SEResourceCatalog mine("PubMed");
  SEResourceCatalog* current = &mine;
  // No list section: current is cleared.
  EXPECT_EQ(loaded.Load(&store, current, all), S_OK);
  EXPECT_EQ(current, nullptr);

  // A current name that names no catalog, or no current name: left as passed.
  store.Put(kList, "item0", "PubMed");
  current = &mine;
  loaded.Load(&store, current, all);
  EXPECT_EQ(current, &mine);
  store.Put(kList, "propCurrent", "US PTO");
  loaded.Load(&store, current, all);
  EXPECT_EQ(current, &mine);
  store.Put(kList, "propCurrent", "");
  loaded.Load(&store, current, all);
  EXPECT_EQ(current, &mine);
  // Each of the three later loads appended one PubMed catalog; the first load added none.
  EXPECT_EQ(loaded.size(), 3u);
}

// Each null argument is refused before any write, and the set's Load leaves `current` as passed.
TEST_F(CatalogTest, BadArgumentsWriteNothing) {
  SEResourceCatalog pubmed("PubMed");
  SEResourceCatalogSet set;
  set.add(&pubmed);
  SEResourceCatalog* current = &pubmed;
  EXPECT_EQ(set.Save(&store, nullptr), E_INVALIDARG);
  EXPECT_EQ(set.Save(nullptr, &pubmed), E_INVALIDARG);
  EXPECT_EQ(pubmed.Save(nullptr), E_INVALIDARG);
  EXPECT_EQ(pubmed.Load(nullptr, all), E_INVALIDARG);
  EXPECT_EQ(set.Load(nullptr, current, all), E_INVALIDARG);
  EXPECT_EQ(current, &pubmed);
  EXPECT_EQ(store.writes(), 0);
}

TEST(SEResourceCatalogTest, PropertyEditingAndNameComparison) {
  SEResourceCatalog catalog("PubMed");
  // False: there was no earlier Timeout to replace.
  EXPECT_FALSE(catalog.storeProp(SEResourceProperty("Timeout", 30)));
  EXPECT_TRUE(catalog.storeProp(SEResourceProperty("Timeout", 60)));  // replaces
  EXPECT_EQ(catalog.findProp("Timeout")->ToInt(), 60);
  // findProp compares names with case significant.
  EXPECT_EQ(catalog.findProp("timeout"), catalog.propEnd());
  catalog.storeProp(SEResourceProperty("A", "x"));
  // Reverse iteration starts at the greatest name, so "Timeout" comes before "A".
  EXPECT_STREQ(catalog.propRBegin()->GetDisplayName(), "Timeout");
  EXPECT_TRUE(catalog.removeProp("A"));
  EXPECT_FALSE(catalog.removeProp("A"));
  EXPECT_TRUE(catalog.removeAllProp());
  EXPECT_FALSE(catalog.removeAllProp());

  // operator< tests equality ignoring case, so this holds, while the next pair, with different
  // names, does not.
  EXPECT_TRUE(SEResourceCatalog("PubMed") < SEResourceCatalog("pubmed"));
  EXPECT_FALSE(SEResourceCatalog("PubMed") < SEResourceCatalog("US PTO"));

  SEResourceCatalogSet set;
  EXPECT_TRUE(set.add(&catalog));
  EXPECT_TRUE(set.add(&catalog));
  // The same pointer was added twice; each remove erases one entry.
  EXPECT_TRUE(set.remove(&catalog));
  EXPECT_EQ(set.size(), 1u);
  EXPECT_TRUE(set.remove(&catalog));
  EXPECT_FALSE(set.remove(&catalog));
}

// Switches the process to a locale that writes decimals with a comma, for
// the life of the object.
class CommaLocale {
 public:
  CommaLocale() {
    // The first locale name the system accepts stays in force; if none is accepted, active() tells
    // the test to skip.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"})
      if (std::setlocale(LC_ALL, name) != nullptr) return;
  }
  // Restores "C" whichever locale was set.
  ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
  bool active() const { return std::localeconv()->decimal_point[0] == ','; }
};

TEST_F(CatalogTest, NumbersAreStoredAndReadTheSameWhateverTheLocale) {
  CommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
  SEResourceCatalog saved("PubMed");
  saved.storeProp(SEResourceProperty("Rate", 1.5));
  ASSERT_EQ(saved.Save(&store), S_OK);
  // Stored text uses a dot for decimals even under a comma locale.
  EXPECT_EQ(store.Get("SearchEngineCatalogDef PubMed", "propRate"), "f,1.500000");

  store.Put("SearchEngineCatalogDef PubMed", "propRate", "f,2.5");
  SEResourceCatalog back("PubMed");
  ASSERT_EQ(back.Load(&store, all), S_OK);
  EXPECT_EQ(back.findProp("Rate")->ToDouble(), 2.5);
  // Reading text ignores the locale too, and accepts an exponent.
  EXPECT_EQ(SEResourceProperty("p", "-0.25e1").ToDouble(), -2.5);
}

// Catalogs kept by the library's own store in a settings file of a fresh
// folder.
class CatalogFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The settings folders point into the fresh temporary folder before the store is created, and
    // the module folder must exist.
    vx::detail::SetSettingsFoldersForTesting(dir.File("module"), dir.File("data"));
    vxtest::MakeDirectory(dir.File("module"));
    settings = std::make_unique<CnPropertiesImpl>();
  }
  void TearDown() override {
    // The store is destroyed before the folders are cleared.
    settings.reset();
    vx::detail::ClearSettingsFoldersForTesting();
  }
  vxtest::TempDir dir;
  std::unique_ptr<CnPropertiesImpl> settings;
};

TEST_F(CatalogFileTest, ACatalogLargerThanOneSectionReadLoadsWholeAndIsSavedAgainWhole) {
  // 1,000 items of a 26-character GUID text: some 40 kB, more than the
  // store reads of a section at once.
  const char guid[] = "0123456789abcdefghijklmnop";
  // A deque keeps element addresses fixed as it grows at the end, so the pointers held by `all`
  // and the catalog stay valid.
  std::deque<SEResource> resources;
  SEResourceSet all;
  SEResourceCatalog pubmed("PubMed");
  for (int i = 0; i < 1000; ++i) {
    resources.emplace_back(SEResourceID(guid, i), nullptr, "r");
    all.add(&resources.back());
    pubmed.add(&resources.back());
  }
  SEResourceCatalogSet set;
  set.add(&pubmed);
  {
    // The save runs inside a ProfileBatch scope on the settings file, and the scope ends before
    // anything is read.
    vx::platform::ProfileBatch batch(vx::detail::SettingsFilePath());
    ASSERT_EQ(set.Save(settings.get(), &pubmed), S_OK);
  }
  // The second round loads what the first round saved again, so both reading and rewriting a large
  // section are checked.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first load" : "after saving what was loaded");
    SEResourceCatalogSet loaded;
    SEResourceCatalog* current = nullptr;
    ASSERT_EQ(loaded.Load(settings.get(), current, all), S_OK);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(current, loaded[0]);
    EXPECT_EQ(loaded[0]->size(), 1000u);
    {
      vx::platform::ProfileBatch batch(vx::detail::SettingsFilePath());
      // Save deletes the catalog's old section before writing it, so each round starts from the
      // catalog's whole saved form.
      ASSERT_EQ(loaded.Save(settings.get(), current), S_OK);
    }
    // Catalogs the set's Load created are the test's to free.
    for (SEResourceCatalog* c : loaded) delete c;
  }
}

}  // namespace
