/*
 * Holds one owned NUL-terminated heap string, or null, which every reader sees as "". Copies
 * duplicate the text, moves hand over the pointer, and every replacement goes through Take, which
 * frees the old block first. Vectors and sets of buffers join with single spaces into one new
 * block. Ordering and equality use the user's collation, while compare uses byte order.
 */
#include "foundation/text_buff.h"

#include <cstring>
#include <stdexcept>

#include "platform/collation.h"

// The explicit instantiations for clients: every member is compiled into the
// library. GCC exports them because CvxTextBuff and the std templates have
// default visibility; VX_EXPORT on the declarations in the header is for
// compilers that need it there (it is ignored on a definition).
template class std::vector<CvxTextBuff>;
template class std::vector<std::vector<CvxTextBuff>>;
template class std::set<CvxTextBuff>;

namespace {
// Allocates length plus one so the NUL is copied with the text.
char* Duplicate(const char* text) {
  std::size_t length = std::strlen(text);
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length + 1);
  return copy;
}
}  // namespace

CvxTextBuff::CvxTextBuff() : m_text(nullptr) {}

CvxTextBuff::CvxTextBuff(const char* text) : m_text(Duplicate(text ? text : "")) {}

CvxTextBuff::CvxTextBuff(const CvxTextBuff& other)
    : m_text(other.m_text ? Duplicate(other.m_text) : nullptr) {}

// Leaving the source null makes its destructor's delete[] a no-op.
CvxTextBuff::CvxTextBuff(CvxTextBuff&& other) noexcept : m_text(other.m_text) {
  other.m_text = nullptr;
}

CvxTextBuff::CvxTextBuff(const std::vector<CvxTextBuff>& parts) : m_text(Join(parts)) {}

CvxTextBuff::CvxTextBuff(const std::set<CvxTextBuff>& parts) : m_text(Join(parts)) {}

CvxTextBuff::~CvxTextBuff() { delete[] m_text; }

CvxTextBuff& CvxTextBuff::operator=(const CvxTextBuff& other) {
  Copy(other);
  return *this;
}

CvxTextBuff& CvxTextBuff::operator=(CvxTextBuff&& other) noexcept {
  if (this != &other) {
    delete[] m_text;
    m_text = other.m_text;
    other.m_text = nullptr;
  }
  return *this;
}

CvxTextBuff& CvxTextBuff::operator=(const std::vector<CvxTextBuff>& parts) {
  Take(Join(parts));
  return *this;
}

CvxTextBuff& CvxTextBuff::operator=(const std::set<CvxTextBuff>& parts) {
  Take(Join(parts));
  return *this;
}

// Never returns null, so compare can pass both sides to strcmp.
CvxTextBuff::operator const char*() const { return m_text ? m_text : ""; }

int CvxTextBuff::compare(const CvxTextBuff& other) const {
  return std::strcmp(*this, other);
}

// Sets of buffers are ordered by collation, not by the byte order of compare.
bool CvxTextBuff::operator<(const CvxTextBuff& other) const {
  return vx::platform::CompareByUserCollation(*this, other) < 0;
}

bool CvxTextBuff::operator==(const CvxTextBuff& other) const {
  return vx::platform::CompareByUserCollation(*this, other) == 0;
}

bool CvxTextBuff::operator>(const CvxTextBuff& other) const {
  return vx::platform::CompareByUserCollation(*this, other) > 0;
}

unsigned int CvxTextBuff::size() const {
  return m_text ? static_cast<unsigned int>(std::strlen(m_text)) : 0;
}

// The old text is dropped, not kept. The new block starts with a NUL, so size() reports 0 until
// the caller writes into it; n of 0 leaves the buffer null.
void CvxTextBuff::resize(unsigned int n) {
  // n + 1 bytes must stay countable in 32 bits: 0xFFFFFFFF would wrap to a
  // zero-byte block with its NULs written outside it.
  if (n == 0xFFFFFFFFu) throw std::length_error("CvxTextBuff too long");
  char* room = nullptr;
  if (n != 0) {
    room = new char[std::size_t{n} + 1];
    room[0] = '\0';
    room[n] = '\0';
  }
  Take(room);
}

void CvxTextBuff::clear() { Take(nullptr); }

void CvxTextBuff::Copy(const CvxTextBuff& other) {
  // Without this check, Take would free the block before it was copied.
  if (&other == this) return;
  Take(other.m_text ? Duplicate(other.m_text) : nullptr);
}

void CvxTextBuff::Take(char* text) {
  delete[] m_text;
  m_text = text;
}

template <typename Container>
char* CvxTextBuff::Join(const Container& parts) {
  if (parts.empty()) return nullptr;
  std::size_t total = 0;
  // Each part adds one byte, which covers the separators and the final NUL: {"ab","c"} needs 3 + 2
  // = 5 bytes for "ab c".
  for (const CvxTextBuff& part : parts) total += part.size() + 1;
  char* text = new char[total];
  char* out = text;
  bool first = true;
  for (const CvxTextBuff& part : parts) {
    if (!first) *out++ = ' ';
    first = false;
    std::size_t length = part.size();
    std::memcpy(out, static_cast<const char*>(part), length);
    out += length;
  }
  *out = '\0';
  return text;
}
