// MD5 and RC4 over nettle.
#include "platform/crypto.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>

namespace vx::platform {

void Md5(const void* data, std::size_t size, std::uint8_t digest[kMd5DigestSize]) {
  md5_ctx ctx;
  md5_init(&ctx);
  if (size > 0) md5_update(&ctx, size, static_cast<const std::uint8_t*>(data));
  md5_digest(&ctx, kMd5DigestSize, digest);
}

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

}  // namespace vx::platform
