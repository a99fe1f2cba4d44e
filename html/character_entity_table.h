// CnCharacterEntityTable: the names of HTML character entities (the text
// between '&' and ';', such as amp) mapped to their character codes, read
// once from a plain text file of "name code" pairs. The HTML tokenizer asks
// it to translate named references; the library keeps one shared table for
// all tokenizers (CHtmlParse::InitGlobalHackTable).
#ifndef VXBASE_HTML_CHARACTER_ENTITY_TABLE_H
#define VXBASE_HTML_CHARACTER_ENTITY_TABLE_H

#include <functional>
#include <map>

#include "foundation/vxstring.h"
#include "platform/export.h"
#include "platform/win_types.h"

class VX_EXPORT CnCharacterEntityTable {
 public:
  // Reads the default file "entities.txt" in the folder of the library's own
  // file.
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

  // Ordered by the strings' byte-wise comparison.
  std::map<vxstring, ULONG, std::less<>> m_map;
};

#endif
