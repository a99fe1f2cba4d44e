/*
 * Checks the hashing and cipher wrappers against fixed known answers and by round trips: MD5
 * digests, the RC4 key stream for several key sizes and its self-inverse behaviour, and the
 * authenticated cipher's output, its tag and its rejection of any altered input. Results are
 * compared as lowercase hex text built by the local Hex helpers, so a failing expectation prints
 * both byte strings readably.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vx::platform {
namespace {

// Two hex digits per byte, high nibble first: the byte 0x3a becomes "3a".
std::string Hex(const void* data, std::size_t size) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<const unsigned char*>(data)[i];
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

TEST(CryptoTest, Md5KnownAnswers) {
  // RFC 1321, appendix A.5.
  struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
  };
  for (const auto& c : cases) {
    std::uint8_t d[kMd5DigestSize];
    // char_traits length gives 0 for the empty text, so that case hashes no bytes at all.
    Md5(c.text, std::char_traits<char>::length(c.text), d);
    EXPECT_EQ(Hex(d, sizeof d), c.digest) << c.text;
  }
}

TEST(CryptoTest, Rc4KnownAnswerAndRoundTrip) {
  // The classic "Key" / "Plaintext" vector.
  std::string data = "Plaintext";
  const std::uint8_t key[] = {'K', 'e', 'y'};
  // RC4 works in place on the string's own bytes; the three-byte key is passed with its array
  // size, not as a NUL-terminated text.
  ASSERT_TRUE(Rc4Transform(key, sizeof key, data.data(), data.size()));
  EXPECT_EQ(Hex(data.data(), data.size()), "bbf316e8d940af0ad3");
  // Every call starts the key stream afresh, so a second call decrypts.
  ASSERT_TRUE(Rc4Transform(key, sizeof key, data.data(), data.size()));
  EXPECT_EQ(data, "Plaintext");
  // A key size of 0 lies outside 1 to 256, so the call refuses and the buffer must still hold the
  // decrypted plaintext.
  EXPECT_FALSE(Rc4Transform(key, 0, data.data(), data.size()));
  EXPECT_EQ(data, "Plaintext");
}

// The first key stream bytes of RFC 6229 for keys of 40, 128 and 256 bits:
// every size is the plain cipher (no salt, no size limit of a provider).
TEST(CryptoTest, Rc4KeySizesGiveTheTextbookStream) {
  struct Case {
    std::size_t key_size;
    const char* stream;
  } cases[] = {
      {5, "b2396305f03dc027ccc3524a0a1118a8"},
      {16, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {32, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
  };
  // One key of bytes 1, 2, ..., 32; each case uses only its first key_size bytes, and encrypting
  // 16 zero bytes exposes the raw key stream.
  std::uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i + 1);
  for (const Case& c : cases) {
    std::string data(16, '\0');
    ASSERT_TRUE(Rc4Transform(key, c.key_size, data.data(), data.size())) << c.key_size;
    EXPECT_EQ(Hex(data.data(), data.size()), c.stream) << c.key_size;
  }
}

}  // namespace
}  // namespace vx::platform

namespace vx::platform {
namespace {

// Same output as the Hex above; calls with a uint8_t pointer select this overload.
std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

// The published example of the construction (RFC 8439, 2.8.2): the bytes
// every build must agree on, since sealed values travel in settings files.
TEST(CryptoAeadTest, MatchesThePublishedExample) {
  std::uint8_t key[kAeadKeySize], tag[kAeadTagSize];
  for (std::size_t i = 0; i < sizeof key; ++i) key[i] = static_cast<std::uint8_t>(0x80 + i);
  const std::uint8_t nonce[kAeadNonceSize] = {7, 0, 0, 0, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47};
  const std::uint8_t ad[] = {0x50, 0x51, 0x52, 0x53, 0xc0, 0xc1, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7};
  const std::string plain =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
      "sunscreen would be it.";
  std::string data = plain;
  // &data[0] gives a writable pointer into the string, which is sealed in place.
  AeadSeal(key, nonce, ad, sizeof ad, &data[0], data.size(), tag);
  EXPECT_EQ(Hex(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
            "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
            "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
            "3ff4def08e4b7a9de576d26586cec64b6116");
  EXPECT_EQ(Hex(tag, sizeof tag), "1ae10b594f09e26a7e902ecbd0600691");
  ASSERT_TRUE(AeadOpen(key, nonce, ad, sizeof ad, &data[0], data.size(), tag));
  EXPECT_EQ(data, plain);
  // Lengths around the 16-byte blocks of the authenticator and the 64-byte
  // blocks of the cipher round-trip.
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 130u}) {
    SCOPED_TRACE(n);
    std::string text(n, 'x');
    // The associated data length n % 13 stays within the 12 bytes of ad while varying: n = 17 uses
    // 4 bytes, 64 uses all 12, 65 and 130 none.
    AeadSeal(key, nonce, ad, n % 13, &text[0], n, tag);
    EXPECT_TRUE(AeadOpen(key, nonce, ad, n % 13, &text[0], n, tag));
    EXPECT_EQ(text, std::string(n, 'x'));
  }
}

// Whatever differs from what was sealed fails the open and leaves the data.
TEST(CryptoAeadTest, OpensOnlyWhatWasSealed) {
  std::uint8_t key[kAeadKeySize], nonce[kAeadNonceSize], tag[kAeadTagSize];
  for (std::size_t i = 0; i < sizeof key; ++i) key[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < sizeof nonce; ++i) nonce[i] = static_cast<std::uint8_t>(100 + i);
  char data[] = "attack at dawn";
  // Seals the 14 characters without the terminating NUL, with the two bytes of "ad" as associated
  // data.
  AeadSeal(key, nonce, "ad", 2, data, 14, tag);
  const std::string sealed(data, 14);
  EXPECT_NE(sealed, "attack at dawn");
  // Each case changes exactly one input: XOR with 1 flips the lowest bit of one byte, XOR with 0
  // leaves the others alone, and "aD" differs from "ad" in one letter.
  struct {
    const char* what;
    int key_bit, nonce_bit, data_bit, tag_bit;
    const char* ad;
  } cases[] = {
      {"key", 1, 0, 0, 0, "ad"},  {"nonce", 0, 1, 0, 0, "ad"}, {"data", 0, 0, 1, 0, "ad"},
      {"tag", 0, 0, 0, 1, "ad"},  {"ad", 0, 0, 0, 0, "aD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint8_t k[kAeadKeySize], n[kAeadNonceSize], t[kAeadTagSize];
    std::memcpy(k, key, sizeof k);
    std::memcpy(n, nonce, sizeof n);
    std::memcpy(t, tag, sizeof t);
    std::string d = sealed;
    k[5] ^= c.key_bit;
    n[3] ^= c.nonce_bit;
    // The cast turns the int result of char XOR int back into a char.
    d[7] = static_cast<char>(d[7] ^ c.data_bit);
    t[15] ^= c.tag_bit;
    // Kept to prove that a failed open leaves the buffer as it was.
    const std::string before = d;
    EXPECT_FALSE(AeadOpen(k, n, c.ad, 2, d.data(), d.size(), t));
    EXPECT_EQ(d, before);
  }
  // The unaltered inputs still open, so each failure above came from its single change.
  std::string d = sealed;
  ASSERT_TRUE(AeadOpen(key, nonce, "ad", 2, d.data(), d.size(), tag));
  EXPECT_EQ(d, "attack at dawn");
}

}  // namespace
}  // namespace vx::platform
