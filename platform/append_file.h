// A file that whole records are appended to, by several threads and
// processes at once (the log files): created private to the user, never
// reached through a symbolic link, and never left holding part of a record.
//
// Behaviour callers rely on:
// - Open never blocks and refuses anything but a regular file (a fifo, a
//   device) and a name whose last part is a symbolic link; new files get mode
//   0600 whatever the umask leaves;
// - Append lands at the end of the file even when other handles and
//   processes append too, and a record is in the file whole or not at all:
//   a short write is completed, and when the file cannot take the rest (disk
//   full, file size limit) it is cut back to where the record began;
// - IsStillAt answers with one lstat whether the name still leads to the
//   open file, so that a writer can notice a deletion, a move or a
//   replacement before every record.
#ifndef VXBASE_PLATFORM_APPEND_FILE_H
#define VXBASE_PLATFORM_APPEND_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace vx::platform {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Closes any file held, then opens `path` for appending, creating it when
  // absent; `truncate` empties an existing file.
  Status Open(const std::string& path, bool truncate);
  bool IsOpen() const { return m_fd >= 0; }
  void Close();

  // Whether `path` names the open file: false when the name is gone, is a
  // symbolic link or leads to another file.
  bool IsStillAt(const std::string& path) const;

  // Appends all `size` bytes or none of them (see above). The cut-back
  // assumes that nobody else appended in between: callers keep the other
  // writers of the file out while a record is appended (the log's lock and
  // its named mutex do).
  Status Append(const void* data, std::size_t size);

 private:
  int m_fd = -1;
  std::uint64_t m_device = 0;
  std::uint64_t m_inode = 0;
};

// Deletes `path` when it is a regular file of 0 bytes (never what a link
// leads to, nor a fifo or a device planted under the name).
void DeleteIfEmptyFile(const std::string& path);

}  // namespace vx::platform

#endif
