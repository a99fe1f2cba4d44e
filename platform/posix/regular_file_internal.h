// The check every opener of the library's own files makes after open():
// the descriptor must lead to a regular file (never a fifo, a device or a
// folder planted under the name).
#ifndef VXBASE_PLATFORM_POSIX_REGULAR_FILE_INTERNAL_H_
#define VXBASE_PLATFORM_POSIX_REGULAR_FILE_INTERNAL_H_

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/status.h"

namespace vx::platform::detail {

// Fills `st` for the open `fd`. When fstat fails or the file is not a
// regular one, closes `fd` and answers the failure ("open", EINVAL for a
// file of another kind).
inline Status KeepIfRegular(int fd, struct stat* st) {
  if (::fstat(fd, st) != 0) {
    Status s = Status::FromErrno("fstat");
    ::close(fd);
    return s;
  }
  if (!S_ISREG(st->st_mode)) {
    ::close(fd);
    return Status::Error("open", EINVAL);
  }
  return Status::Ok();
}

}  // namespace vx::platform::detail

#endif  // VXBASE_PLATFORM_POSIX_REGULAR_FILE_INTERNAL_H_
