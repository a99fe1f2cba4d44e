// The schema tables as data: their size and shape, and the version
// conditions that pick the write mode of the upgrade groups.
#include "settings/settings_schema_internal.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace vx::detail {
namespace {

bool WrittenInBothBranches(SchemaMode mode) {
  switch (mode) {
    case SchemaMode::kV718:
    case SchemaMode::kV604:
    case SchemaMode::kV608:
    case SchemaMode::kV613:
    case SchemaMode::kV718IfMissing:
      return true;
    default:
      return false;
  }
}

// The registration calls as the original start-up spells them: an upgrade
// group is written twice, once per branch of its condition, and the catalog
// seeding adds three entries and the two "ChannelBase" keys again.
TEST(SettingsSchema, CountsCallsAndNames) {
  std::size_t calls = 0;
  std::set<std::string> names;
  for (std::size_t b = 0; b < kSchemaAllBlockCount; ++b) {
    const SchemaBlock& block = kSchemaAllBlocks[b];
    for (std::size_t i = 0; i < block.count; ++i) {
      calls += WrittenInBothBranches(block.entries[i].mode) ? 2 : 1;
      names.insert(block.entries[i].name);
    }
  }
  calls += 3 + kSchemaChannelBase.count;
  names.insert("SearchEngineCatalogDef_item");
  names.insert("LocalDirectoryEngineDirectories_item");
  names.insert("SearchEngineCatalogDef My Documents_item0");
  EXPECT_EQ(calls, 275u);
  EXPECT_EQ(names.size(), 202u);
}

TEST(SettingsSchema, RowsAreWellFormed) {
  for (std::size_t b = 0; b < kSchemaAllBlockCount; ++b) {
    const SchemaBlock& block = kSchemaAllBlocks[b];
    for (std::size_t i = 0; i < block.count; ++i) {
      const SchemaEntry& e = block.entries[i];
      SCOPED_TRACE(e.name);
      std::string name = e.name;
      EXPECT_NE(name.find('_'), std::string::npos);  // section_key
      if (e.kind == SchemaKind::kText && e.source == SchemaSource::kConstant) {
        EXPECT_NE(e.text, nullptr);
      }
      if (e.source == SchemaSource::kEngineModule) {
        EXPECT_NE(e.text, nullptr);
      }
    }
  }
  EXPECT_EQ(std::string(kSchemaBlock1.entries[kSchemaBlock1.count - 1].name), "data_dir");
  EXPECT_EQ(CurrentVersion(), 7.419);
}

TEST(SettingsSchema, VersionConditions) {
  struct Case {
    double old_version;
    bool v718, v604, v608, v613, v71;
  } cases[] = {
      {-1.0, false, false, true, true, true},  // no version in the file
      {0.0, false, false, true, true, true},
      {2.0, true, true, true, true, true},
      {6.04, true, false, true, true, true},
      {6.08, true, false, false, true, true},
      {6.5, true, false, false, false, true},
      {7.0, true, false, false, false, true},
      {7.1, true, false, false, false, true},
      {7.2, false, false, false, false, false},
      {7.3, false, false, false, false, false},
      {7.419, false, false, false, false, false},
      {1e300, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_version);
    VersionConditions v = VersionConditions::For(c.old_version);
    EXPECT_EQ(v.v718, c.v718);
    EXPECT_EQ(v.v604, c.v604);
    EXPECT_EQ(v.v608, c.v608);
    EXPECT_EQ(v.v613, c.v613);
    EXPECT_EQ(v.v71, c.v71);
  }
  // A version that is not a number meets no condition at all.
  VersionConditions nan = VersionConditions::For(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(nan.v718 || nan.v604 || nan.v608 || nan.v613 || nan.v71);
}

TEST(SettingsSchema, ResolvesModes) {
  VersionConditions none = VersionConditions::For(7.419);
  VersionConditions all = VersionConditions::For(2.0);
  bool always = false;
  EXPECT_TRUE(ResolveSchemaMode(SchemaMode::kV613, all, &always));
  EXPECT_TRUE(always);
  EXPECT_TRUE(ResolveSchemaMode(SchemaMode::kV613, none, &always));
  EXPECT_FALSE(always);
  EXPECT_TRUE(ResolveSchemaMode(SchemaMode::kV718IfMissing, all, &always));
  EXPECT_FALSE(always);
  EXPECT_FALSE(ResolveSchemaMode(SchemaMode::kAlwaysIfV718, none, &always));
  EXPECT_TRUE(ResolveSchemaMode(SchemaMode::kAlwaysIfV71, all, &always));
  EXPECT_TRUE(always);
}

// Engine identities are GUID texts: 26 characters of the base32hex alphabet
// whose last character carries only the final three bits of the GUID.
TEST(SettingsSchema, EngineIdentitiesAreGuidTexts) {
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuv";
  std::vector<std::string> texts = {kLocalDirectoryEngineGuid};
  for (std::size_t i = 0; i < kSchemaDefaultEngines.count; ++i)
    texts.push_back(kSchemaDefaultEngines.entries[i].text);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    ASSERT_EQ(text.size(), 26u);
    for (char c : text) EXPECT_NE(alphabet.find(c), std::string::npos);
    EXPECT_EQ(alphabet.find(text.back()) % 4, 0u);
  }
}

}  // namespace
}  // namespace vx::detail
