// Binary value streams: an abstract sequential byte stream with typed Write
// and Read operations that lay values out in one fixed binary form. A
// derived stream supplies only raw byte transfer and its own release.
//
// The form, with no tags, padding or header, every number little-endian:
//   unsigned char, bool      1 byte (bool: 1 or 0; read back, non-zero is true)
//   unsigned short           2 bytes
//   int, unsigned int, long  4 bytes (long is 32 bits in this format)
//   double                   8 bytes, IEEE 754 binary64
//   SYSTEMTIME               16 bytes: its eight 16-bit fields in order
//   text                     unsigned int n, then n bytes, no terminator
//   vector or set of texts   unsigned int count, then each text in order
#ifndef VXBASE_FOUNDATION_PERSIST_STORE_H
#define VXBASE_FOUNDATION_PERSIST_STORE_H

#include <set>
#include <vector>

#include "foundation/text_buff.h"
#include "foundation/vxstring.h"
#include "platform/export.h"
#include "platform/win_types.h"

// Every operation returns S_OK or a negative code (E_FAIL for a short or
// failed transfer) and stops at the first failure; nothing is retried.
// A stream is used by one thread at a time.
struct VX_EXPORT IVXPersistStore {
  // Destroys the stream; the only way to end a stream handed across modules.
  virtual void Release() = 0;
  // Writes exactly `count` bytes: S_OK, or a negative code.
  virtual LONG RawWrite(const void* data, unsigned int count) = 0;
  // Reads exactly `count` bytes: S_OK, or a negative code when fewer arrive.
  virtual LONG RawRead(void* data, unsigned int count) = 0;

  IVXPersistStore() = default;
  IVXPersistStore(const IVXPersistStore&) = default;
  IVXPersistStore& operator=(const IVXPersistStore&) = default;

  LONG Write(unsigned char value);
  LONG Write(unsigned short value);
  LONG Write(bool value);
  LONG Write(int value);
  LONG Write(unsigned int value);
  // Written as 4 bytes: a `long` of this format is 32 bits wide, and a value
  // outside that range keeps only its low 32 bits.
  LONG Write(long value);
  LONG Write(double value);
  // The text up to its NUL; a null pointer writes an empty text.
  LONG Write(const char* text);
  LONG Write(const SYSTEMTIME& time);
  LONG Write(const CvxTextBuff& text);
  // All size() bytes, embedded NULs included.
  LONG Write(const vxstring& text);
  LONG Write(const std::vector<vxstring>& texts);
  LONG Write(const std::set<vxstring>& texts);
  LONG Write(const std::vector<CvxTextBuff>& texts);
  LONG Write(const std::set<CvxTextBuff>& texts);

  // Scalars: a failed read leaves the destination unchanged.
  LONG Read(unsigned char& value);
  LONG Read(bool& value);
  LONG Read(unsigned short& value);
  LONG Read(int& value);
  LONG Read(unsigned int& value);
  // Reads 4 bytes and sign-extends them.
  LONG Read(long& value);
  LONG Read(double& value);
  LONG Read(SYSTEMTIME& time);
  // Texts: a failed read, a length longer than what the stream still holds
  // included, leaves the text empty and returns the failing code (E_FAIL
  // when memory runs out). Storage grows with the bytes that actually
  // arrive, so a bogus length never allocates more than the stream holds.
  LONG Read(CvxTextBuff& text);
  LONG Read(vxstring& text);
  // Containers: the container is cleared, then filled element by element;
  // on a failure the elements read so far stay and the code is returned. A
  // vector of vxstring refuses a count above kMaxPersistVectorCount with
  // E_FAIL before it is touched. A set drops repeated elements.
  LONG Read(std::vector<vxstring>& texts);
  LONG Read(std::set<vxstring>& texts);
  LONG Read(std::vector<CvxTextBuff>& texts);
  LONG Read(std::set<CvxTextBuff>& texts);

 protected:
  // A stream is destroyed by Release(), never deleted through the interface.
  virtual ~IVXPersistStore();
};

// The largest element count that Read accepts for a std::vector of vxstring.
constexpr unsigned int kMaxPersistVectorCount = 256;

#endif
