// The private state of a CHtmlParse: its file and the buffers that hold the
// current token, reused from token to token so that reading a page costs no
// allocation once the buffers have grown to its largest token.
#ifndef VXBASE_HTML_HTML_PARSE_INTERNAL_H
#define VXBASE_HTML_HTML_PARSE_INTERNAL_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "html/html_file_reader_internal.h"

namespace vx::detail {

// A growable run of bytes that always has room for a terminating NUL, with
// inline appends (the tokenizer's inner loops append a run at a time).
class TokenBuffer {
 public:
  TokenBuffer() = default;
  ~TokenBuffer() { std::free(m_data); }
  TokenBuffer(const TokenBuffer&) = delete;
  TokenBuffer& operator=(const TokenBuffer&) = delete;

  const char* data() const { return m_data != nullptr ? m_data : ""; }
  char* mutable_data() { return m_data; }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  void clear() { m_size = 0; }

  void append(const char* p, std::size_t n) {
    if (m_capacity - m_size <= n) Grow(n);
    std::memcpy(m_data + m_size, p, n);
    m_size += n;
  }
  void push_back(char c) {
    if (m_capacity - m_size <= 1) Grow(1);
    m_data[m_size++] = c;
  }
  // Room for `n` more bytes (and the NUL) at the end; Grew(count) then
  // takes the first `count` of them as written.
  char* Reserve(std::size_t n) {
    if (m_capacity - m_size <= n) Grow(n);
    return m_data + m_size;
  }
  void Grew(std::size_t count) { m_size += count; }
  // Writes the NUL after the content (there is always room for it).
  void Terminate() {
    if (m_data == nullptr) Grow(0);
    m_data[m_size] = '\0';
  }
  std::size_t capacity() const { return m_capacity; }
  void swap(TokenBuffer& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
  }

 private:
  // Makes room for `more` bytes and the NUL, at least doubling.
  void Grow(std::size_t more) {
    std::size_t capacity = m_capacity < 64 ? 64 : m_capacity;
    while (capacity - m_size <= more) capacity *= 2;
    char* data = static_cast<char*>(std::realloc(m_data, capacity));
    if (data == nullptr) throw std::bad_alloc();
    m_data = data;
    m_capacity = capacity;
  }

  char* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

// A token (text or tag) is cut at this many bytes, and the cut logged to the
// error log; the input goes on as the next token. With it, the memory a page
// takes is bounded by the read buffer plus a few times this, whatever the
// page holds.
constexpr std::size_t kMaxTokenSize = (std::size_t{32} << 20) - 1;
// Sets the limit for parsers on the calling thread (0 restores
// kMaxTokenSize).
void SetMaxTokenSizeForTesting(std::size_t size);

struct HtmlParseState {
  HtmlFileReader file;
  // The current token: the text of a text token, or everything between '<'
  // and '>' of a tag. It keeps the last token's content once the input has
  // ended. A token that lies whole in the read buffer, with no character
  // reference, is not copied: it points into the buffer (`inBuffer`) until
  // the buffer is about to be overwritten, when KeepText copies it out.
  // Otherwise it is `text`, NUL-terminated.
  const char* textData = "";
  std::size_t textSize = 0;
  bool inBuffer = false;
  TokenBuffer text;
  // The token being read when it cannot point into the buffer.
  TokenBuffer work;
  // The current tag's name, lower case; empty for text.
  TokenBuffer tagName;
  // The current tag's parameters are textData[paramsOffset..textSize); empty
  // when paramsOffset is textSize.
  std::size_t paramsOffset = 0;
  // The name being collected by the reference translation.
  TokenBuffer reference;
  // How many characters a token cut at the size limit left given back. They
  // were read from the file already, so the next token starts that many
  // bytes before the file position.
  std::size_t givenBackAtCut = 0;

  void SetText(const char* data, std::size_t size, bool in_buffer) {
    textData = data;
    textSize = size;
    inBuffer = in_buffer;
    paramsOffset = size;
  }
  // The token in the work buffer becomes the current text.
  void TakeWork() {
    work.Terminate();
    text.swap(work);
    SetText(text.data(), text.size(), false);
  }
  void KeepText() {
    if (!inBuffer) return;
    text.clear();
    text.append(textData, textSize);
    text.Terminate();
    const std::size_t params = paramsOffset;
    SetText(text.data(), text.size(), false);
    paramsOffset = params;
  }
  // Refill of the file, keeping the current text.
  bool Refill() {
    KeepText();
    return file.Refill();
  }
  // The next byte of the file, or -1 at its end.
  int Get() {
    if (file.cur() == file.end() && !Refill()) return -1;
    const char* p = file.cur();
    file.SkipTo(p + 1);
    return static_cast<unsigned char>(*p);
  }

  // Bytes held by the buffers.
  std::size_t Footprint() const {
    return HtmlFileReader::kStoreSize + text.capacity() + work.capacity() + tagName.capacity() +
           reference.capacity();
  }
};

// A parser's state comes from, and goes back to, a one-slot cache of the
// calling thread: result pages are parsed one after another, each by a new
// parser, and reusing the buffers spares the allocator (and the system) a
// round of growing and trimming the heap for every page. States that hold
// more than a little memory are freed instead of kept.
std::unique_ptr<HtmlParseState> TakeParseState();
void ParkParseState(std::unique_ptr<HtmlParseState> state);

}  // namespace vx::detail

#endif
