// The tokenizer's view of its file: an open read-write file with a read
// buffer of our own, so that reading a byte and taking the position cost no
// system call. The position is counted here: the file offset of the next byte
// the parser will read, moved back by one for each byte given back with Unget
// (as a C stream's ungetc does).
#ifndef VXBASE_HTML_HTML_FILE_READER_INTERNAL_H
#define VXBASE_HTML_HTML_FILE_READER_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"

namespace vx::detail {

class HtmlFileReader {
 public:
  static constexpr std::size_t kChunk = 64 * 1024;

  HtmlFileReader();
  HtmlFileReader(const HtmlFileReader&) = delete;
  HtmlFileReader& operator=(const HtmlFileReader&) = delete;

  // Opens `path` for reading and writing; the file must exist.
  bool Open(const char* path);
  void Close();
  bool IsOpen() const { return m_file.IsOpen(); }

  // The unread bytes of the buffer are [cur(), end()); the caller may consume
  // some by advancing with Skip. Refill reads the next chunk once the buffer
  // is used up; false at the end of the file (or on a read error, which reads
  // as the end of the file).
  const char* cur() const { return m_cur; }
  const char* end() const { return m_end; }
  void Skip(std::size_t n) { m_cur += n; }
  bool Refill();

  // The next byte, or -1 at the end of the file.
  int Get() {
    if (m_cur == m_end && !Refill()) return -1;
    return static_cast<unsigned char>(*m_cur++);
  }
  // Puts `byte` back in front of the unread input; the position moves back
  // by one.
  void Unget(char byte);

  std::int64_t Position() const { return m_endOffset - (m_end - m_cur); }
  // Moves the position to `offset`, dropping the buffer.
  void Seek(std::int64_t offset);
  // Writes `count` spaces at `offset`, then moves the position to
  // `position_after`. False when the file could not be written.
  bool WriteSpaces(std::int64_t offset, std::int64_t count, std::int64_t position_after);

 private:
  static constexpr std::size_t kHeadroom = 16;

  vx::platform::File m_file;
  std::unique_ptr<char[]> m_store;
  std::size_t m_storeSize = 0;
  char* m_cur = nullptr;
  char* m_end = nullptr;
  std::int64_t m_endOffset = 0;  // file offset of the byte at m_end
  bool m_seekPending = false;     // the descriptor's offset is not m_endOffset yet
};

}  // namespace vx::detail

#endif
