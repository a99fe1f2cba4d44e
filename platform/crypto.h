// The two cryptographic primitives of the settings cipher: MD5 hashing and
// the RC4 stream cipher. Windows offers them through its cryptography
// service; here they come from nettle. Neither keeps state between calls.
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

}  // namespace vx::platform

#endif
