/*
 * Tests the GUID text codec and GUID creation. Small helpers build a GUID from its little-endian
 * memory bytes and wrap encoding and decoding in buffers pre-filled with a fixed pattern, so that
 * a missing terminator or a stray byte is caught. The tests check known texts in both directions,
 * random round trips, decoding that neither folds case nor rejects bytes, short and null input,
 * and that created GUIDs are distinct and carry the version-4 and variant bits.
 */
#include "foundation/guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace {

// Each field is the little-endian reading of its bytes, so on a little-endian host the GUID's
// memory equals `b`: for example 01 23 45 67 gives Data1 = 0x67452301. The cast on b[3] keeps the
// shift by 24 in unsigned arithmetic, out of int's sign bit.
GUID FromMemoryBytes(const unsigned char (&b)[16]) {
  GUID g;
  g.Data1 = b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned>(b[3]) << 24;
  g.Data2 = static_cast<unsigned short>(b[4] | b[5] << 8);
  g.Data3 = static_cast<unsigned short>(b[6] | b[7] << 8);
  std::memcpy(g.Data4, b + 8, 8);
  return g;
}

std::string Encode(const GUID& g) {
  char text[27];
  // With 'X' in every byte, the check below fails unless EncodeGUID itself wrote the NUL at index
  // 26.
  std::memset(text, 'X', sizeof text);
  EncodeGUID(text, g);
  EXPECT_EQ(text[26], '\0');
  return text;
}

GUID Decode(const char* text) {
  GUID g;
  // The fixed pattern keeps results from depending on stack contents when two decodes are
  // compared.
  std::memset(&g, 0xA5, sizeof g);
  DecodeGUID(g, text);
  return g;
}

// Expected texts: RFC 4648 base32hex (Python's base64.b32hexencode, lower
// case, padding removed) of the GUID's memory bytes.
TEST(GuidCodecTest, KnownTexts) {
  const struct {
    GUID guid;
    const char* text;
  } cases[] = {
      {{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, "00000000000000000000000000"},
      {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
       "vvvvvvvvvvvvvvvvvvvvvvvvvs"},
      // {00112233-4455-6677-8899-AABBCCDDEEFF}: memory 33 22 11 00 55 44 77 66 88 ..
      {{0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
       "6ch1202l8hrmd24platspnfevs"},
      {FromMemoryBytes({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67,
                        0x89, 0xab, 0xcd, 0xef}),
       "04hkaps9lf6uu0938ljojaudts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case is checked in both directions, and SCOPED_TRACE names the failing text.
    EXPECT_EQ(Encode(c.guid), c.text);
    EXPECT_EQ(Decode(c.text), c.guid);
  }
}

TEST(GuidCodecTest, RoundTripsRandomGuids) {
  // A fixed seed makes every run test the same 10000 GUIDs.
  std::mt19937 rng(20261212);
  for (int i = 0; i < 10000; ++i) {
    unsigned char bytes[16];
    for (auto& b : bytes) b = static_cast<unsigned char>(rng());
    GUID g = FromMemoryBytes(bytes);
    std::string text = Encode(g);
    ASSERT_EQ(text.size(), 26u);
    // Every character must come from the 32-symbol lower-case alphabet.
    ASSERT_EQ(text.find_first_not_of("0123456789abcdefghijklmnopqrstuv"), std::string::npos);
    ASSERT_EQ(Decode(text.c_str()), g) << text;
  }
}

TEST(GuidCodecTest, DecodeDoesNotValidate) {
  const char* lower = "6ch1202l8hrmd24platspnfevs";
  // The upper-case letters decode to a different GUID than the lower-case ones, so decoding
  // neither folds case nor refuses them; the two calls below only have to return.
  EXPECT_NE(Decode("6CH1202L8HRMD24PLATSPNFEVS"), Decode(lower));
  // '.' and other bytes enter with their table values and never fault.
  Decode("..........................");
  Decode("\xff\x80!~ZZZZZZZZZZZZZZZZZZZZZZ");
}

TEST(GuidCodecTest, ShortTextStopsAtItsEnd) {
  // Exactly sized heap copies, so that the sanitizer sees any read past them.
  const struct {
    const char* text;
    const char* padded;
  } cases[] = {
      {"", "00000000000000000000000000"},
      {"6ch12", "6ch12000000000000000000000"},
      {"6ch1202l8hrmd24platspnfev", "6ch1202l8hrmd24platspnfev0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t n = std::strlen(c.text) + 1;
    std::unique_ptr<char[]> exact(new char[n]);
    std::memcpy(exact.get(), c.text, n);
    // Each short text must decode like the same text padded with '0' to 26 characters, so the end
    // of the text acts as zero digits.
    EXPECT_EQ(Decode(exact.get()), Decode(c.padded));
  }
  EXPECT_EQ(Decode(nullptr), Decode("00000000000000000000000000"));
  // Characters after the 26th are ignored.
  EXPECT_EQ(Decode("6ch1202l8hrmd24platspnfevsXYZ"), Decode("6ch1202l8hrmd24platspnfevs"));
}

TEST(GuidCreateTest, MakesDistinctVersion4Guids) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    GUID g = {};
    // The version nibble (Data3's top four bits) must be 4 and the variant bits (Data4[0]'s top
    // two) must be binary 10; the set then shows that all 100 encodings differ.
    EXPECT_EQ(CreateGuid(g), 0);
    EXPECT_EQ(g.Data3 & 0xF000, 0x4000);
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
    seen.insert(Encode(g));
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(GuidCreateTest, EncodedGuidIsTheTextOfANewGuid) {
  // `a` starts with content so that the test shows CreateEncodedGuid replaces it.
  vxstring a("previous content"), b;
  EXPECT_EQ(CreateEncodedGuid(a), 0);
  EXPECT_EQ(CreateEncodedGuid(b), 0);
  ASSERT_EQ(a.size(), 26u);
  EXPECT_NE(a, b);
  GUID g;
  DecodeGUID(g, a.c_str());
  EXPECT_EQ(g.Data3 & 0xF000, 0x4000);
  // Encoding the decoded GUID gives back the same text.
  EXPECT_EQ(Encode(g), a.c_str());
}

}  // namespace
