// The character entity table: loading its "name code" file and lookups.
#include "html/character_entity_table.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "foundation/module_internal.h"
#include "platform/file.h"
#include "platform/module.h"

namespace {

// A name longer than this is not accepted (the reader's limit).
constexpr std::size_t kMaxNameLength = 127;

// The blanks of the C locale: what separates names and codes in the file.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A name of 1 to 8 bytes without NUL, packed into an integer (zero-padded,
// so different names give different keys).
bool PackShortName(const char* name, std::size_t length, std::uint64_t* key) {
  if (length == 0 || length > 8 || std::memchr(name, '\0', length) != nullptr) return false;
  std::uint64_t packed = 0;
  std::memcpy(&packed, name, length);
  *key = packed;
  return true;
}

std::string DefaultPath() {
  return vx::detail::LibraryDataFolder() + "/" + "entities" + ".txt";
}

}  // namespace

CnCharacterEntityTable::CnCharacterEntityTable() { LoadFile(nullptr); }

CnCharacterEntityTable::CnCharacterEntityTable(const char* path) { LoadFile(path); }

CnCharacterEntityTable::CnCharacterEntityTable(const CnCharacterEntityTable& other) = default;

CnCharacterEntityTable& CnCharacterEntityTable::operator=(const CnCharacterEntityTable& other) = default;

CnCharacterEntityTable::~CnCharacterEntityTable() = default;

ULONG CnCharacterEntityTable::Translate(const char* name) const {
  if (name == nullptr) return 0;
  std::uint64_t key;
  if (PackShortName(name, strnlen(name, 9), &key)) {
    auto it = std::lower_bound(m_short.begin(), m_short.end(), std::make_pair(key, ULONG(0)));
    return (it != m_short.end() && it->first == key) ? it->second : 0;
  }
  auto it = m_map.find(std::string_view(name));
  return it == m_map.end() ? 0 : it->second;
}

// Reads the pairs the way a loop of "%s %u\n" conversions would, without its
// buffer overflow: a name is a run of non-blank bytes, then blank space, then
// an optionally signed decimal number (kept modulo 2^32, as the C runtime's
// unsigned conversion does), then blank space. The whole file is small and
// read at once.
void CnCharacterEntityTable::LoadFile(const char* path) {
  const std::string file = (path != nullptr && *path != '\0') ? std::string(path) : DefaultPath();
  std::string text;
  if (!vx::platform::ReadWholeFile(file, &text).ok()) return;

  const char* p = text.data();
  const char* const end = p + text.size();
  for (;;) {
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) break;
    const char* name = p;
    while (p < end && !IsBlank(*p)) ++p;
    const std::size_t name_length = static_cast<std::size_t>(p - name);
    while (p < end && IsBlank(*p)) ++p;

    const char* number = p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    const char* digits = p;
    ULONG code = 0;
    while (p < end && *p >= '0' && *p <= '9') code = code * 10u + static_cast<ULONG>(*p++ - '0');
    if (p == digits) {
      // A name without a number: drop it; what followed is read as the next
      // name.
      p = number;
      continue;
    }
    if (negative) code = 0u - code;
    if (name_length > kMaxNameLength) continue;
    m_map.emplace(vxstring(name, static_cast<vxstring::size_type>(name_length)), code);
  }
  for (const auto& entry : m_map) {
    std::uint64_t key;
    if (PackShortName(entry.first.data(), entry.first.size(), &key)) m_short.emplace_back(key, entry.second);
  }
  std::sort(m_short.begin(), m_short.end());
}
