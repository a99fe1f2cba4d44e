// ChaCha20-Poly1305 (the AEAD construction of RFC 8439) for Windows, whose
// cryptography services have no such cipher on the versions the library
// supports. ChaCha20 with a 32-bit block counter from 1, Poly1305 over the
// padded additional data, the padded cipher text and both lengths, keyed by
// the first 32 bytes of block 0. Poly1305 keeps its accumulator in five
// 26-bit limbs, so that every product fits in 64 bits.
#include "platform/crypto.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vx::platform {
namespace {

// Little-endian: the bytes 01 02 03 04 load as 0x04030201.
std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void Store32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
// Only called with 7, 8, 12 or 16, so neither shift is by 32.
std::uint32_t Rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void QuarterRound(std::uint32_t* x, int a, int b, int c, int d) {
  x[a] += x[b]; x[d] = Rotl(x[d] ^ x[a], 16);
  x[c] += x[d]; x[b] = Rotl(x[b] ^ x[c], 12);
  x[a] += x[b]; x[d] = Rotl(x[d] ^ x[a], 8);
  x[c] += x[d]; x[b] = Rotl(x[b] ^ x[c], 7);
}

// The 16-word state is 4 constant words, 8 key words, the block counter and 3 nonce words, so the
// key is read as 32 bytes and the nonce as 12.
void ChaChaBlock(const std::uint8_t* key, const std::uint8_t* nonce, std::uint32_t counter, std::uint8_t out[64]) {
  std::uint32_t s[16] = {0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u};
  for (int i = 0; i < 8; ++i) s[4 + i] = Load32(key + 4 * i);
  s[12] = counter;
  for (int i = 0; i < 3; ++i) s[13 + i] = Load32(nonce + 4 * i);
  std::uint32_t x[16];
  std::memcpy(x, s, sizeof x);
  // Each pass is a column round followed by a diagonal round; 10 passes make 20 rounds.
  for (int round = 0; round < 10; ++round) {
    QuarterRound(x, 0, 4, 8, 12); QuarterRound(x, 1, 5, 9, 13);
    QuarterRound(x, 2, 6, 10, 14); QuarterRound(x, 3, 7, 11, 15);
    QuarterRound(x, 0, 5, 10, 15); QuarterRound(x, 1, 6, 11, 12);
    QuarterRound(x, 2, 7, 8, 13); QuarterRound(x, 3, 4, 9, 14);
  }
  // Adding the original state back word by word gives the block's 64 key-stream bytes, stored
  // little-endian.
  for (int i = 0; i < 16; ++i) Store32(out + 4 * i, x[i] + s[i]);
}

// XORs `size` bytes with the key stream from block 1 on.
void ChaChaXor(const std::uint8_t* key, const std::uint8_t* nonce, std::uint8_t* data, std::size_t size) {
  std::uint8_t block[64];
  // Counting starts at 1 because block 0 is used by ComputeTag for the Poly1305 key.
  std::uint32_t counter = 1;
  for (std::size_t done = 0; done < size; done += 64) {
    ChaChaBlock(key, nonce, counter++, block);
    // A final partial block uses only its first bytes: for 100 bytes, block 1 covers 64 bytes and
    // block 2 the remaining 36.
    std::size_t n = std::min<std::size_t>(64, size - done);
    for (std::size_t i = 0; i < n; ++i) data[done + i] ^= block[i];
  }
}

class Poly1305 {
 public:
  // Of the 32 key bytes, the first 16 give the multiplier r and the last 16 give the pad that
  // Finish adds.
  explicit Poly1305(const std::uint8_t key[32]) {
    // r clamped as the construction requires, split into 26-bit limbs.
    m_r[0] = Load32(key + 0) & 0x3ffffff;
    // Limb i starts at bit 26i, that is byte 26i/8 with a shift of 26i mod 8; limb 1 starts at
    // byte 3, bit 2. The masks keep 26 bits and also clear the clamped bits.
    m_r[1] = (Load32(key + 3) >> 2) & 0x3ffff03;
    m_r[2] = (Load32(key + 6) >> 4) & 0x3ffc0ff;
    m_r[3] = (Load32(key + 9) >> 6) & 0x3f03fff;
    m_r[4] = (Load32(key + 12) >> 8) & 0x00fffff;
    for (int i = 0; i < 4; ++i) m_pad[i] = Load32(key + 16 + 4 * i);
  }

  // Feeds `size` bytes, zero-padded to whole 16-byte blocks.
  void UpdatePadded(const std::uint8_t* data, std::size_t size) {
    while (size >= 16) {
      // 1<<24 in limb 4 is bit 128 (4·26+24), the 1 appended above each 16-byte block.
      Block(data, 1u << 24);
      data += 16;
      size -= 16;
    }
    if (size > 0) {
      std::uint8_t last[16] = {};
      std::memcpy(last, data, size);
      // The zero-filled last block still gets bit 128, because the construction pads each input to
      // whole 16-byte blocks before it is authenticated.
      Block(last, 1u << 24);
    }
  }

  void Finish(std::uint8_t tag[16]) {
    std::uint32_t h0 = m_h[0], h1 = m_h[1], h2 = m_h[2], h3 = m_h[3], h4 = m_h[4];
    // Carries run from h1 up to h4; the carry out of h4 re-enters h0 times 5 because 2^130 is
    // congruent to 5 modulo p = 2^130 − 5.
    std::uint32_t c = h1 >> 26; h1 &= 0x3ffffff;
    h2 += c; c = h2 >> 26; h2 &= 0x3ffffff;
    h3 += c; c = h3 >> 26; h3 &= 0x3ffffff;
    h4 += c; c = h4 >> 26; h4 &= 0x3ffffff;
    h0 += c * 5; c = h0 >> 26; h0 &= 0x3ffffff;
    h1 += c;
    // h - p, chosen in constant time when it is not negative.
    std::uint32_t g0 = h0 + 5; c = g0 >> 26; g0 &= 0x3ffffff;
    std::uint32_t g1 = h1 + c; c = g1 >> 26; g1 &= 0x3ffffff;
    std::uint32_t g2 = h2 + c; c = g2 >> 26; g2 &= 0x3ffffff;
    std::uint32_t g3 = h3 + c; c = g3 >> 26; g3 &= 0x3ffffff;
    std::uint32_t g4 = h4 + c - (1u << 26);
    // A borrow sets g4's top bit, which makes the mask 0 and keeps h; otherwise g is taken.
    std::uint32_t mask = (g4 >> 31) - 1;  // all ones when g4 did not borrow
    h0 = (h0 & ~mask) | (g0 & mask);
    h1 = (h1 & ~mask) | (g1 & mask);
    h2 = (h2 & ~mask) | (g2 & mask);
    h3 = (h3 & ~mask) | (g3 & mask);
    h4 = (h4 & ~mask) | (g4 & mask);
    // To 4 x 32 bits, plus the pad, mod 2^128.
    std::uint32_t w0 = h0 | (h1 << 26);
    std::uint32_t w1 = (h1 >> 6) | (h2 << 20);
    std::uint32_t w2 = (h2 >> 12) | (h3 << 14);
    std::uint32_t w3 = (h3 >> 18) | (h4 << 8);
    // Each f>>32 carries into the next word; the carry out of the last word is dropped.
    std::uint64_t f = static_cast<std::uint64_t>(w0) + m_pad[0];
    Store32(tag, static_cast<std::uint32_t>(f));
    f = static_cast<std::uint64_t>(w1) + m_pad[1] + (f >> 32);
    Store32(tag + 4, static_cast<std::uint32_t>(f));
    f = static_cast<std::uint64_t>(w2) + m_pad[2] + (f >> 32);
    Store32(tag + 8, static_cast<std::uint32_t>(f));
    f = static_cast<std::uint64_t>(w3) + m_pad[3] + (f >> 32);
    Store32(tag + 12, static_cast<std::uint32_t>(f));
  }

 private:
  void Block(const std::uint8_t* m, std::uint32_t hibit) {
    const std::uint64_t r0 = m_r[0], r1 = m_r[1], r2 = m_r[2], r3 = m_r[3], r4 = m_r[4];
    // Partial products that land at 2^130 or above are folded back into the low limbs by
    // multiplying r by 5; the clamping keeps every sum of five products within 64 bits.
    const std::uint64_t s1 = r1 * 5, s2 = r2 * 5, s3 = r3 * 5, s4 = r4 * 5;
    std::uint64_t h0 = m_h[0] + (Load32(m + 0) & 0x3ffffff);
    std::uint64_t h1 = m_h[1] + ((Load32(m + 3) >> 2) & 0x3ffffff);
    std::uint64_t h2 = m_h[2] + ((Load32(m + 6) >> 4) & 0x3ffffff);
    std::uint64_t h3 = m_h[3] + ((Load32(m + 9) >> 6) & 0x3ffffff);
    std::uint64_t h4 = m_h[4] + ((Load32(m + 12) >> 8) | hibit);
    std::uint64_t d0 = h0 * r0 + h1 * s4 + h2 * s3 + h3 * s2 + h4 * s1;
    std::uint64_t d1 = h0 * r1 + h1 * r0 + h2 * s4 + h3 * s3 + h4 * s2;
    std::uint64_t d2 = h0 * r2 + h1 * r1 + h2 * r0 + h3 * s4 + h4 * s3;
    std::uint64_t d3 = h0 * r3 + h1 * r2 + h2 * r1 + h3 * r0 + h4 * s4;
    std::uint64_t d4 = h0 * r4 + h1 * r3 + h2 * r2 + h3 * r1 + h4 * r0;
    // After the carry chain, the carry out of d4 goes into h0 times 5, and one more carry into h1
    // keeps h0 at 26 bits; h1 may stay a bit over 26 bits until Finish reduces it.
    std::uint64_t c = d0 >> 26; m_h[0] = static_cast<std::uint32_t>(d0) & 0x3ffffff;
    d1 += c; c = d1 >> 26; m_h[1] = static_cast<std::uint32_t>(d1) & 0x3ffffff;
    d2 += c; c = d2 >> 26; m_h[2] = static_cast<std::uint32_t>(d2) & 0x3ffffff;
    d3 += c; c = d3 >> 26; m_h[3] = static_cast<std::uint32_t>(d3) & 0x3ffffff;
    d4 += c; c = d4 >> 26; m_h[4] = static_cast<std::uint32_t>(d4) & 0x3ffffff;
    m_h[0] += static_cast<std::uint32_t>(c * 5);
    m_h[1] += m_h[0] >> 26;
    m_h[0] &= 0x3ffffff;
  }

  // m_r holds clamped r, m_h the accumulator, starting at zero, and m_pad the last 16 key bytes.
  std::uint32_t m_r[5];
  std::uint32_t m_h[5] = {0, 0, 0, 0, 0};
  std::uint32_t m_pad[4];
};

// The tag covers the additional data, then the cipher text, then both lengths, each padded to 16
// bytes.
void ComputeTag(const std::uint8_t* key, const std::uint8_t* nonce, const void* ad, std::size_t ad_size,
                const std::uint8_t* cipher, std::size_t size, std::uint8_t tag[kAeadTagSize]) {
  std::uint8_t block0[64];
  // Poly1305 reads only the first 32 bytes of block 0 as its one-time key.
  ChaChaBlock(key, nonce, 0, block0);
  Poly1305 mac(block0);
  mac.UpdatePadded(static_cast<const std::uint8_t*>(ad), ad_size);
  mac.UpdatePadded(cipher, size);
  // Two 64-bit little-endian lengths: ad_size 5 and size 20 give lengths[0] = 5 and lengths[8] =
  // 20, with all other bytes 0.
  std::uint8_t lengths[16];
  std::uint64_t a = ad_size, c = size;
  for (int i = 0; i < 8; ++i) {
    lengths[i] = static_cast<std::uint8_t>(a >> (8 * i));
    lengths[8 + i] = static_cast<std::uint8_t>(c >> (8 * i));
  }
  mac.UpdatePadded(lengths, 16);
  mac.Finish(tag);
  // Clears the one-time key from the stack before returning.
  std::memset(block0, 0, sizeof block0);
}

}  // namespace

void AeadSeal(const std::uint8_t key[kAeadKeySize], const std::uint8_t nonce[kAeadNonceSize],
              const void* ad, std::size_t ad_size, void* data, std::size_t size,
              std::uint8_t tag[kAeadTagSize]) {
  auto* p = static_cast<std::uint8_t*>(data);
  // The data is encrypted first, because the tag is computed over the cipher text, not the plain
  // text.
  ChaChaXor(key, nonce, p, size);
  ComputeTag(key, nonce, ad, ad_size, p, size, tag);
}

bool AeadOpen(const std::uint8_t key[kAeadKeySize], const std::uint8_t nonce[kAeadNonceSize],
              const void* ad, std::size_t ad_size, void* data, std::size_t size,
              const std::uint8_t tag[kAeadTagSize]) {
  auto* p = static_cast<std::uint8_t*>(data);
  std::uint8_t computed[kAeadTagSize];
  // The tag is checked against the cipher text before anything is decrypted.
  ComputeTag(key, nonce, ad, ad_size, p, size, computed);
  // Compared in constant time.
  std::uint8_t differ = 0;
  // ORing the XOR of every byte pair runs over all 16 bytes whatever differs; the result is
  // nonzero if any byte does.
  for (std::size_t i = 0; i < kAeadTagSize; ++i) differ |= static_cast<std::uint8_t>(computed[i] ^ tag[i]);
  // A failed check returns with `data` still holding the cipher text.
  if (differ != 0) return false;
  // XORing with the same key stream again turns the cipher text back into plain text in place.
  ChaChaXor(key, nonce, p, size);
  return true;
}

}  // namespace vx::platform
