/*
 * Tests the default engine user interface against in-memory and real settings stores. Each test
 * gets a handler with a fixed engine GUID text, the user interface that handler owns, and a
 * resource set that the fixture empties on teardown. Load cases check the enabled flag against the
 * listed values. Save cases check which key is written, or that nothing is written. One test uses
 * a real settings file in a temporary folder to cover a section longer than the store's read
 * buffer.
 */
#include "searchengine/se_user_interface.h"

#include <gtest/gtest.h>


#include <memory>
#include <string>

#include "platform/profile.h"
#include "searchengine/se_handler.h"
#include "settings/properties.h"
#include "settings/settings_file_internal.h"
#include "testing/fake_properties.h"
#include "testing/test_support.h"

namespace {

using vxtest::FakeProperties;

// Serves both as the handler's engine GUID and as the text of the resource ID that Loaded() looks
// up.
const char kGuid[] = "0123456789abcdefghijklmnop";

// Returns a fixed GUID, and sets a name so the loaded resource's display name can be checked.
class TestHandler : public CSEHandlerImpl {
 public:
  explicit TestHandler(const char* guid) : m_guid(guid) { SetName("Test Engine"); }
  const char* GetEngineGuid() override { return m_guid; }

 private:
  // Points to a string that must outlive the handler; the tests pass literals.
  const char* m_guid;
};

// One engine's handler and user interface, a settings store and the set of
// all resources, whose members this fixture releases.
class UserInterfaceTest : public testing::Test {
 protected:
  // The handler is created with new and ends through Release; the user interface it hands out
  // belongs to it.
  UserInterfaceTest() : handler(new TestHandler(kGuid)) { handler->GetUIInterface(&ui); }
  // Resources first: each one refers to the user interface, which goes away with the handler.
  ~UserInterfaceTest() override {
    for (SEResource* r : all) r->Release();
    handler->Release();
  }
  SEResource* Loaded() {
    // The default user interface gives its one resource the ID (GUID text, -1), so that ID finds
    // it.
    auto it = all.find_by_id(all.begin(), SEResourceID(kGuid, -1));
    return it == all.end() ? nullptr : *it;
  }

  TestHandler* handler;
  ISEUserInterface* ui = nullptr;
  FakeProperties store;
  SEResourceSet all;
};

TEST_F(UserInterfaceTest, LoadResourceEnablesTheEngineListedInTheSettings) {
  struct Case {
    const char* name;
    std::vector<const char*> listed;  // values of section "engines"
    bool enabled;
  } cases[] = {
      {"listed", {"aaaaaaaaaaaaaaaaaaaaaaaaaa", kGuid}, true},
      {"not listed", {"aaaaaaaaaaaaaaaaaaaaaaaaaa"}, false},
      {"listed in another case", {"0123456789ABCDEFGHIJKLMNOP"}, false},
      {"no section", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProperties settings;
    int n = 0;
    // Keys are numbered from 0 here; LoadResource compares only the values.
    for (const char* value : c.listed) settings.Put("engines", "engine" + std::to_string(n++), value);
    ASSERT_EQ(ui->LoadResource(&settings, all), S_OK);
    SEResource* r = Loaded();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->IsEnabled(), c.enabled);
    EXPECT_EQ(r->GetID().GetIndex(), -1);
    EXPECT_STREQ(r->GetDisplayName(), "Test Engine");
    EXPECT_EQ(r->GetHandlerUI(), ui);
    // Emptying the set lets the next case's resource be inserted; otherwise the set would keep
    // this one.
    all.remove(r);
    r->Release();
  }
}

TEST_F(UserInterfaceTest, LoadResourceIntoASetThatHasTheIdKeepsTheOldOne) {
  ASSERT_EQ(ui->LoadResource(&store, all), S_OK);
  SEResource* first = Loaded();
  ASSERT_EQ(ui->LoadResource(&store, all), S_OK);  // the second is released (ASan checks)
  EXPECT_EQ(all.size(), 1u);
  EXPECT_EQ(Loaded(), first);
}

TEST_F(UserInterfaceTest, SaveResourcesAddsTheEngineUnderAFreeKey) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before;
    const char* key;  // the key written, or null for none
  } cases[] = {
      {"no section", {}, "engine1"},
      {"three entries numbered from 0", {{"engine0", "a"}, {"engine1", "b"}, {"engine2", "c"}}, "engine4"},
      {"two entries from 1", {{"engine1", "a"}, {"engine2", "b"}}, "engine3"},
      // With a gap, one more than the count is taken: the next free number,
      // so that no other engine's entry is replaced.
      {"count plus one is taken", {{"engine1", "a"}, {"engine3", "b"}}, "engine4"},
      {"taken in another case", {{"engine1", "a"}, {"Engine2", "b"}, {"ENGINE3", "c"}}, "engine4"},
      {"already listed", {{"engine0", "a"}, {"engine7", kGuid}}, nullptr},
  };
  // The resource must be in the set and enabled, or SaveResources writes nothing.
  ASSERT_EQ(ui->LoadResource(&store, all), S_OK);
  Loaded()->Enable(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProperties settings;
    // Each case starts from a fresh store holding only its own entries.
    for (const auto& [key, value] : c.before) settings.Put("engines", key, value);
    ASSERT_EQ(ui->SaveResources(&settings, all), S_OK);
    const FakeProperties::Section* section = settings.Find("engines");
    ASSERT_NE(section, nullptr);
    if (c.key == nullptr) {
      // Even with no prior entries, the write creates the section, so Find succeeds in every case.
      EXPECT_EQ(section->lines, c.before);
      continue;
    }
    auto expected = c.before;
    expected.emplace_back(c.key, kGuid);
    EXPECT_EQ(section->lines, expected) << "earlier entries unchanged, the new one added";
  }
}

// The library's own store is needed because only it falls back to reading the file when the
// section overflows its buffer.
TEST_F(UserInterfaceTest, ALongEngineListInTheSettingsFileIsReadWhole) {
  vxtest::TempDir dir;
  // Points the settings folders into the temporary directory; the last line restores them.
  vx::detail::SetSettingsFoldersForTesting(dir.File("module"), dir.File("data"));
  vxtest::MakeDirectory(dir.File("module"));
  auto settings = std::make_unique<CnPropertiesImpl>();
  const std::string file = vx::detail::SettingsFilePath();
  {
    // Some 40 kB of other engines, then this one: more than the store reads
    // of a section at once.
    vx::platform::ProfileBatch batch(file);
    vx::platform::DeleteProfileSection(file, "engines");
    for (int n = 0; n < 1000; ++n)
      vx::platform::WriteProfileString(file, "engines", ("engine" + std::to_string(n)).c_str(),
                                       "aaaaaaaaaaaaaaaaaaaaaaaaaa");
    vx::platform::WriteProfileString(file, "engines", "engine1000", kGuid);
  }
  // The store reports the oversized section as missing, so the engine is found only through the
  // file read.
  ASSERT_EQ(ui->LoadResource(settings.get(), all), S_OK);
  ASSERT_TRUE(Loaded()->IsEnabled()) << "found at the end of the long list";

  // With the entry gone, 1000 entries (engine0 to engine999) remain, so the save tries 1001, which
  // is free.
  vx::platform::DeleteProfileKey(file, "engines", "engine1000");
  ASSERT_EQ(ui->SaveResources(settings.get(), all), S_OK);
  std::string value;
  ASSERT_TRUE(vx::platform::ReadProfileValue(file, "engines", "engine1", &value));
  EXPECT_EQ(value, "aaaaaaaaaaaaaaaaaaaaaaaaaa") << "another engine's entry stays";
  ASSERT_TRUE(vx::platform::ReadProfileValue(file, "engines", "engine1001", &value));
  EXPECT_EQ(value, kGuid);
  // The store is destroyed while the test folders are still in effect.
  settings.reset();
  vx::detail::ClearSettingsFoldersForTesting();
}

TEST_F(UserInterfaceTest, SaveResourcesWritesNothingWithoutAnEnabledResourceOfItsOwn) {
  // No resource at all.
  EXPECT_EQ(ui->SaveResources(&store, all), S_OK);
  // Its own resource, disabled.
  ui->LoadResource(&store, all);
  EXPECT_EQ(ui->SaveResources(&store, all), S_OK);
  // Another engine's resources, enabled or not, do not count.
  TestHandler other("other-engine-guid");
  ISEUserInterface* otherUi = nullptr;
  other.GetUIInterface(&otherUi);
  otherUi->LoadResource(&store, all);
  (*all.find_by_id(all.begin(), SEResourceID("other-engine-guid", -1)))->Enable(true);
  EXPECT_EQ(ui->SaveResources(&store, all), S_OK);
  // This covers all three saves above; none of them wrote anything.
  EXPECT_EQ(store.writes(), 0);

  // The other engine's own save does write its entry.
  EXPECT_EQ(otherUi->SaveResources(&store, all), S_OK);
  // The store was empty, so the count plus one gives engine1.
  EXPECT_EQ(store.Get("engines", "engine1"), "other-engine-guid");
  // Release the other engine's resource before its handler goes.
  SEResource* r = *all.find_by_id(all.begin(), SEResourceID("other-engine-guid", -1));
  // Removing the resource keeps the fixture's teardown from releasing it a second time.
  all.remove(r);
  r->Release();
}

TEST_F(UserInterfaceTest, DefaultsAndBadArguments) {
  EXPECT_EQ(ui->HasInstances(), 1);
  EXPECT_EQ(ui->GetHandler(nullptr), E_INVALIDARG);
  SEResource* created = nullptr;
  EXPECT_EQ(ui->CreateInstance(&store, nullptr, all, created), E_NOTIMPL);
  EXPECT_EQ(ui->ModifyResource(&store, nullptr, all, nullptr), E_NOTIMPL);
  EXPECT_EQ(ui->LoadResource(nullptr, all), E_INVALIDARG);
  EXPECT_TRUE(all.empty());
  EXPECT_EQ(ui->SaveResources(nullptr, all), E_INVALIDARG);
}

}  // namespace
