// CnCharacterEntityTable: the names of HTML character entities (the text
// between '&' and ';', such as amp) mapped to their character codes, read
// once from a plain text file of "name code" pairs. The HTML tokenizer asks
// it to translate named references; the library keeps one shared table for
// all tokenizers (CHtmlParse::InitGlobalHackTable).
#ifndef VXBASE_HTML_CHARACTER_ENTITY_TABLE_H
#define VXBASE_HTML_CHARACTER_ENTITY_TABLE_H

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/vxstring.h"
#include "platform/export.h"
#include "platform/win_types.h"

class VX_EXPORT CnCharacterEntityTable {
 public:
  // Reads the default file "entities.txt" in the library's data folder:
  // "vxbase" beside the library's own file when that folder exists (an
  // installed library), else the library's own folder.
  CnCharacterEntityTable();
  // Reads the file at `path`, or the default file when `path` is null or "".
  // The file holds pairs of a name (a run of non-blank characters, at most
  // 127 of them) and an unsigned decimal code, separated by any blank space,
  // conventionally one "name code" pair per line. The first code of a name
  // counts; later duplicates are ignored. A longer name is skipped with its
  // code; a name without a number after it is dropped and reading goes on at
  // the text that followed it. A missing or unreadable file gives an empty
  // table; nothing is reported.
  explicit CnCharacterEntityTable(const char* path);
  CnCharacterEntityTable(const CnCharacterEntityTable& other);
  CnCharacterEntityTable& operator=(const CnCharacterEntityTable& other);
  ~CnCharacterEntityTable();

  // The code stored for exactly `name` (case-sensitive: the tokenizer asks
  // in lower case), or 0 when it is not in the table or `name` is null.
  // Safe to call from several threads on a table that is no longer changed.
  ULONG Translate(const char* name) const;

 private:
  void LoadFile(const char* path);

  // Byte-wise order, also between a stored name and a name being looked up.
  struct NameLess {
    using is_transparent = void;
    static std::string_view View(const vxstring& s) { return std::string_view(s.data(), s.size()); }
    bool operator()(const vxstring& a, const vxstring& b) const { return View(a) < View(b); }
    bool operator()(const vxstring& a, std::string_view b) const { return View(a) < b; }
    bool operator()(std::string_view a, const vxstring& b) const { return a < View(b); }
  };
  std::map<vxstring, ULONG, NameLess> m_map;
  // The same entries for names of at most 8 bytes (all entity names in
  // practice), each packed into an integer, sorted: the tokenizer looks a
  // name up for every named reference it reads.
  std::vector<std::pair<std::uint64_t, ULONG>> m_short;
};

#endif
