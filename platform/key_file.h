// Secrets of the user's own: random bytes from the system, and a small key
// file that only its user can read. Windows keeps such a key in the user's
// key container; here it is a file of mode 0600.
#ifndef VXBASE_PLATFORM_KEY_FILE_H
#define VXBASE_PLATFORM_KEY_FILE_H

#include <cstddef>
#include <string>

#include "platform/status.h"

namespace vx::platform {

// Fills `size` bytes with random bytes fit for keys and nonces.
Status RandomBytes(void* data, std::size_t size);

enum class KeyFileCreation { kOpenExisting, kCreateIfMissing };

// Reads the key file `path` into `key`. The file must hold exactly `size`
// bytes and be a regular file (never followed through a symbolic link, never
// a fifo) owned by the user and closed to everybody else; otherwise the call
// fails (ENOENT when absent, ELOOP for a link, EINVAL for another kind of
// file or size, EACCES for another owner or open permissions), with `key`
// untouched. With kCreateIfMissing an absent file is first made with `size`
// random bytes and mode 0600 (by root: owned by the owner of its folder);
// processes that create it at once all end with the same key.
Status ReadKeyFile(const std::string& path, void* key, std::size_t size, KeyFileCreation creation);

}  // namespace vx::platform

#endif
