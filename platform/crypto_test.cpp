#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::platform {
namespace {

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
    Md5(c.text, std::char_traits<char>::length(c.text), d);
    EXPECT_EQ(Hex(d, sizeof d), c.digest) << c.text;
  }
}

TEST(CryptoTest, Rc4KnownAnswerAndRoundTrip) {
  // The classic "Key" / "Plaintext" vector.
  std::string data = "Plaintext";
  const std::uint8_t key[] = {'K', 'e', 'y'};
  ASSERT_TRUE(Rc4Transform(key, sizeof key, data.data(), data.size()));
  EXPECT_EQ(Hex(data.data(), data.size()), "bbf316e8d940af0ad3");
  // Every call starts the key stream afresh, so a second call decrypts.
  ASSERT_TRUE(Rc4Transform(key, sizeof key, data.data(), data.size()));
  EXPECT_EQ(data, "Plaintext");
  EXPECT_FALSE(Rc4Transform(key, 0, data.data(), data.size()));
  EXPECT_EQ(data, "Plaintext");
}

}  // namespace
}  // namespace vx::platform
