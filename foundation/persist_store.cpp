// The typed operations of the value stream, written once on top of the
// derived stream's RawWrite and RawRead.
#include "foundation/persist_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "values are stored in host byte order");
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME is eight 16-bit fields");

// A text's bytes are read in pieces that grow with what has arrived, so a
// length field from a damaged file costs no more memory than the file holds.
constexpr unsigned int kFirstTextPiece = 1u << 16;

template <typename T>
LONG WriteScalar(IVXPersistStore& store, T value) {
  return store.RawWrite(&value, sizeof value);
}

template <typename T>
LONG ReadScalar(IVXPersistStore& store, T& value) {
  T read;
  LONG hr = store.RawRead(&read, sizeof read);
  if (SUCCEEDED(hr)) value = read;
  return hr;
}

LONG WriteText(IVXPersistStore& store, const char* data, unsigned int size) {
  LONG hr = store.Write(size);
  if (FAILED(hr) || size == 0) return hr;
  return store.RawWrite(data, size);
}

// Reads a length and that many bytes into `text`, which supports size(),
// resize() and data(). On failure `text` is emptied.
template <typename Text>
LONG ReadTextBytes(IVXPersistStore& store, Text& text) {
  unsigned int size = 0;
  LONG hr = store.Read(size);
  try {
    text.clear();
    unsigned int have = 0;
    while (SUCCEEDED(hr) && have < size) {
      unsigned int piece = std::min(size - have, std::max(have, kFirstTextPiece));
      text.resize(have + piece);
      hr = store.RawRead(&text[have], piece);
      have += piece;
    }
  } catch (const std::bad_alloc&) {
    hr = E_FAIL;
  } catch (const std::length_error&) {
    hr = E_FAIL;
  }
  if (FAILED(hr)) text.clear();
  return hr;
}

template <typename Container>
LONG WriteTexts(IVXPersistStore& store, const Container& texts) {
  LONG hr = store.Write(static_cast<unsigned int>(texts.size()));
  for (auto it = texts.begin(); SUCCEEDED(hr) && it != texts.end(); ++it) hr = store.Write(*it);
  return hr;
}

template <typename T>
void Add(std::vector<T>& texts, T&& text) {
  texts.push_back(std::move(text));
}
template <typename T>
void Add(std::set<T>& texts, T&& text) {
  texts.insert(std::move(text));
}
template <typename T>
void Reserve(std::vector<T>& texts, unsigned int count) {
  // Room for what a sound stream holds; a larger count from a damaged
  // stream grows the vector only as elements actually arrive.
  texts.reserve(std::min(count, 1024u));
}
template <typename T>
void Reserve(std::set<T>&, unsigned int) {}

template <typename Container>
LONG ReadTexts(IVXPersistStore& store, Container& texts, unsigned int max_count) {
  unsigned int count = 0;
  LONG hr = store.Read(count);
  if (SUCCEEDED(hr) && count > max_count) return E_FAIL;
  try {
    texts.clear();
    if (FAILED(hr)) return hr;
    Reserve(texts, count);
    for (unsigned int i = 0; i < count; ++i) {
      typename Container::value_type text;
      hr = store.Read(text);
      if (FAILED(hr)) return hr;
      Add(texts, std::move(text));
    }
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
  return hr;
}

}  // namespace

IVXPersistStore::~IVXPersistStore() = default;

LONG IVXPersistStore::Write(unsigned char value) { return WriteScalar(*this, value); }
LONG IVXPersistStore::Write(unsigned short value) { return WriteScalar(*this, value); }
LONG IVXPersistStore::Write(bool value) { return Write(static_cast<unsigned char>(value ? 1 : 0)); }
LONG IVXPersistStore::Write(int value) { return WriteScalar(*this, value); }
LONG IVXPersistStore::Write(unsigned int value) { return WriteScalar(*this, value); }
LONG IVXPersistStore::Write(long value) {
  return WriteScalar(*this, static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}
LONG IVXPersistStore::Write(double value) { return WriteScalar(*this, value); }

LONG IVXPersistStore::Write(const char* text) {
  return WriteText(*this, text, text ? static_cast<unsigned int>(std::strlen(text)) : 0);
}

LONG IVXPersistStore::Write(const SYSTEMTIME& time) { return WriteScalar(*this, time); }

LONG IVXPersistStore::Write(const CvxTextBuff& text) {
  return WriteText(*this, static_cast<const char*>(text), text.size());
}

LONG IVXPersistStore::Write(const vxstring& text) { return WriteText(*this, text.data(), text.size()); }

LONG IVXPersistStore::Write(const std::vector<vxstring>& texts) { return WriteTexts(*this, texts); }
LONG IVXPersistStore::Write(const std::set<vxstring>& texts) { return WriteTexts(*this, texts); }
LONG IVXPersistStore::Write(const std::vector<CvxTextBuff>& texts) { return WriteTexts(*this, texts); }
LONG IVXPersistStore::Write(const std::set<CvxTextBuff>& texts) { return WriteTexts(*this, texts); }

LONG IVXPersistStore::Read(unsigned char& value) { return ReadScalar(*this, value); }

LONG IVXPersistStore::Read(bool& value) {
  unsigned char byte;
  LONG hr = RawRead(&byte, 1);
  if (SUCCEEDED(hr)) value = byte != 0;
  return hr;
}

LONG IVXPersistStore::Read(unsigned short& value) { return ReadScalar(*this, value); }
LONG IVXPersistStore::Read(int& value) { return ReadScalar(*this, value); }
LONG IVXPersistStore::Read(unsigned int& value) { return ReadScalar(*this, value); }

LONG IVXPersistStore::Read(long& value) {
  std::int32_t v;
  LONG hr = RawRead(&v, sizeof v);
  if (SUCCEEDED(hr)) value = v;
  return hr;
}

LONG IVXPersistStore::Read(double& value) { return ReadScalar(*this, value); }
LONG IVXPersistStore::Read(SYSTEMTIME& time) { return ReadScalar(*this, time); }

LONG IVXPersistStore::Read(CvxTextBuff& text) {
  // The bytes arrive in a std::string first; the text buffer is sized once
  // they are all there.
  std::string bytes;
  LONG hr = ReadTextBytes(*this, bytes);
  text.clear();
  if (FAILED(hr) || bytes.empty()) return hr;
  try {
    text.resize(static_cast<unsigned int>(bytes.size()));
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  } catch (const std::length_error&) {
    return E_FAIL;  // a length of 0xFFFFFFFF leaves no room for the NUL
  }
  // resize() gave a block of size() + 1 bytes that this object owns.
  std::memcpy(const_cast<char*>(static_cast<const char*>(text)), bytes.data(), bytes.size());
  return hr;
}

LONG IVXPersistStore::Read(vxstring& text) { return ReadTextBytes(*this, text); }

LONG IVXPersistStore::Read(std::vector<vxstring>& texts) {
  return ReadTexts(*this, texts, kMaxPersistVectorCount);
}
LONG IVXPersistStore::Read(std::set<vxstring>& texts) { return ReadTexts(*this, texts, 0xFFFFFFFFu); }
LONG IVXPersistStore::Read(std::vector<CvxTextBuff>& texts) {
  return ReadTexts(*this, texts, 0xFFFFFFFFu);
}
LONG IVXPersistStore::Read(std::set<CvxTextBuff>& texts) { return ReadTexts(*this, texts, 0xFFFFFFFFu); }
