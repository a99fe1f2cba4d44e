// Files: an owned descriptor with explicit open modes, and the few whole-file
// operations the library needs. Every call retries on EINTR and returns a
// Status; nothing here throws or logs.
#ifndef VXBASE_PLATFORM_FILE_H
#define VXBASE_PLATFORM_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace vx::platform {

enum class FileAccess { kRead, kWrite, kReadWrite };
enum class FileCreation {
  kOpenExisting,   // fail when absent
  kOpenAlways,     // create when absent, keep content
  kCreateAlways,   // create or truncate
  kCreateNew,      // fail when present
};

// One open file. Movable, not copyable: exactly one object owns a descriptor
// and closes it in its destructor.
class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Closes any file this object holds, then opens `path`. With `append`,
  // every write goes to the end of the file, even when other handles or
  // processes write to it too, and on a local file system one Write lands
  // whole, never interleaved with another's (a network file system may not
  // keep that). New files get mode 0644 (less the umask)
  // unless `private_mode` asks for 0600.
  Status Open(const std::string& path, FileAccess access, FileCreation creation,
              bool append = false, bool private_mode = false);
  // Opens an existing regular file for reading. Never blocks in open, as
  // opening a fifo or a device would, and refuses (EINVAL) anything but a
  // regular file; with LinkPolicy::kNoFollow a symbolic link at `path` is
  // refused too (ELOOP).
  enum class LinkPolicy { kFollow, kNoFollow };
  Status OpenRegularForReading(const std::string& path, LinkPolicy links = LinkPolicy::kFollow);
  bool IsOpen() const { return m_fd >= 0; }
  Status Close();

  // Reads up to `size` bytes; *done is 0 at the end of the file.
  Status Read(void* buffer, std::size_t size, std::size_t* done);
  // Writes all `size` bytes (looping over short writes).
  Status Write(const void* buffer, std::size_t size);
  Status Seek(std::int64_t offset, int whence /* SEEK_SET, SEEK_CUR, SEEK_END */,
              std::int64_t* position = nullptr);
  Status Size(std::int64_t* size) const;
  Status Truncate(std::int64_t size);
  // Flushes written data to the disk.
  Status Sync();
  // Whether this open file is still the one named `path`: false when the
  // name is gone or now names another file (the file was deleted, moved away
  // or replaced). Costs a stat and an fstat.
  bool IsAt(const std::string& path) const;
  int fd() const { return m_fd; }

 private:
  int m_fd = -1;
};

// The same operations on a bare descriptor, for callers that must keep the
// descriptor itself in a structure of fixed layout. The caller owns the
// descriptor and closes it with CloseDescriptor.
Status OpenDescriptor(const std::string& path, FileAccess access, FileCreation creation,
                      bool append, bool private_mode, int* fd);
Status CloseDescriptor(int fd);
// Reads until `size` bytes have arrived or the file ends; *done counts them.
Status ReadDescriptorFully(int fd, void* buffer, std::size_t size, std::size_t* done);
// Writes all `size` bytes (looping over short writes).
Status WriteDescriptor(int fd, const void* buffer, std::size_t size);

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
Status DeletePath(const std::string& path);
// The size of the file named `path`.
Status PathSize(const std::string& path, std::int64_t* size);
// Atomically replaces `to` with `from` (both on one file system).
Status RenamePath(const std::string& from, const std::string& to);
Status CreateDirectories(const std::string& path);
// Reads a whole regular file into `content` (see File::OpenRegularForReading:
// a fifo or device fails at once).
Status ReadWholeFile(const std::string& path, std::string* content,
                     File::LinkPolicy links = File::LinkPolicy::kFollow);

enum class ReplaceMode {
  kReplace,    // whatever `path` named is replaced
  kCreateNew,  // fails with EEXIST, writing nothing, when `path` names anything
};
// Writes `content` to a new file in the folder of `path` and then gives it
// the name `path` in one step, so that a reader sees the whole old file or
// the whole new one, never a part, and a writer killed on the way leaves
// the old file. `path` itself is replaced, never followed: a symbolic link
// there is replaced by the file and its target left alone. The new file has
// mode 0644 less the umask. Fails (EISDIR) when `path` is a folder.
Status ReplaceFileContents(const std::string& path, const std::string& content,
                           ReplaceMode mode = ReplaceMode::kReplace);

enum class PathKind { kFile, kDirectory, kOther };
// What `path` names, symbolic links followed; fails (ENOENT when absent)
// when there is nothing there or it cannot be examined.
Status GetPathKind(const std::string& path, PathKind* kind);
// Whether this process may write to the file or folder `path` (access(2)'s
// W_OK; on Windows a file's read-only attribute).
Status CheckWriteAccess(const std::string& path);
// A new empty folder, private to the user, named `prefix` plus a unique
// suffix in the system's folder for temporary files ($TMPDIR when it is an
// absolute path, else /tmp; GetTempPath on Windows).
Status CreateTemporaryFolder(const std::string& prefix, std::string* path);
// Removes the empty folder `path`.
Status RemoveFolder(const std::string& path);
// True when the process's standard error goes to a terminal.
bool StandardErrorIsTerminal();

}  // namespace vx::platform

#endif
