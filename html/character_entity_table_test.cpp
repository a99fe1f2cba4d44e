/*
 * Tests that a CnCharacterEntityTable built from a text file of blank-separated name and code
 * pairs answers each name's code through Translate, and 0 for any name it does not hold. Each test
 * writes its content to a temporary directory with TableFrom, builds a table from that path and
 * queries it. The cases cover duplicate names, every kind of blank, the 127-byte name limit, names
 * without a number, copies, and the default file beside the library.
 */
#include "html/character_entity_table.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/module.h"
#include "testing/test_support.h"

namespace {

// Every call writes the same entities.txt in `dir`, replacing the last one; CopiesAreIndependent
// shows that a table built earlier keeps its entries afterwards.
CnCharacterEntityTable TableFrom(const vxtest::TempDir& dir, const std::string& content) {
  const std::string path = dir.File("entities.txt");
  vxtest::WriteFile(path, content);
  return CnCharacterEntityTable(path.c_str());
}

TEST(CharacterEntityTable, ReadsPairsFirstCodeWinsCaseSensitive) {
  vxtest::TempDir dir;
  // Blanks of every kind separate; the last pair has no final line break.
  const CnCharacterEntityTable table =
      TableFrom(dir, "amp 38\namp 39\r\n  lt\t60\n\ngt 62 quot\n34");
  // "amp" appears twice, and the first code, 38, is the one kept.
  EXPECT_EQ(38u, table.Translate("amp"));
  EXPECT_EQ(0u, table.Translate("AMP"));
  EXPECT_EQ(60u, table.Translate("lt"));
  // "gt 62 quot\n34" shows that pairs are read token by token, not line by line: quot's code 34
  // sits on the next line.
  EXPECT_EQ(62u, table.Translate("gt"));
  EXPECT_EQ(34u, table.Translate("quot"));
  // Only a whole name matches; a prefix gives 0.
  EXPECT_EQ(0u, table.Translate("am"));
  EXPECT_EQ(0u, table.Translate(""));
  EXPECT_EQ(0u, table.Translate(nullptr));
}

TEST(CharacterEntityTable, MissingOrEmptyFileGivesEmptyTable) {
  vxtest::TempDir dir;
  EXPECT_EQ(0u, CnCharacterEntityTable(dir.File("absent.txt").c_str()).Translate("amp"));
  EXPECT_EQ(0u, TableFrom(dir, "").Translate("amp"));
  EXPECT_EQ(0u, TableFrom(dir, " \n\n").Translate("amp"));
}

TEST(CharacterEntityTable, NameLongerThan127IsRejectedWithItsCode) {
  vxtest::TempDir dir;
  const std::string longest(127, 'a');
  const std::string too_long(128, 'b');
  const CnCharacterEntityTable table =
      TableFrom(dir, longest + " 1\n" + too_long + " 2\nnext 3\n" + std::string(5000, 'c') + " 4\n");
  // A name of exactly 127 bytes is kept.
  EXPECT_EQ(1u, table.Translate(longest.c_str()));
  EXPECT_EQ(0u, table.Translate(too_long.c_str()));
  // The 128-byte name is dropped whole, not cut to 127 bytes, and its code "2" is not read as a
  // name.
  EXPECT_EQ(0u, table.Translate(too_long.substr(0, 127).c_str()));
  // Reading goes on after the rejected name; the 5000-byte name before the last pair is skipped
  // the same way.
  EXPECT_EQ(3u, table.Translate("next"));
}

TEST(CharacterEntityTable, NameWithoutNumberIsDroppedAndReadingGoesOn) {
  vxtest::TempDir dir;
  const CnCharacterEntityTable table = TableFrom(dir, "broken\namp 38\ntail");
  // "broken" is followed by a name instead of a number, so it is dropped, and "amp" still starts
  // the next pair.
  EXPECT_EQ(0u, table.Translate("broken"));
  EXPECT_EQ(38u, table.Translate("amp"));
  EXPECT_EQ(0u, table.Translate("tail"));
  // Codes are 32-bit, as the unsigned conversion of the C runtime reads them.
  EXPECT_EQ(4294967295u, TableFrom(dir, "big 4294967295\n").Translate("big"));
}

TEST(CharacterEntityTable, CopiesAreIndependent) {
  vxtest::TempDir dir;
  CnCharacterEntityTable a = TableFrom(dir, "amp 38\n");
  CnCharacterEntityTable b = TableFrom(dir, "lt 60\n");
  const CnCharacterEntityTable c(a);
  // Assignment replaces b's entries completely, so "lt" is gone afterwards.
  b = a;
  EXPECT_EQ(38u, b.Translate("amp"));
  EXPECT_EQ(0u, b.Translate("lt"));
  EXPECT_EQ(38u, c.Translate("amp"));
}

// The file shipped beside the library: HTML 4 entities, lower-case names,
// each with the one byte that a narrow (Windows-1252) text holds for it;
// entities without such a byte are not in it.
TEST(CharacterEntityTable, DefaultFileBesideTheLibrary) {
  // The default constructor reads this file, so the test stops here if the file is not there.
  ASSERT_TRUE(vxtest::FileExists(vx::platform::SelfModuleDirectory() + "/entities.txt"));
  const CnCharacterEntityTable table;
  // An empty path reads the same default file as the default constructor.
  const CnCharacterEntityTable same("");
  struct {
    const char* name;
    ULONG code;
  } const cases[] = {{"amp", 38},    {"lt", 60},       {"gt", 62},    {"quot", 34},  {"nbsp", 160},
                     {"copy", 169},  {"eacute", 233},  {"yuml", 255}, {"euro", 0x80},  {"hellip", 0x85},
                     {"bull", 0x95}, {"trade", 0x99},  {"mdash", 0x97}, {"ndash", 0x96}, {"rsquo", 0x92},
                     {"ldquo", 0x93}, {"dagger", 0x86}, {"permil", 0x89}, {"oelig", 0x9C}, {"scaron", 0x9A},
                     {"alpha", 0},   {"sim", 0},       {"forall", 0}, {"zwj", 0},     {"oline", 0},
                     {"Alpha", 0},   {"apos", 0}};
  for (const auto& c : cases) {
    // Labels each failure with the entity name.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.code, table.Translate(c.name));
    EXPECT_EQ(c.code, same.Translate(c.name));
  }
}

}  // namespace
