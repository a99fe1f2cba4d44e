// MD5, RC4 and ChaCha20-Poly1305 over nettle.
#include "platform/crypto.h"

#include <nettle/arcfour.h>
#include <nettle/chacha-poly1305.h>
#include <nettle/md5.h>
#include <nettle/memops.h>

#include <algorithm>
#include <vector>

namespace vx::platform {

// A zero size skips the update, so data may be null for the digest of empty input.
void Md5(const void* data, std::size_t size, std::uint8_t digest[kMd5DigestSize]) {
  md5_ctx ctx;
  md5_init(&ctx);
  if (size > 0) md5_update(&ctx, size, static_cast<const std::uint8_t*>(data));
  md5_digest(&ctx, kMd5DigestSize, digest);
}

// False for a key length nettle's arcfour rejects; otherwise the data is transformed in place, and
// since RC4 is symmetric the same call both encrypts and decrypts.
bool Rc4Transform(const std::uint8_t* key, std::size_t key_size, void* data, std::size_t size) {
  if (key_size < ARCFOUR_MIN_KEY_SIZE || key_size > ARCFOUR_MAX_KEY_SIZE) return false;
  arcfour_ctx ctx;
  arcfour_set_key(&ctx, key_size, key);
  if (size > 0) {
    auto* p = static_cast<std::uint8_t*>(data);
    arcfour_crypt(&ctx, size, p, p);
  }
  return true;
}

namespace {
// Key, nonce, then associated data: nettle needs this order, and the associated data must go in
// before any message bytes.
void StartAead(chacha_poly1305_ctx* ctx, const std::uint8_t* key, const std::uint8_t* nonce,
               const void* ad, std::size_t ad_size) {
  static_assert(CHACHA_POLY1305_KEY_SIZE == kAeadKeySize);
  static_assert(CHACHA_POLY1305_NONCE_SIZE == kAeadNonceSize);
  static_assert(CHACHA_POLY1305_DIGEST_SIZE == kAeadTagSize);
  chacha_poly1305_set_key(ctx, key);
  chacha_poly1305_set_nonce(ctx, nonce);
  if (ad_size > 0) chacha_poly1305_update(ctx, ad_size, static_cast<const std::uint8_t*>(ad));
}
}  // namespace

void AeadSeal(const std::uint8_t key[kAeadKeySize], const std::uint8_t nonce[kAeadNonceSize],
              const void* ad, std::size_t ad_size, void* data, std::size_t size,
              std::uint8_t tag[kAeadTagSize]) {
  chacha_poly1305_ctx ctx;
  StartAead(&ctx, key, nonce, ad, ad_size);
  auto* p = static_cast<std::uint8_t*>(data);
  // Encrypts in place; the tag then covers both the associated data and the ciphertext.
  if (size > 0) chacha_poly1305_encrypt(&ctx, size, p, p);
  chacha_poly1305_digest(&ctx, kAeadTagSize, tag);
}

bool AeadOpen(const std::uint8_t key[kAeadKeySize], const std::uint8_t nonce[kAeadNonceSize],
              const void* ad, std::size_t ad_size, void* data, std::size_t size,
              const std::uint8_t tag[kAeadTagSize]) {
  chacha_poly1305_ctx ctx;
  StartAead(&ctx, key, nonce, ad, ad_size);
  // Decrypts into a separate buffer so the caller's data stays as it was unless the tag matches.
  std::vector<std::uint8_t> plain(size);
  auto* p = static_cast<std::uint8_t*>(data);
  if (size > 0) chacha_poly1305_decrypt(&ctx, size, plain.data(), p);
  std::uint8_t computed[kAeadTagSize];
  chacha_poly1305_digest(&ctx, kAeadTagSize, computed);
  // Constant-time comparison; on a mismatch false is returned and data is left unchanged.
  if (!nettle_memeql_sec(computed, tag, kAeadTagSize)) return false;
  std::copy(plain.begin(), plain.end(), p);
  return true;
}

}  // namespace vx::platform
