// The cryptographic primitives of the settings: MD5 hashing and the RC4
// stream cipher (which Windows offers through its cryptography service), and
// the ChaCha20-Poly1305 authenticated cipher (RFC 8439) of encrypted values.
// They come from nettle; none keeps state between calls.
#ifndef VXBASE_PLATFORM_CRYPTO_H
#define VXBASE_PLATFORM_CRYPTO_H

#include <cstddef>
#include <cstdint>

namespace vx::platform {

constexpr std::size_t kMd5DigestSize = 16;

// The MD5 hash of `size` bytes at `data` (RFC 1321).
void Md5(const void* data, std::size_t size, std::uint8_t digest[kMd5DigestSize]);

// Encrypts (or, the same thing, decrypts) `size` bytes in place with RC4
// keyed with `key_size` bytes (1 to 256), starting the key stream afresh:
// one call is one message, as a Windows cipher call with its final flag set.
// Returns false, leaving `data` untouched, for a key size out of range.
bool Rc4Transform(const std::uint8_t* key, std::size_t key_size, void* data, std::size_t size);

constexpr std::size_t kAeadKeySize = 32;
constexpr std::size_t kAeadNonceSize = 12;
constexpr std::size_t kAeadTagSize = 16;

// Encrypts `size` bytes in place with ChaCha20-Poly1305 under `key` and
// `nonce` (never use one nonce twice with one key), authenticating them and
// the `ad_size` bytes of `ad`; writes the tag.
void AeadSeal(const std::uint8_t key[kAeadKeySize], const std::uint8_t nonce[kAeadNonceSize],
              const void* ad, std::size_t ad_size, void* data, std::size_t size,
              std::uint8_t tag[kAeadTagSize]);
// The reverse: true and `data` decrypted in place when `tag` matches;
// false, with `data` untouched, when anything (key, nonce, data, `ad`, tag)
// differs from what was sealed.
bool AeadOpen(const std::uint8_t key[kAeadKeySize], const std::uint8_t nonce[kAeadNonceSize],
              const void* ad, std::size_t ad_size, void* data, std::size_t size,
              const std::uint8_t tag[kAeadTagSize]);

}  // namespace vx::platform

#endif
