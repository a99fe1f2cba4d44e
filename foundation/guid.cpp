/*
 * Converts GUIDs to and from their 26-character base32hex text. Both directions pass through a
 * 16-byte array in little-endian field order, built with shifts so the host's byte order does not
 * matter. Encoding turns each 5 bytes into 8 characters. Decoding maps characters to 5-bit values
 * through a table built at compile time, then packs those values back into bytes.
 */
#include "foundation/guid.h"

#include <cstdint>

#include "platform/uuid.h"

namespace {

constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuv";
constexpr int kTextLength = 26;

struct DecodeTable {
  std::uint8_t value[256];
  constexpr DecodeTable() : value() {
    for (int i = 0; i < 256; ++i) value[i] = 32;
    for (int i = 0; i < 32; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    value[static_cast<unsigned char>('.')] = 62;
  }
};
constexpr DecodeTable kDecode;

void ToBytes(const GUID& guid, std::uint8_t bytes[16]) {
  // Low byte first: Data1 = 0x12345678 gives the bytes 78 56 34 12.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(guid.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<std::uint8_t>(guid.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<std::uint8_t>(guid.Data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) bytes[8 + i] = guid.Data4[i];
}

void FromBytes(const std::uint8_t bytes[16], GUID& guid) {
  guid.Data1 = 0;
  for (int i = 0; i < 4; ++i) guid.Data1 |= std::uint32_t{bytes[i]} << (8 * i);
  guid.Data2 = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
  guid.Data3 = static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
}

}  // namespace

void EncodeGUID(char* text, const GUID& guid) {
  std::uint8_t b[16];
  ToBytes(guid, b);
  char* out = text;
  auto put = [&out](unsigned value) { *out++ = kAlphabet[value & 31]; };
  // Three groups of 5 bytes (40 bits each) give 24 characters and cover 15 bytes; one byte is
  // left.
  for (int g = 0; g < 15; g += 5) {
    const std::uint8_t* p = b + g;
    put(p[0] >> 3);
    put((p[0] & 7) << 2 | p[1] >> 6);
    put((p[1] >> 1) & 31);
    put((p[1] & 1) << 4 | p[2] >> 4);
    put((p[2] & 15) << 1 | p[3] >> 7);
    put((p[3] >> 2) & 31);
    put((p[3] & 3) << 3 | p[4] >> 5);
    put(p[4] & 31);
  }
  // The last byte's 8 bits make two characters: 5 bits, then 3 bits padded with two zero bits, for
  // 26 characters and 130 bits.
  put(b[15] >> 3);
  put((b[15] & 7) << 2);
  *out = '\0';
}

void DecodeGUID(GUID& guid, const char* text) {
  // Values in 8-bit arithmetic: the shifts below drop what leaves a byte.
  std::uint8_t d[kTextLength] = {};
  for (int i = 0; text != nullptr && i < kTextLength && text[i] != '\0'; ++i)
    d[i] = kDecode.value[static_cast<unsigned char>(text[i])];
  std::uint8_t b[16];
  auto byte = [](unsigned v) { return static_cast<std::uint8_t>(v); };
  for (int g = 0; g < 3; ++g) {
    const std::uint8_t* v = d + 8 * g;
    std::uint8_t* o = b + 5 * g;
    o[0] = byte(v[0] << 3 | v[1] >> 2);
    o[1] = byte(v[1] << 6 | v[2] << 1 | v[3] >> 4);
    o[2] = byte(v[3] << 4 | v[4] >> 1);
    o[3] = byte(v[4] << 7 | v[5] << 2 | v[6] >> 3);
    o[4] = byte(v[6] << 5 | v[7]);
  }
  // The last two characters hold 5 + 3 bits; the two padding bits of d[25] are shifted out.
  b[15] = byte(d[24] << 3 | d[25] >> 2);
  FromBytes(b, guid);
}

LONG CreateGuid(GUID& guid) {
  vx::platform::CreateRandomGuid(&guid);
  return 0;
}

LONG CreateEncodedGuid(vxstring& text) {
  // Zeroed so that a failed random source still encodes a defined value.
  GUID guid = {};
  vx::platform::Status status = vx::platform::CreateRandomGuid(&guid);
  char encoded[kTextLength + 1];
  EncodeGUID(encoded, guid);
  text = encoded;
  return status.ok() ? S_OK : E_FAIL;
}
