/*
 * Tests the property store against a settings file in a fresh temporary folder for each test, then
 * reads the file back through the profile helpers to check the exact text written. The fixture
 * points the store at that folder before it constructs the store, because construction locates the
 * file. Most tests drive a CnPropertiesImpl through the CnProperties interface. Probe subclasses
 * expose the protected name splitting and cipher, or replace the text writer and reader to show
 * that every other slot goes through them. Tests that need their own error log or a second store
 * run part of themselves in a child process.
 */
#include "settings/properties.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "platform/win32/user_security_internal.h"
#else
#include <sys/stat.h>
#endif

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/log.h"
#include "platform/crypto.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "settings/settings_file_internal.h"
#include "testing/test_support.h"

namespace {

#ifdef _WIN32
// The key file's access on Windows: the user's alone, or readable by
// everybody too.
bool SetKeyAccess(const std::string& path, bool user_only) {
  // The SID text fills in the trustee of the ACE that grants the user full access.
  std::string sid;
  if (!vx::platform::detail::CurrentUserSidText(&sid)) return false;
  // "D:P" makes the DACL protected, so no inherited entries are added. The optional second ACE
  // grants generic read to Everyone (WD); the key check must then refuse the file.
  std::string sddl = "D:P(A;;GA;;;" + sid + ")" + (user_only ? "" : "(A;;GR;;;WD)");
  PSECURITY_DESCRIPTOR sd = nullptr;
  // The descriptor is allocated with LocalAlloc by this call, so it is released with LocalFree
  // after it has been applied.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
    return false;
  bool ok = SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, sd) != FALSE;
  LocalFree(sd);
  return ok;
}

bool IsUserOnly(const std::string& path) {
  // READ_CONTROL is enough to read the file's DACL and does not need read access to the key bytes.
  HANDLE h = CreateFileA(path.c_str(), READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = vx::platform::detail::CheckUserOnly(h, SE_FILE_OBJECT).ok();
  CloseHandle(h);
  return ok;
}
#endif

// Every store of a test uses a settings file in a fresh temporary folder.
class PropertiesTest : public testing::Test {
 protected:
  // The folders must be set before the store is made: its constructor locates the settings file
  // and registers the defaults there. The module folder gets mode 0700 and holds no settings file,
  // so the file goes under the data folder.
  void SetUp() override {
    vx::detail::SetSettingsFoldersForTesting(m_dir.File("module"), m_dir.File("data"));
    vxtest::MakeDirectory(m_dir.File("module"), 0700);
    m_store = std::make_unique<CnPropertiesImpl>();
    // Read after construction, so this is the path the store actually chose.
    m_file = vx::detail::SettingsFilePath();
  }
  void TearDown() override {
    // The store is destroyed while the test folders are still in force, then the process goes back
    // to its normal folders.
    m_store.reset();
    vx::detail::ClearSettingsFoldersForTesting();
  }
  std::string FileText() const { return vxtest::ReadFile(m_file); }
  // A section of the settings file as the store's lines "key=value".
  std::vector<std::string> Lines(const char* section) const {
    std::vector<std::string> lines;
    vx::platform::ReadProfileSectionLines(m_file, section, &lines);
    return lines;
  }
  // "<absent>" keeps a missing key apart from a key that holds an empty value.
  std::string Raw(const char* section, const char* key) const {
    std::string v;
    if (!vx::platform::ReadProfileValue(m_file, section, key, &v)) return "<absent>";
    return v;
  }

  vxtest::TempDir m_dir;
  std::unique_ptr<CnPropertiesImpl> m_store;
  std::string m_file;
};

// Each expectation checks the path that LocateSettingsFile returns for one layout of the module
// and data folders.
TEST_F(PropertiesTest, SettingsFileLocation) {
  const std::string module = m_dir.File("module"), data = m_dir.File("data");
  // The per-user folder with its subfolder, created; the file is not.
  EXPECT_EQ(vx::detail::LocateSettingsFile(), data + "/Pelvo/Pelvo.ini");
  EXPECT_TRUE(vx::platform::IsDirectory(data + "/Pelvo"));
  // A settings file beside the library wins.
  vxtest::WriteFile(module + "/Pelvo.ini", "");
  // An existing file beside the module takes priority over the per-user data folder.
  EXPECT_EQ(vx::detail::LocateSettingsFile(), module + "/Pelvo.ini");
  // Without a data folder the file beside the library is used even when absent.
  vx::detail::SetSettingsFoldersForTesting(m_dir.File("other"), "");
  // An empty data folder leaves only the module folder, so its path is returned although nothing
  // exists there.
  EXPECT_EQ(vx::detail::LocateSettingsFile(), m_dir.File("other") + "/Pelvo.ini");
  EXPECT_FALSE(vxtest::FileExists(m_dir.File("other") + "/Pelvo.ini"));
}

class ParsePropProbe : public CnPropertiesImpl {
 public:
  using CnPropertiesImpl::ParseProp;
};

// Each case gives the section and key that ParseProp must produce. Only the first underscore
// splits, so "a_b_c" gives section "a" and key "b_c". A leading underscore gives the empty
// section, and a trailing one gives an empty key.
TEST_F(PropertiesTest, NamesSplitAtTheFirstUnderscore) {
  ParsePropProbe probe;
  struct {
    const char* name;
    const char* section;
    const char* key;
  } cases[] = {
      {"search_max", "search", "max"},
      {"display_ws_sort_column", "display", "ws_sort_column"},
      {"a_b_c", "a", "b_c"},
      {"abc", "", "abc"},
      {"_x", "", "x"},
      {"x_", "x", ""},
      {"SearchEngineCatalogDef My Documents_item0", "SearchEngineCatalogDef My Documents", "item0"},
  };
  for (const auto& c : cases) {
    // "junk" in both outputs shows that ParseProp replaces them rather than appending to them.
    vxstring section = "junk", key = "junk";
    probe.ParseProp(c.name, section, key);
    EXPECT_EQ(section, c.section) << c.name;
    EXPECT_EQ(key, c.key) << c.name;
  }
  m_store->SetPropertyValue("abc", "1", CnProperties::SetAlways);
  m_store->SetPropertyValue("SearchEngineCatalogDef My Documents_item0", "x,1",
                            CnProperties::SetAlways);
  EXPECT_EQ(Raw("", "abc"), "1");
  // A name without an underscore is written under a literal "[]" section header, with CRLF line
  // endings.
  EXPECT_NE(FileText().find("[]\r\nabc=1\r\n"), std::string::npos);
  EXPECT_EQ(Raw("SearchEngineCatalogDef My Documents", "item0"), "x,1");
}

// Covers the "%d" and "%f" setters, a read through a name in other case, and the parsing of text
// as int and double.
TEST_F(PropertiesTest, TextIntAndDoubleValues) {
  CnProperties& p = *m_store;
  p.SetPropertyValue("t_int", 30, CnProperties::SetAlways);
  p.SetPropertyValue("t_neg", -44, CnProperties::SetAlways);
  p.SetPropertyValue("t_double", 1.1, CnProperties::SetAlways);
  p.SetPropertyValue("t_version", 7.419, CnProperties::SetAlways);
  p.SetPropertyValue("t_text", vxstring("Related to"), CnProperties::SetAlways);
  EXPECT_EQ(Raw("t", "int"), "30");
  EXPECT_EQ(Raw("t", "neg"), "-44");
  // "%f" always gives six decimals, so 1.1 is stored as "1.100000".
  EXPECT_EQ(Raw("t", "double"), "1.100000");
  EXPECT_EQ(Raw("t", "version"), "7.419000");
  EXPECT_EQ(p.GetIntPropertyValue("t_int"), 30);
  EXPECT_EQ(p.GetIntPropertyValue("T_INT"), 30);  // names ignore case
  EXPECT_EQ(p.GetDoublePropertyValue("t_double"), 1.1);
  EXPECT_EQ(p.GetStrPropertyValue("t_text"), "Related to");

  struct {
    const char* stored;
    int as_int;
    double as_double;
  } reads[] = {
      {"  42 word", 42, 42.0}, {"12abc", 12, 12.0},   {"", -1, -1.0},
      {"abc", -1, -1.0},       {"4294967297", 1, 4294967297.0}, {"-2.5", -2, -2.5},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.stored);
    ASSERT_TRUE(vx::platform::WriteProfileString(m_file, "r", "v", r.stored));
    EXPECT_EQ(p.GetIntPropertyValue("r_v"), r.as_int);
    EXPECT_EQ(p.GetDoublePropertyValue("r_v"), r.as_double);
  }
  EXPECT_EQ(p.GetIntPropertyValue("r_missing"), -1);
  EXPECT_EQ(p.GetDoublePropertyValue("r_missing"), -1.0);
  EXPECT_EQ(p.GetStrPropertyValue("r_missing"), "");

  // The 'y' at index 1022 is the last character a read returns, so a read of 1,023 characters ends
  // exactly on it.
  std::string long_value(1500, 'x');
  long_value[1022] = 'y';
  p.SetPropertyValue("t_long", long_value.c_str(), CnProperties::SetAlways);
  EXPECT_EQ(p.GetStrPropertyValue("t_long"), vxstring(long_value.substr(0, 1023).c_str()));
}

// A key that holds "" counts as missing and is written. A key that holds "0" is kept. Mode 7
// behaves as SetIfMissing, so the second write of "m_other" does nothing.
TEST_F(PropertiesTest, SetIfMissingKeepsNonEmptyValues) {
  CnProperties& p = *m_store;
  ASSERT_TRUE(vx::platform::WriteProfileString(m_file, "m", "empty", ""));
  ASSERT_TRUE(vx::platform::WriteProfileString(m_file, "m", "zero", "0"));
  p.SetPropertyValue("m_empty", 5, CnProperties::SetIfMissing);
  p.SetPropertyValue("m_zero", 5, CnProperties::SetIfMissing);
  p.SetPropertyValue("m_new", 5, CnProperties::SetIfMissing);
  p.SetPropertyValue("m_other", "x", static_cast<CnProperties::SetMode>(7));
  p.SetPropertyValue("m_other", "y", static_cast<CnProperties::SetMode>(7));
  EXPECT_EQ(p.GetIntPropertyValue("m_empty"), 5);
  EXPECT_EQ(p.GetIntPropertyValue("m_zero"), 0);
  EXPECT_EQ(p.GetIntPropertyValue("m_new"), 5);
  EXPECT_EQ(p.GetStrPropertyValue("m_other"), "x");
  p.SetPropertyValue("m_zero", 6, CnProperties::SetAlways);
  EXPECT_EQ(p.GetIntPropertyValue("m_zero"), 6);
}

// Each of these names is malformed: it is empty, has brackets or '=', has an empty key, or has a
// line break. All three setters refuse them and leave the file byte for byte as it was.
TEST_F(PropertiesTest, BadNamesAndValuesWriteNothing) {
  CnProperties& p = *m_store;
  const std::string before = FileText();
  for (const char* name : {"", "a]_k", "[a_k", "a_", "a_k=v", "a_[k", "a\r\nb_k", "a_k\nx"}) {
    p.SetPropertyValue(name, "v", CnProperties::SetAlways);
    p.SetPropertyValue(name, 1, CnProperties::SetAlways);
    unsigned char bytes[2] = {1, 2};
    p.SetPropertyValue(name, bytes, 2, CnProperties::SetAlways);
    EXPECT_EQ(p.GetStrPropertyValue(name), "") << name;
  }
  EXPECT_EQ(FileText(), before);
  // The value is cut at its first CR, so "[evil]" never becomes a section. The file grows only by
  // a new section appended at the end.
  p.SetPropertyValue("v_k", "line\r\n[evil]\r\nx=1", CnProperties::SetAlways);
  EXPECT_EQ(p.GetStrPropertyValue("v_k"), "line");
  EXPECT_EQ(p.GetStrPropertyValue("evil_x"), "");
  EXPECT_EQ(FileText(), before + "[v]\r\nk=line\r\n");
}

// SetIfMissing spares a binary key only when it holds a valid 64-byte structure. "b_twenty" is
// therefore overwritten and "b_big" is kept.
TEST_F(PropertiesTest, BinaryValues) {
  CnProperties& p = *m_store;
  unsigned char twenty[20], sixty_four[64], other[20];
  for (int i = 0; i < 64; ++i) sixty_four[i] = static_cast<unsigned char>(i * 3);
  std::memset(twenty, 0xAA, sizeof twenty);
  std::memset(other, 0x55, sizeof other);

  p.SetPropertyValue("b_twenty", twenty, 20, CnProperties::SetAlways);
  p.SetPropertyValue("b_twenty", other, 20, CnProperties::SetIfMissing);  // 20 bytes: replaced
  p.SetPropertyValue("b_big", sixty_four, 64, CnProperties::SetAlways);
  p.SetPropertyValue("b_big", other, 20, CnProperties::SetIfMissing);  // 64 bytes: kept
  unsigned char out[64] = {};
  p.GetBinaryPropertyValue("b_twenty", out, 20);
  EXPECT_EQ(std::memcmp(out, other, 20), 0);
  p.GetBinaryPropertyValue("b_big", out, 64);
  EXPECT_EQ(std::memcmp(out, sixty_four, 64), 0);

  const unsigned char sixteen[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF};
  p.SetPropertyValue("b_16", const_cast<unsigned char*>(sixteen), 16, CnProperties::SetAlways);
  // Each byte becomes two upper-case hex digits, followed by the 8-bit sum. Here 0+1+...+14 = 105,
  // plus 255 gives 360, and 360 mod 256 = 104 = 0x68.
  EXPECT_EQ(Raw("b", "16"), "000102030405060708090A0B0C0D0EFF68");
  unsigned char read16[16] = {};
  p.GetBinaryPropertyValue("b_16", read16, 16);
  EXPECT_EQ(std::memcmp(read16, sixteen, 16), 0);

  // The four cases are a wrong sum (00 instead of 68), an odd digit count, non-hex digits and a
  // missing key. None of them may change the buffer, and neither may a valid structure read with
  // the wrong size.
  for (const char* stored : {"000102030405060708090A0B0C0D0EFF00", "0001020", "zz", ""}) {
    if (*stored) {
      ASSERT_TRUE(vx::platform::WriteProfileString(m_file, "b", "bad", stored));
    }
    unsigned char untouched[16];
    std::memset(untouched, 7, sizeof untouched);
    p.GetBinaryPropertyValue(*stored ? "b_bad" : "b_missing", untouched, 16);
    p.GetBinaryPropertyValue("b_16", untouched, 8);  // wrong size
    for (unsigned char c : untouched) EXPECT_EQ(c, 7) << stored;
  }
}

// Arrays read a whole section, which the test appends directly to the file text with a line that
// has no '=' and a value that contains '='.
TEST_F(PropertiesTest, Arrays) {
  CnProperties& p = *m_store;
  vxtest::WriteFile(m_file, FileText() +
                                "[list]\r\nitem0=x\r\nno equals sign\r\nitem1=y=z\r\n"
                                "[bare]\r\njust text\r\n[empty]\r\n;comment\r\n");
  // The stale entry shows that a read replaces the vector's contents.
  std::vector<std::pair<vxstring, vxstring>> items = {{"stale", "stale"}};
  EXPECT_TRUE(p.GetPropertyValueArray("list", items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], std::make_pair(vxstring("item0"), vxstring("x")));
  // Only the first '=' splits key and value, so "item1=y=z" keeps "y=z".
  EXPECT_EQ(items[1], std::make_pair(vxstring("item1"), vxstring("y=z")));
  std::vector<vxstring> values;
  EXPECT_TRUE(p.GetPropertyValueArray("LIST", values));
  EXPECT_EQ(values, (std::vector<vxstring>{"x", "y=z"}));

  // A section whose only line has no '=' still returns true with no items. A section holding only
  // a comment, like a missing one, returns false.
  EXPECT_TRUE(p.GetPropertyValueArray("bare", items));
  EXPECT_TRUE(items.empty());
  EXPECT_FALSE(p.GetPropertyValueArray("empty", items));
  EXPECT_FALSE(p.GetPropertyValueArray("missing", values));
  EXPECT_TRUE(values.empty());

  // A section larger than the 32,767-byte buffer reads as absent.
  for (int i = 0; i < 40; ++i)
    p.SetPropertyValue("huge_item" + vxstring(std::to_string(i).c_str()),
                       std::string(900, 'v').c_str(), CnProperties::SetAlways);
  // Forty 900-byte values, more than 36,000 bytes, exceed the section buffer, so the read fails
  // and leaves the vector empty.
  EXPECT_FALSE(p.GetPropertyValueArray("huge", values));
  EXPECT_TRUE(values.empty());

  // Deleting one section leaves the others. Deleting a section that never existed still succeeds.
  EXPECT_TRUE(p.DeletePropertyValueArray("list"));
  EXPECT_FALSE(p.GetPropertyValueArray("list", items));
  EXPECT_EQ(Lines("bare"), std::vector<std::string>{"just text"});
  EXPECT_TRUE(p.DeletePropertyValueArray("never there"));
}

// Exposes the settings cipher.
class CipherProbe : public CnPropertiesImpl {
 public:
  using CnPropertiesImpl::DecryptString;
  using CnPropertiesImpl::EncryptString;
  using CnPropertiesImpl::InitializeCryptoClient;
};

// Checks the derived-class cipher against an RC4 transform recomputed here from the MD5 hash of
// the 32-byte key file.
TEST_F(PropertiesTest, CipherOfDerivedClassesIsRc4UnderTheUsersKey) {
  CipherProbe cipher;
  // The key file is made on first use, so after this call the key can be read from the data
  // folder.
  EXPECT_TRUE(cipher.InitializeCryptoClient());
  vxstring text("hello world");
  unsigned char out[11];
  ULONG size = 0;
  cipher.EncryptString(text, out, &size);
  ASSERT_EQ(size, 11u);
  EXPECT_NE(std::memcmp(out, "hello world", 11), 0);
  // RC4 keyed with the MD5 hash of the user's key.
  const std::string key = vxtest::ReadFile(m_dir.File("data/Pelvo/Pelvo.key"));
  ASSERT_EQ(key.size(), 32u);
  std::uint8_t rc4_key[16];
  vx::platform::Md5(key.data(), key.size(), rc4_key);
  char expected[] = "hello world";
  vx::platform::Rc4Transform(rc4_key, 16, expected, 11);
  EXPECT_EQ(std::memcmp(out, expected, 11), 0);
  // Decryption works in place on the same buffer, which afterwards holds the plain text again.
  EXPECT_EQ(cipher.DecryptString(out, size), "hello world");
  EXPECT_EQ(std::memcmp(out, "hello world", 11), 0);  // decrypted in place

  unsigned char with_nul[5] = {'a', 'b', 0, 'c', 'd'};
  vxstring nul_text(reinterpret_cast<char*>(with_nul), 5);
  // Encrypting into the buffer that holds the text gives 5 bytes. Decryption then cuts the text at
  // the NUL, giving "ab".
  cipher.EncryptString(nul_text, with_nul, &size);
  EXPECT_EQ(cipher.DecryptString(with_nul, 5), "ab");
}

TEST_F(PropertiesTest, EncryptedValues) {
  CnProperties& p = *m_store;
  // Constructing the store does not make the key; only the first encrypted set does.
  EXPECT_FALSE(vxtest::FileExists(m_dir.File("data/Pelvo/Pelvo.key")));  // made on first use
  p.SetEncryptedPropertyValue("user_password", vxstring("hello world"), CnProperties::SetAlways);
  const std::string first = Raw("user", "password");
  // 11 encrypted bytes give 22 hex digits, plus 2 digits of sum, for 24 characters.
  EXPECT_EQ(first.size(), 24u);  // 11 bytes and the sum
  EXPECT_EQ(first.find("68656C6C6F"), std::string::npos);  // never the text itself
  const std::string companion = Raw("user", "password_len");
  EXPECT_EQ(companion.rfind("11 vx1:", 0), 0u) << companion;
  // The companion is "11 vx1:" (7 characters) followed by the 12-byte nonce and the 16-byte tag as
  // 56 hex digits.
  EXPECT_EQ(companion.size(), 7u + 56u);
  // The companion still starts with the plain length, so reading it as an int gives 11.
  EXPECT_EQ(p.GetIntPropertyValue("user_password_len"), 11);  // what older readers see
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_password"), "hello world");
  // Names match without case, and the tag covers the name without case, so the other spelling
  // still authenticates.
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("USER_Password"), "hello world");
#ifdef _WIN32
  EXPECT_TRUE(IsUserOnly(m_dir.File("data/Pelvo/Pelvo.key")));
  EXPECT_EQ(vxtest::ReadFile(m_dir.File("data/Pelvo/Pelvo.key")).size(), 32u);
#else
  struct stat st;
  ASSERT_EQ(stat(m_dir.File("data/Pelvo/Pelvo.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 32);
#endif
  // A fresh nonce for every value: the same text never gives the same bytes.
  p.SetEncryptedPropertyValue("user_password", "hello world", CnProperties::SetAlways);
  EXPECT_NE(Raw("user", "password"), first);
  p.SetEncryptedPropertyValue("user_other", "hello world", CnProperties::SetAlways);
  EXPECT_NE(Raw("user", "other"), Raw("user", "password"));

  p.SetEncryptedPropertyValue("user_empty", "", CnProperties::SetAlways);
  // An empty text stores no digits and only the sum "00", with a companion of length 0.
  EXPECT_EQ(Raw("user", "empty"), "00");
  EXPECT_EQ(Raw("user", "empty_len").rfind("0 vx1:", 0), 0u);
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_empty"), "");

  // A companion whose length does not match the structure reads as "", and so does a missing
  // companion.
  p.SetPropertyValue("user_password_len", 10, CnProperties::SetAlways);  // edited companion
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_password"), "");
  ASSERT_TRUE(vx::platform::DeleteProfileKey(m_file, "user", "password_len"));
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_password"), "");
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_never"), "");

  // Values the read buffer cannot hold are not stored.
  p.SetEncryptedPropertyValue("user_long", std::string(2000, 'x').c_str(), CnProperties::SetAlways);
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_long"), vxstring(std::string(2000, 'x').c_str()));
  p.SetEncryptedPropertyValue("user_long", std::string(2001, 'y').c_str(), CnProperties::SetAlways);
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_long"), vxstring(std::string(2000, 'x').c_str()));
  // A companion claiming more than the buffer reads as empty.
  ASSERT_TRUE(vx::platform::WriteProfileString(m_file, "user", "long_len", "5000"));
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_long"), "");

  // SetIfMissing keeps a stored 64-byte value together with its companion.
  std::string sixty_four(64, 'k');
  // The 64-byte value is kept under SetIfMissing. The 11-byte value under "user_password" is
  // replaced, because only a stored 64-byte structure is kept.
  p.SetEncryptedPropertyValue("user_key", sixty_four.c_str(), CnProperties::SetAlways);
  p.SetEncryptedPropertyValue("user_key", "short", CnProperties::SetIfMissing);
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_key"), vxstring(sixty_four.c_str()));
  p.SetEncryptedPropertyValue("user_password", "new", CnProperties::SetIfMissing);
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_password"), "new");
}

// Threads that store the first encrypted values at once make one key
// between them, and every value reads back under it.
TEST_F(PropertiesTest, FirstEncryptedSetsFromSeveralThreadsShareOneKey) {
  // Eight threads race on the first encrypted set while no key exists yet. Every value reading
  // back afterwards shows that they all used one key.
  CnProperties& p = *m_store;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&p, t] {
      p.SetEncryptedPropertyValue(vxstring(("user_v" + std::to_string(t)).c_str()), "secret",
                                  CnProperties::SetAlways);
    });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 8; ++t)
    EXPECT_EQ(p.GetEncryptedStrPropertyValue(vxstring(("user_v" + std::to_string(t)).c_str())),
              "secret")
        << t;
  // Only the settings file and the key file may remain in the data folder afterwards.
  for (const auto& entry : std::filesystem::directory_iterator(m_dir.File("data/Pelvo"))) {
    const std::string ext = entry.path().extension().string();
    EXPECT_TRUE(ext == ".ini" || ext == ".key") << entry.path();  // no temporary file left
  }
}

// Settings files of older versions hold encrypted values as the text's own
// bytes with a plain length: they read as those bytes, and are encrypted at
// their next set. The cipher password an earlier form kept in the file goes.
TEST_F(PropertiesTest, UnmarkedValuesReadAsTheirOwnBytes) {
  // The store is dropped first, so the prepared file is in place when a new store's start-up reads
  // it and removes the old cipher setting.
  m_store.reset();
  // Each value has a plain length companion with no mark. The "nul" bytes sum to 0x61 + 0x62 =
  // 0xC3, and the value reads cut at its NUL as "a". The "odd" companion carries a mark the store
  // does not know.
  vxtest::WriteFile(m_file, "[system]\r\ncipher_password=Kq4#t7Rw\r\n"
                            "[user]\r\npassword=68656C6C6F14\r\npassword_len=5\r\n"
                            "nul=610062C3\r\nnul_len=3\r\nodd=68656C6C6F14\r\nodd_len=5 vx2:00\r\n");
  m_store = std::make_unique<CnPropertiesImpl>();
  CnProperties& p = *m_store;
  EXPECT_EQ(Raw("system", "cipher_password"), "<absent>");
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_password"), "hello");
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_nul"), "a");
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_odd"), "");  // a form it does not know
  p.SetEncryptedPropertyValue("user_password", "hello", CnProperties::SetAlways);
  // Setting the text again writes it in the encrypted form, so the stored bytes change while the
  // read still gives "hello".
  EXPECT_NE(Raw("user", "password"), "68656C6C6F14");
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_password"), "hello");
}

// Without its key (another key, none, a key file that is not the user's
// own) or under another name, an encrypted value reads as "" and says why in
// errorLog. Run in a child process for the log.
TEST_F(PropertiesTest, EncryptedValuesNeedTheirKey) {
  // As the parent, the test reruns itself in a child with a log path and then counts the child's
  // errorLog lines. Six refusals are expected: moved name, wrong key, no key, the third case, open
  // access and damaged tag.
  const std::string key = m_dir.File("data/Pelvo/Pelvo.key");
  if (!vxtest::IsChild()) {
    const std::string log = m_dir.File("error.log");
    ASSERT_EQ(vxtest::RunChild("PropertiesTest.EncryptedValuesNeedTheirKey", log), 0);
    const std::string content = vxtest::ReadFile(log);
    std::size_t lines = 0;
    for (std::size_t at = content.find("cannot read the encrypted value");
         at != std::string::npos; at = content.find("cannot read the encrypted value", at + 1))
      ++lines;
    EXPECT_EQ(lines, 6u) << content;
    EXPECT_NE(content.find("user_moved: wrong key or damaged value"), std::string::npos) << content;
    EXPECT_NE(content.find("user_secret: wrong key or damaged value"), std::string::npos) << content;
    EXPECT_NE(content.find("user_secret: no key: open: No such file"), std::string::npos) << content;
    return;
  }
  // In the child, errorLog goes to the file the parent will read.
  errorLog.Init(vxtest::ChildArg().c_str(), CLog::kEnabled | CLog::kErrors, nullptr);
  errorLog.Enable(true, true);
  CnProperties& p = *m_store;
  p.SetEncryptedPropertyValue("user_secret", "s3cret", CnProperties::SetAlways);
  ASSERT_EQ(p.GetEncryptedStrPropertyValue("user_secret"), "s3cret");
  const std::string saved = vxtest::ReadFile(key);

  // Moved to another name: the tag covers the name.
  ASSERT_TRUE(vx::platform::WriteProfileString(m_file, "user", "moved", Raw("user", "secret").c_str()));
  ASSERT_TRUE(vx::platform::WriteProfileString(m_file, "user", "moved_len",
                                               Raw("user", "secret_len").c_str()));
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_moved"), "");

  std::string other = saved;
  // Flipping one bit of the key is enough to make the tag check fail.
  other[0] = static_cast<char>(other[0] ^ 1);
  vxtest::WriteFile(key, other);
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_secret"), "");  // 1: wrong key
  ASSERT_EQ(unlink(key.c_str()), 0);
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_secret"), "");  // 2: none
  vxtest::WriteFile(m_dir.File("elsewhere.key"), saved);
#ifdef _WIN32
  // Symbolic links need a privilege on Windows: a link is left out, and
  // another refusal stands in for it so that the log counts stay alike.
  vxtest::WriteFile(key, saved + "x");
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_secret"), "");  // 3: a key of the wrong size
  ASSERT_EQ(unlink(key.c_str()), 0);
  vxtest::WriteFile(key, saved);
  ASSERT_TRUE(SetKeyAccess(key, false));
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_secret"), "");  // 4: open to others
  ASSERT_TRUE(SetKeyAccess(key, true));
#else
  // The target gets 0600 so that the only reason for refusal is that the key path is a symbolic
  // link.
  ASSERT_EQ(chmod(m_dir.File("elsewhere.key").c_str(), 0600), 0);
  ASSERT_EQ(symlink(m_dir.File("elsewhere.key").c_str(), key.c_str()), 0);
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_secret"), "");  // 3: a link
  ASSERT_EQ(unlink(key.c_str()), 0);
  vxtest::WriteFile(key, saved);
  // 0644 opens the key to others; the read must refuse it before it restores 0600 and reads again.
  ASSERT_EQ(chmod(key.c_str(), 0644), 0);
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_secret"), "");  // 4: open to others
  ASSERT_EQ(chmod(key.c_str(), 0600), 0);
#endif
  // With the original key back, private and not a link, the value reads again, so the earlier
  // refusals changed nothing in the file.
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_secret"), "s3cret");
  // A damaged tag: 5.
  std::string companion = Raw("user", "secret_len");
  // Flipping the companion's last hex digit changes the last digit of the tag.
  companion.back() = companion.back() == '0' ? '1' : '0';
  ASSERT_TRUE(vx::platform::WriteProfileString(m_file, "user", "secret_len", companion.c_str()));
  EXPECT_EQ(p.GetEncryptedStrPropertyValue("user_secret"), "");
  // The child flushes the log before it exits, so the parent sees every line.
  errorLog.Flush();
}

TEST_F(PropertiesTest, FontAndColourValues) {
  CnProperties& p = *m_store;
  CnFONTCOLOR stock;
  // Filling the record with 0x5A first shows that a failed read still sets every field to the
  // stock defaults.
  std::memset(static_cast<void*>(&stock), 0x5A, sizeof stock);
  EXPECT_FALSE(p.GetFontColorProperty("display_missing_appearance", stock));
  EXPECT_EQ(stock.textColor, 0u);
  EXPECT_EQ(stock.backColor, 0xFFFFFFu);
  EXPECT_EQ(stock.font.lfHeight, 12);
  EXPECT_EQ(stock.font.lfWidth, 0);
  EXPECT_EQ(stock.font.lfEscapement, 0);
  EXPECT_EQ(stock.font.lfOrientation, 0);
  EXPECT_EQ(stock.font.lfWeight, 400);
  EXPECT_EQ(stock.font.lfItalic + stock.font.lfUnderline + stock.font.lfStrikeOut +
                stock.font.lfCharSet + stock.font.lfOutPrecision + stock.font.lfClipPrecision +
                stock.font.lfQuality,
            0);
  EXPECT_EQ(stock.font.lfPitchAndFamily, 34);
  EXPECT_STREQ(stock.font.lfFaceName, "MS Sans Serif");

  // The fields come in order: text colour, background colour, the LOGFONT numbers from height to
  // pitch-and-family, and then the face name, which is the rest of the line. 4194432 is 0x400080
  // and 16777215 is 0xFFFFFF.
  const char* example = "4194432 16777215 -12 0 0 0 700 0 0 0 0 3 2 1 34 Microsoft Sans Serif";
  p.SetPropertyValue("display_Unviewed_Results_appearance", example, CnProperties::SetAlways);
  CnFONTCOLOR fc;
  ASSERT_TRUE(p.GetFontColorProperty("display_Unviewed_Results_appearance", fc));
  EXPECT_EQ(fc.textColor, 0x00400080u);
  EXPECT_EQ(fc.backColor, 0x00FFFFFFu);
  EXPECT_EQ(fc.font.lfHeight, -12);
  EXPECT_EQ(fc.font.lfWeight, 700);
  EXPECT_EQ(fc.font.lfOutPrecision, 3);
  EXPECT_EQ(fc.font.lfClipPrecision, 2);
  EXPECT_EQ(fc.font.lfQuality, 1);
  EXPECT_EQ(fc.font.lfPitchAndFamily, 34);
  EXPECT_STREQ(fc.font.lfFaceName, "Microsoft Sans Serif");

  p.SetFontColorProperty("display_copy_appearance", fc);
  // Storing the parsed record gives back the exact text it was read from.
  EXPECT_EQ(p.GetStrPropertyValue("display_copy_appearance"), example);
  CnFONTCOLOR back;
  ASSERT_TRUE(p.GetFontColorProperty("display_copy_appearance", back));
  EXPECT_TRUE(back == fc);
  EXPECT_FALSE(back != fc);

  struct {
    const char* stored;
    bool ok;
  } texts[] = {
      {"0 16777215 -13 0 0 0 400 0 0 0 0 1 2 1 34", false},  // 15 numbers, no face
      {"0 16777215 -13 0 0 0 400 0 0 0 0 1 2 1 34 ", false},
      {"0 16777215 -13 0 0 0 400 0 0 0 0 1 2 1 34 0123456789012345678901234567890", true},
      {"0 16777215 -13 0 0 0 400 0 0 0 0 1 2 1 34 01234567890123456789012345678901", false},
      {"0 16777215 -13 0 0 0 400 0 0 0 0 1 x 1 34 Arial", false},
      {"0 16777215 -13 0 0 0 400 300 0 0 0 1 2 1 34 Arial", true},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.stored);
    ASSERT_TRUE(vx::platform::WriteProfileString(m_file, "display", "t_appearance", t.stored));
    CnFONTCOLOR v;
    EXPECT_EQ(p.GetFontColorProperty("display_t_appearance", v), t.ok);
    if (!t.ok) {
      EXPECT_STREQ(v.font.lfFaceName, "MS Sans Serif");
    }
  }
  CnFONTCOLOR v;
  ASSERT_TRUE(p.GetFontColorProperty("display_t_appearance", v));
  // The eighth field is lfItalic, a byte, so 300 is stored as 300 - 256 = 44.
  EXPECT_EQ(v.font.lfItalic, 44);  // 300 modulo 256
}

// Equality compares the face name only up to its NUL, and with case; every other field is compared
// as well.
TEST(FontColorTest, Equality) {
  CnFONTCOLOR a;
  std::memset(static_cast<void*>(&a), 0, sizeof a);
  std::strcpy(a.font.lfFaceName, "Arial");
  CnFONTCOLOR b = a;
  b.font.lfFaceName[10] = 'x';  // after the NUL: ignored
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == a);
  std::strcpy(b.font.lfFaceName, "arial");
  EXPECT_TRUE(a != b);
  b = a;
  b.font.lfQuality = 1;
  EXPECT_FALSE(a == b);
  b = a;
  b.backColor = 1;
  EXPECT_FALSE(a == b);
}

// A store whose text writer and text reader are replaced: every other slot
// must go through them.
class LayeringProbe : public CnPropertiesImpl {
 public:
  // Records each write as name=value with the mode, where any non-zero mode is shown as "missing".
  void SetPropertyValue(const vxstring& name, const char* value, SetMode mode) override {
    writes.push_back(std::string(name.c_str()) + "=" + value + (mode ? " missing" : " always"));
  }
  using CnPropertiesImpl::SetPropertyValue;
  // Counts calls and returns the canned text, so the test can tell how many reads other slots make
  // through slot 7.
  vxstring GetStrPropertyValue(const vxstring& name) const override {
    ++reads;
    return canned;
  }
  std::vector<std::string> writes;
  mutable int reads = 0;
  vxstring canned;
};

TEST_F(PropertiesTest, OverloadsGoThroughTheTextWriterAndReader) {
  LayeringProbe probe;
  probe.writes.clear();
  // The int, double and vxstring setters must each end in a single slot-2 write that keeps the
  // caller's mode.
  probe.SetPropertyValue("a_int", 5, CnProperties::SetIfMissing);
  probe.SetPropertyValue("a_double", 7.419, CnProperties::SetAlways);
  probe.SetPropertyValue("a_text", vxstring("t"), CnProperties::SetIfMissing);
  CnFONTCOLOR fc;
  // The canned text starts empty, so this read fails and leaves fc at the defaults. Those defaults
  // are what the font write then records with SetAlways.
  probe.GetFontColorProperty("a_none", fc);
  probe.SetFontColorProperty("a_font", fc);
  EXPECT_EQ(probe.writes, (std::vector<std::string>{
                              "a_int=5 missing", "a_double=7.419000 always", "a_text=t missing",
                              "a_font=0 16777215 12 0 0 0 400 0 0 0 0 0 0 0 34 MS Sans Serif always"}));
  probe.canned = "  42x";
  probe.reads = 0;
  // Each typed reader parses whatever slot 7 returns, so the canned "  42x" gives 42 and 42.0.
  EXPECT_EQ(probe.GetIntPropertyValue("a_int"), 42);
  EXPECT_EQ(probe.GetDoublePropertyValue("a_int"), 42.0);
  probe.canned = "0 0 -13 0 0 0 400 0 0 0 0 1 2 1 34 Canned";
  EXPECT_TRUE(probe.GetFontColorProperty("a_font", fc));
  EXPECT_STREQ(fc.font.lfFaceName, "Canned");
  // Three reads: one each for the int, the double and the font record.
  EXPECT_EQ(probe.reads, 3);
  probe.canned = "";
  // The encrypted reader fetches the companion through slot 7 first. An empty companion stops it
  // after that single read.
  EXPECT_EQ(probe.GetEncryptedStrPropertyValue("a_secret"), "");  // the companion reads through slot 7
  EXPECT_EQ(probe.reads, 4);
}

TEST_F(PropertiesTest, UnwritableSettingsFileIsLeftAlone) {
  CnProperties& p = *m_store;
  p.SetPropertyValue("k_v", "before", CnProperties::SetAlways);
  const std::string before = FileText();
  // With the file read-only, neither the plain set, the encrypted set nor the section delete may
  // change it.
  ASSERT_EQ(chmod(m_file.c_str(), 0444), 0);
  p.SetPropertyValue("k_v", "after", CnProperties::SetAlways);
  p.SetEncryptedPropertyValue("k_secret", "s", CnProperties::SetAlways);
  EXPECT_FALSE(p.DeletePropertyValueArray("k"));
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(p.GetStrPropertyValue("k_v"), "before");
}

// Every failed write leaves one line in errorLog. Run in a child process: it
// points the process's error log at a file of its own.
TEST_F(PropertiesTest, FailedWritesAreLogged) {
  // The child writes under a read-only file, and the parent checks the log the child leaves.
  if (vxtest::IsChild()) {
    errorLog.Init(vxtest::ChildArg().c_str(), CLog::kEnabled | CLog::kErrors, nullptr);
    errorLog.Enable(true, true);
    CnProperties& p = *m_store;
    p.SetPropertyValue("k_v", "before", CnProperties::SetAlways);
    ASSERT_EQ(chmod(m_file.c_str(), 0444), 0);
    p.SetPropertyValue("k_v", "after", CnProperties::SetAlways);
    p.SetPropertyValue("k_n", 5, CnProperties::SetAlways);
    EXPECT_FALSE(p.DeletePropertyValueArray("k"));
    // Setting the value the file already holds needs no write, so it logs nothing. The total is
    // three errors: k_v, k_n and the delete of k.
    p.SetPropertyValue("k_v", "before", CnProperties::SetAlways);  // unchanged: no write
    errorLog.Flush();
    return;
  }
  const std::string log = m_dir.File("error.log");
  ASSERT_EQ(vxtest::RunChild("PropertiesTest.FailedWritesAreLogged", log), 0);
  const std::string content = vxtest::ReadFile(log);
  for (const char* line : {"ERR: Settings: cannot write k_v: access: Permission denied\r\n",
                           "ERR: Settings: cannot write k_n: access: Permission denied\r\n",
                           "ERR: Settings: cannot write k: access: Permission denied\r\n"})
    EXPECT_NE(content.find(line), std::string::npos) << line << content;
  std::size_t errors = 0;
  for (std::size_t at = content.find("ERR:"); at != std::string::npos; at = content.find("ERR:", at + 1))
    ++errors;
  EXPECT_EQ(errors, 3u) << content;
}

// A store in another process writes; this process's store, which read the
// key before, sees the new value at once.
TEST_F(PropertiesTest, StoresInOtherProcessesShareTheFile) {
  // The first read caches nothing: after the child writes 2, the same store reads 2.
  m_store->SetPropertyValue("shared_value", 1, CnProperties::SetAlways);
  EXPECT_EQ(m_store->GetIntPropertyValue("shared_value"), 1);
  ASSERT_EQ(vxtest::RunChild("PropertiesChild.SetSharedValue", m_dir.path()), 0);
  EXPECT_EQ(m_store->GetIntPropertyValue("shared_value"), 2);
}

TEST(PropertiesChild, SetSharedValue) {
  if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  const std::string dir = vxtest::ChildArg();
  // The child points at the parent's folders, so it opens the same settings file and first sees
  // the parent's 1.
  vx::detail::SetSettingsFoldersForTesting(dir + "/module", dir + "/data");
  CnPropertiesImpl store;
  EXPECT_EQ(store.GetIntPropertyValue("shared_value"), 1);
  store.SetPropertyValue("shared_value", 2, CnProperties::SetAlways);
}

TEST_F(PropertiesTest, HolderOwnsTheOneStore) {
  // The holder is process-wide, and later calls return the same pointer; it has no store until
  // InitializeObject.
  CnBBTransient* holder = GetBBTransient();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(GetBBTransient(), holder);
  EXPECT_EQ(holder->GetProperties(), nullptr);
  EXPECT_TRUE(holder->InitializeObject());
  CnProperties* store = holder->GetProperties();
  ASSERT_NE(store, nullptr);
  store->SetPropertyValue("h_k", "v", CnProperties::SetAlways);
  // The holder's store and the fixture's store share one file, so a write through one is read by
  // the other.
  EXPECT_EQ(m_store->GetStrPropertyValue("h_k"), "v");  // one file for every store
  holder->Release();

  // Release cleared the process-wide pointer, so the next call makes a new holder with no store.
  CnBBTransient* fresh = GetBBTransient();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetProperties(), nullptr);
  fresh->Release();
}

}  // namespace
