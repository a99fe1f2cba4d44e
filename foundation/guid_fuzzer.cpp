// Fuzzes the GUID text decoder: any text decodes without reading past its
// NUL, and a GUID made from the input's first 16 bytes survives encoding and
// decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/guid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64) return 0;
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  GUID decoded;
  DecodeGUID(decoded, text.data());

  char encoded[27];
  EncodeGUID(encoded, decoded);
  if (std::strlen(encoded) != 26) std::abort();
  GUID again;
  DecodeGUID(again, encoded);
  if (again != decoded) std::abort();

  if (size >= 16) {
    GUID guid;
    std::memcpy(&guid.Data1, data, 4);
    std::memcpy(&guid.Data2, data + 4, 2);
    std::memcpy(&guid.Data3, data + 6, 2);
    std::memcpy(guid.Data4, data + 8, 8);
    EncodeGUID(encoded, guid);
    DecodeGUID(again, encoded);
    if (again != guid) std::abort();
  }
  return 0;
}
