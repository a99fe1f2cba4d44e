// CHtmlParse: reads an HTML file (typically a saved result page) as a flat
// sequence of tokens, runs of text and tags, translating character references
// as it reads. It builds no tree and checks no structure. It can also blank a
// whole element in the file itself (RemoveTagBlock) and read the attributes of
// the current tag (GetParam).
#ifndef VXBASE_HTML_HTML_PARSE_H
#define VXBASE_HTML_HTML_PARSE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/vxstring.h"
#include "platform/export.h"
#include "platform/win_types.h"

class CnCharacterEntityTable;

namespace vx::detail {
struct HtmlParseState;
}

// A parser belongs to one thread. Characters are bytes: a character reference
// adds one byte, the low 8 bits of its code.
class VX_EXPORT CHtmlParse {
 public:
  // At end of input with no file. Takes the shared entity table as it is now
  // (null before InitGlobalHackTable: named references then stay as written).
  CHtmlParse();
  // Closes the file.
  virtual ~CHtmlParse();
  CHtmlParse(const CHtmlParse&) = delete;
  CHtmlParse& operator=(const CHtmlParse&) = delete;

  // Closes any open file and opens `path` for reading and writing (a
  // read-only or missing file fails, as does a null path); on success the
  // first token is current. On failure returns false with no file open and
  // end of input as it was, so the next Next ends the input.
  bool Load(const char* path);
  // Closes the file. The flags stay; a later Next finds no file and ends the
  // input.
  void Reset();
  // Advances to the next token. At the end of the file GetEof turns true; the
  // token fields then keep what the last token left (GetText answers the last
  // text). When the file position has not moved on since the previous Next
  // (the file was changed under the parser), logs one line to the error log
  // and ends the input.
  void Next();

  bool GetEof() const { return m_eof; }
  bool GetIsTag() const { return m_isTag; }
  // The text of a text token; "" for a tag. A token is as long as the file
  // makes it; one longer than the string type holds (0xFFFFFFFE bytes) throws
  // std::length_error here.
  vxstring GetText() const;
  // The lower-case name of a tag; "" for a text token.
  vxstring GetTagName() const;

  // On a tag token: walks on to the first tag named "/" + this tag's name
  // (nesting is not counted) and overwrites the file from this tag's '<'
  // through the closing tag's '>' with spaces; the file keeps its length. The
  // closing tag is then the current token. Returns false when the current
  // token is not a tag or no closing tag follows (nothing is written; the
  // parser is then at end of input), and when writing the file failed.
  bool RemoveTagBlock();

  // The value of attribute `name` of the current tag (matched without regard
  // to case), or `default_value` when the token is not a tag or has no such
  // attribute. An attribute present without a value answers " ". On a
  // highlight marker comment (<!--STARTHIGHLIGHT--> or <!--ENDHIGHLIGHT-->)
  // asking for "-STARTHIGHLIGHT--" or "-ENDHIGHLIGHT--" respectively answers
  // "found". A null `name` reads as "", a null `default_value` as "".
  vxstring GetParam(const char* name, const char* default_value);

  // Builds the shared entity table from its default file (null when it
  // cannot be built); parsers constructed afterwards use it. Call it, and
  // ReleaseGlobalHackTable, only while no parser is being built or used.
  static void InitGlobalHackTable();
  // Destroys the shared table. No parser that took it may still be in use.
  static void ReleaseGlobalHackTable();

 protected:
  // The next character: the last one given back with UngetChar if any, else
  // the next byte of the file, or 0xFFFFFFFF at the end of the file.
  ULONG GetChar();
  // Gives `character` back: the next GetChar returns it.
  void UngetChar(ULONG character);
  // Called just after an '&' was read: reads a character reference and
  // returns the character that stands for it, or '&' (with everything read
  // given back) when there is none.
  ULONG TranslateHTMLEscapes();

 private:
  void NextInWork();
  ULONG GiveBack(ULONG stop);

  bool m_eof = true;
  bool m_isTag = false;
  // The file (with our own read buffer and position count) and the current
  // token's text, tag name and parameters; never null. There is "no file"
  // when it holds no open file.
  std::unique_ptr<vx::detail::HtmlParseState> m_state;
  std::int64_t m_tagStart = 0;  // just after the current Next's last '<'; 0 when none
  std::int64_t m_tagEnd = 0;    // just after the current tag's '>'; 0 when none
  std::vector<ULONG> m_pushed;  // characters given back, last on top
  std::int64_t m_lastPosition = -1;
  const CnCharacterEntityTable* m_entities = nullptr;
};

#endif
