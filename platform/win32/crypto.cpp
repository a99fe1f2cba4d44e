// MD5 and RC4 through the Windows cryptography service (CryptoAPI). A
// verification-only context of the enhanced provider gives the hash; the RC4
// key is imported as a plain-text key blob of exactly the caller's bytes
// (the provider's key derivation is not involved), and each call encrypts
// with Final set, which restarts the key stream as the header promises. The
// providers take RC4 keys of 48 to 128 bits as they are; other sizes are
// run here, by the cipher's textbook definition, so every key size of the
// interface gives the same stream.
#include "platform/crypto.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>
#include <utility>
#include <vector>

namespace vx::platform {
namespace {

class Provider {
 public:
  Provider() {
    if (!::CryptAcquireContextA(&m_handle, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
      m_handle = 0;
  }
  ~Provider() {
    if (m_handle) ::CryptReleaseContext(m_handle, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  HCRYPTPROV get() const { return m_handle; }

 private:
  HCRYPTPROV m_handle = 0;
};

void Rc4Direct(const std::uint8_t* key, std::size_t key_size, BYTE* data, std::size_t size) {
  BYTE state[256];
  for (int i = 0; i < 256; ++i) state[i] = static_cast<BYTE>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + state[i] + key[i % key_size]) & 0xFF;
    std::swap(state[i], state[j]);
  }
  for (std::size_t n = 0, i = 0, j = 0; n < size; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + state[i]) & 0xFF;
    std::swap(state[i], state[j]);
    data[n] ^= state[(state[i] + state[j]) & 0xFF];
  }
}

}  // namespace

void Md5(const void* data, std::size_t size, std::uint8_t digest[kMd5DigestSize]) {
  std::memset(digest, 0, kMd5DigestSize);
  Provider provider;
  HCRYPTHASH hash = 0;
  if (!provider.get() || !::CryptCreateHash(provider.get(), CALG_MD5, 0, 0, &hash)) return;
  const auto* p = static_cast<const BYTE*>(data);
  bool ok = true;
  while (ok && size > 0) {
    DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    ok = ::CryptHashData(hash, p, chunk, 0) != FALSE;
    p += chunk;
    size -= chunk;
  }
  DWORD len = kMd5DigestSize;
  if (ok) ::CryptGetHashParam(hash, HP_HASHVAL, digest, &len, 0);
  ::CryptDestroyHash(hash);
}

bool Rc4Transform(const std::uint8_t* key, std::size_t key_size, void* data, std::size_t size) {
  if (key_size < 1 || key_size > 256) return false;
  // The enhanced provider takes RC4 keys of 40 to 128 bits only, and salts a
  // 40-bit key with 11 zero bytes (Wine does so even with CRYPT_NO_SALT):
  // those sizes are run here too.
  if (key_size <= 5 || key_size > 16) {
    Rc4Direct(key, key_size, static_cast<BYTE*>(data), size);
    return true;
  }
  Provider provider;
  if (!provider.get()) return false;
  // PLAINTEXTKEYBLOB: header, key length, key bytes.
  std::vector<BYTE> blob(sizeof(BLOBHEADER) + sizeof(DWORD) + key_size);
  auto* header = reinterpret_cast<BLOBHEADER*>(blob.data());
  header->bType = PLAINTEXTKEYBLOB;
  header->bVersion = CUR_BLOB_VERSION;
  header->reserved = 0;
  header->aiKeyAlg = CALG_RC4;
  DWORD len = static_cast<DWORD>(key_size);
  std::memcpy(blob.data() + sizeof(BLOBHEADER), &len, sizeof len);
  std::memcpy(blob.data() + sizeof(BLOBHEADER) + sizeof(DWORD), key, key_size);
  HCRYPTKEY k = 0;
  if (!::CryptImportKey(provider.get(), blob.data(), static_cast<DWORD>(blob.size()), 0, 0, &k)) return false;
  // Encrypt into a copy, so a failure leaves `data` untouched.
  std::vector<BYTE> work(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < size) {
    DWORD chunk = size - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size - done);
    DWORD n = chunk;
    ok = ::CryptEncrypt(k, 0, done + chunk == size, 0, work.data() + done, &n, chunk) != FALSE;
    done += chunk;
  }
  ::CryptDestroyKey(k);
  if (!ok) return false;
  if (size > 0) std::memcpy(data, work.data(), size);
  return true;
}

}  // namespace vx::platform
