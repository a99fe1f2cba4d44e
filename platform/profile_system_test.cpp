// Our profile reader against the system's own private-profile functions
// (GetPrivateProfileStringA, GetPrivateProfileSectionA,
// GetPrivateProfileStructA) on the same files: every answer must match. Under
// Wine, the answers where Wine itself reads a file unlike Windows are listed
// below with the reason, and reported rather than failed.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/profile_read_cases_test.h"
#include "platform/profile_text.h"
#include "testing/test_support.h"

namespace vx::platform {
namespace {

const char kDefault[] = "<default>";

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// One answer as text: the count returned, then the characters up to it (for
// a section, every byte up to and including the final NUL pair).
std::string Answer(DWORD count, const char* buffer, std::size_t shown) {
  return std::to_string(count) + ":" + std::string(buffer, shown);
}

std::string SystemString(const std::string& file, const char* section, const char* key, DWORD size) {
  std::vector<char> buffer(size + 1, '#');
  DWORD n = GetPrivateProfileStringA(section, key, kDefault, buffer.data(), size, file.c_str());
  return Answer(n, buffer.data(), size == 0 ? 0 : n);
}

std::string OurString(const std::string& file, const char* section, const char* key, DWORD size) {
  std::vector<char> buffer(size + 1, '#');
  std::size_t n = ReadProfileString(file, section, key, kDefault, buffer.data(), size);
  return Answer(static_cast<DWORD>(n), buffer.data(), size == 0 ? 0 : n);
}

// A section's bytes up to the double NUL (or the whole buffer).
std::size_t SectionBytes(const char* buffer, std::size_t size) {
  for (std::size_t i = 0; i + 1 < size; ++i) {
    if (buffer[i] == '\0' && buffer[i + 1] == '\0') return i + 2;
  }
  return size;
}

std::string SystemSection(const std::string& file, const char* section, DWORD size) {
  std::vector<char> buffer(size + 1, '#');
  DWORD n = GetPrivateProfileSectionA(section, buffer.data(), size, file.c_str());
  return Answer(n, buffer.data(), SectionBytes(buffer.data(), size));
}

std::string OurSection(const std::string& file, const char* section, DWORD size) {
  std::vector<char> buffer(size + 1, '#');
  std::size_t n = ReadProfileSection(file, section, buffer.data(), size);
  return Answer(static_cast<DWORD>(n), buffer.data(), SectionBytes(buffer.data(), size));
}

std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What a file holds, as far as the known differences of Wine need it: its
// lines by section (lower-cased, trimmed names).
struct FileShape {
  bool header_without_bracket = false;
  bool bom_and_high_bytes = false;
  std::map<std::string, int> headers;                   // section -> number of headers
  std::map<std::string, std::vector<std::string>> keyless;  // section -> lines without '='
  std::map<std::string, int> empty_keys;                // section -> lines "=value"
};

FileShape ShapeOf(const std::string& text) {
  FileShape shape;
  shape.bom_and_high_bytes =
      text.compare(0, 3, "\xEF\xBB\xBF") == 0 &&
      std::any_of(text.begin() + 3, text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  std::string section = "\n(before the first header)";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line(TrimProfileBlanks(std::string_view(text).substr(pos, end - pos)));
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      std::size_t close = line.find(']');
      if (close == std::string::npos) shape.header_without_bracket = true;
      section = Lower(std::string(TrimProfileBlanks(std::string_view(line).substr(1, close == std::string::npos ? std::string::npos : close - 1))));
      ++shape.headers[section];
    } else if (line.find('=') == std::string::npos) {
      shape.keyless[section].push_back(Lower(line));
    } else if (TrimProfileBlanks(std::string_view(line).substr(0, line.find('='))).empty()) {
      ++shape.empty_keys[section];
    }
  }
  return shape;
}

// One question put to both readers.
struct Query {
  const std::string* text;
  std::string section;
  std::string key;  // "" for a whole-section read
  DWORD size;
  bool cut;  // our full answer does not fit the buffer
};

// Where Wine's profile functions read a file unlike the reading rules of
// profile_text.h: the reason, or null when the question is not one of them.
const char* KnownWineDifference(const Query& q) {
  FileShape shape = ShapeOf(*q.text);
  const std::string section = Lower(std::string(TrimProfileBlanks(q.section)));
  const bool whole = q.key.empty();
  if (section.empty())
    return "Wine gives the lines before the first header to the section with the empty name, and finds no "
           "header \"[]\"";
  if (whole && q.section != TrimProfileBlanks(q.section))
    return "Wine does not trim the section name a whole-section read looks up";
  if (shape.header_without_bracket)
    return "Wine does not read a line \"[name\" without \"]\" as a header";
  if (shape.headers[section] > 1) return "Wine reads only the first of several headers of one name";
  if (shape.bom_and_high_bytes)
    return "Wine reads a file that starts with a UTF-8 byte-order mark as UTF-8, and bytes that are not "
           "UTF-8 as '?'";
  const std::vector<std::string>& keyless = shape.keyless[section];
  if (!whole && std::find(keyless.begin(), keyless.end(), Lower(std::string(TrimProfileBlanks(q.key)))) != keyless.end())
    return "Wine lets a line without '=' answer a lookup of its text (with the default)";
  if (whole && shape.empty_keys[section] > 1)
    return "Wine keeps one of several lines with an empty key in a whole-section read";
  if (whole && q.cut)
    return "Wine cuts the last line of a whole-section answer that does not fit; ours keeps whole lines";
  if (!whole && q.cut) return "Wine cuts a value to the buffer before it takes the quotes off";
  return nullptr;
}

// Collects the differences: under Wine those with a known reason are
// reported, every other one fails the test.
class Differences {
 public:
  void Compare(const Query& q, const std::string& system, const std::string& ours) {
    if (system == ours) return;
    const char* reason = m_wine ? KnownWineDifference(q) : nullptr;
    if (reason) {
      ++m_known[reason];
      return;
    }
    ADD_FAILURE() << (q.key.empty() ? "section [" + q.section + "]" : "[" + q.section + "] " + q.key)
                  << " size " << q.size << " of \"" << Printable(*q.text) << "\": system " << Printable(system)
                  << ", ours " << Printable(ours);
  }
  void CompareStruct(const std::string& text, std::size_t size, bool system, bool ours) {
    if (system == ours) return;
    if (m_wine && !text.empty() && (text[0] == '"' || text[0] == '\'')) {
      ++m_known["Wine reads a structure from the value as written: quotes around it make it no structure"];
      return;
    }
    ADD_FAILURE() << "structure of " << size << " bytes \"" << text << "\": system "
                  << (system ? "read" : "refused") << ", ours " << (ours ? "read" : "refused");
  }
  ~Differences() {
    for (const auto& [reason, count] : m_known)
      std::printf("[ known    ] %d answers differ under Wine: %s\n", count, reason.c_str());
  }

 private:
  bool m_wine = UnderWine();
  std::map<std::string, int> m_known;
};

class ProfileSystemTest : public testing::Test {
 protected:
  // A new file for each text: the system functions cache files by name.
  std::string NewFile(const std::string& text) {
    std::string path = m_dir.File("p" + std::to_string(m_files++) + ".ini");
    vxtest::WriteFile(path, text);
    return path;
  }

  void CompareAll(const std::string& text, const std::vector<const char*>& sections,
                  const std::vector<const char*>& keys) {
    const std::string file = NewFile(text);
    for (const char* section : sections) {
      const std::string full = OurSection(file, section, 4096);
      for (DWORD size : {4096u, 3u, 6u}) {
        Query q{&text, section, "", size, std::stoul(full) + 2 > size};
        m_diff.Compare(q, SystemSection(file, section, size), OurSection(file, section, size));
      }
      for (const char* key : keys) {
        const std::string value = OurString(file, section, key, 256);
        for (DWORD size : {256u, 1u, 2u, 4u}) {
          // A quoted value is two characters longer as written.
          Query q{&text, section, key, size, std::stoul(value) + 3 > size};
          m_diff.Compare(q, SystemString(file, section, key, size), OurString(file, section, key, size));
        }
      }
    }
  }

  vxtest::TempDir m_dir;
  int m_files = 0;
  Differences m_diff;
};

TEST_F(ProfileSystemTest, TableCasesReadAsTheSystemReadsThem) {
  for (const ProfileReadCase& c : kProfileReadCases) {
    if (!*c.key) continue;  // the system reads an empty key name as "every key"
    CompareAll(c.text, {c.section}, {c.key});
  }
}

// Random files of the pieces the reading rules care about: section headers,
// keys, comments, quotes, blanks and the three line ends, names in any case.
TEST_F(ProfileSystemTest, RandomFilesReadAsTheSystemReadsThem) {
  std::mt19937 rng(20261213);
  const char* names[] = {"a", "A", "key", "KEY", "b c", ""};
  const char* values[] = {"v", " v ", "\"q\"", "'q'", "\"q'", "\"", "x=y", "", "\xE9\xFF", "a;b", "\t1\t"};
  const char* ends[] = {"\n", "\r\n", "\r\n", "\n"};
  auto pick = [&](const auto& list) { return list[rng() % (sizeof list / sizeof list[0])]; };
  for (int file = 0; file < 40; ++file) {
    std::string text;
    if (rng() % 10 == 0) text += "\xEF\xBB\xBF";
    int lines = static_cast<int>(rng() % 12);
    for (int i = 0; i < lines; ++i) {
      std::string blank = rng() % 3 == 0 ? " \t" : "";
      switch (rng() % 6) {
        case 0: text += blank + "[" + blank + pick(names) + blank + "]" + (rng() % 4 == 0 ? " junk" : ""); break;
        case 1: text += blank + ";" + pick(names) + "=" + pick(values); break;
        case 2: text += blank + pick(names) + blank; break;
        case 3: text += ""; break;
        default: text += blank + pick(names) + blank + "=" + pick(values) + blank; break;
      }
      text += pick(ends);
    }
    CompareAll(text, {"a", "key", "b c", "", "missing"}, {"a", "key", "b c", "missing"});
  }
}

TEST_F(ProfileSystemTest, StructuresCrossBetweenTheReaders) {
  std::mt19937 rng(7);
  for (std::size_t size : {0u, 1u, 4u, 33u}) {
    SCOPED_TRACE(size);
    // Never a null buffer: the system reads a null one as "delete the key".
    std::vector<unsigned char> bytes(size + 1);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
    std::string ours = m_dir.File("ours" + std::to_string(size) + ".ini");
    ASSERT_TRUE(WriteProfileStruct(ours, "s", "k", bytes.data(), size).ok());
    std::vector<unsigned char> read(size + 1, 0x55);
    EXPECT_TRUE(GetPrivateProfileStructA("s", "k", read.data(), static_cast<UINT>(size), ours.c_str()));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + size, read.begin()));

    std::string system = m_dir.File("system" + std::to_string(size) + ".ini");
    ASSERT_TRUE(WritePrivateProfileStructA("s", "k", bytes.data(), static_cast<UINT>(size), system.c_str()));
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, system.c_str());  // flushes the system's cache
    std::fill(read.begin(), read.end(), 0x55);
    EXPECT_TRUE(ReadProfileStruct(system, "s", "k", read.data(), size));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + size, read.begin()));
  }
  // Texts that are not this structure: both refuse them, or both accept.
  const char* texts[] = {"0001ABFFAB", "0001abffab", " 0001ABFFAB ", "0001ABFFA", "0001ABFGAB",
                         "0001ABFFAC", "\"0001ABFFAB\"", "0001AB FFAB", ""};
  for (const char* t : texts) {
    for (UINT size : {3u, 4u, 5u}) {
      std::string file = NewFile(std::string("[s]\r\nk=") + t + "\r\n");
      unsigned char a[8] = {}, b[8] = {};
      bool system = GetPrivateProfileStructA("s", "k", a, size, file.c_str());
      bool ours = ReadProfileStruct(file, "s", "k", b, size);
      m_diff.CompareStruct(t, size, system, ours);
    }
  }
}

}  // namespace
}  // namespace vx::platform

#endif
