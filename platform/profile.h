// Private profile (INI) files: read and write single values, whole sections
// and checksummed structures, with the results and reading rules of the
// Windows private-profile functions (see profile_text.h for the rules).
//
// What callers rely on:
//  - Write-through: a write is in the file when the call returns, and every
//    read sees what any thread or process wrote before it started.
//  - Writers in several threads and processes of one user never lose each
//    other's changes and never leave a torn file: each read-modify-write
//    holds a cross-process lock (a lock file in the user's runtime folder,
//    platform/runtime_folder.h, so a folder the user cannot write needs
//    none), and the file is replaced atomically, so a writer killed at any
//    moment leaves either the old or the new file.
//  - The file stays the file it was: a read-only file (no write permission
//    for the writer; for root, no write bit at all) is never written; a
//    replacement keeps the owner, group and mode of the file it replaces; a
//    symbolic link is written through (the target is replaced, the link
//    stays) and a file with several hard links stays one file.
//  - Where an atomic replacement cannot keep that promise (no temporary file
//    can be made in the file's folder, the owner cannot be kept, the file
//    has other hard links), the file is rewritten in place under the lock.
//    That case gives up only the atomicity: a writer killed during such a
//    rewrite (or a full disk) can leave a torn file.
//  - Only regular files are read or written; opening never blocks, so a fifo
//    or device in the file's place fails the call instead of hanging it.
//  - A rewrite keeps every line it does not change; new lines end in CR LF.
//  - No value, key or section name can inject a line or a section.
// All functions are safe to call from any thread.
#ifndef VXBASE_PLATFORM_PROFILE_H
#define VXBASE_PLATFORM_PROFILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/status.h"
// On Windows WriteProfileString is a macro of the system headers; declaring
// it after them keeps every includer's spelling the same.
#include "platform/win_types.h"

namespace vx::platform {

// Reads `key` of `section` into `buffer` of `size` characters: the value, or
// `default_value` (may be null: empty) when the key is absent, cut to size-1
// characters and NUL-terminated. Returns the number of characters copied
// (without the NUL). A present but empty value reads as empty, not as the
// default. With `size` 0 nothing is written and 0 is returned. A file that
// cannot be read counts as empty.
std::size_t ReadProfileString(const std::string& file, const char* section, const char* key,
                              const char* default_value, char* buffer, std::size_t size);

// The same, as a string: true and `*value` set when the key is present.
bool ReadProfileValue(const std::string& file, const char* section, const char* key,
                      std::string* value);

// Writes key=value into `section`, creating the file and the section as
// needed. A value is written up to its first CR or LF. A null value deletes
// the key, a null key the section. Fails with EINVAL, writing nothing, for a
// section name holding '[', ']', CR or LF, or a key that is empty, starts
// with ';' or holds '=', '[', ']', CR or LF. Fails, writing nothing, when the
// file exists but cannot be read, or is (or would become) larger than 32 MiB,
// which this layer does not read.
Status WriteProfileString(const std::string& file, const char* section, const char* key,
                          const char* value);

// Removes every line of `key` in `section` (absent is success).
Status DeleteProfileKey(const std::string& file, const char* section, const char* key);

// Removes `section` with all its lines (absent is success).
Status DeleteProfileSection(const std::string& file, const char* section);

// Reads the whole section into `buffer`: one NUL-terminated "key=value" (or
// key-less) line per line in file order, then one more NUL. Returns the
// number of characters before the final NUL; 0 for a missing or empty
// section. When the lines do not fit, or exactly fill the buffer, the buffer
// holds as many whole lines as fit, double-NUL-terminated, and the result is
// size-2.
std::size_t ReadProfileSection(const std::string& file, const char* section, char* buffer,
                               std::size_t size);

// The same, as a vector: false when the section does not exist.
bool ReadProfileSectionLines(const std::string& file, const char* section,
                             std::vector<std::string>* lines);

// Reads a checksummed structure of exactly `size` bytes. False, leaving
// `data` untouched, when the key is absent or its text has another length,
// a non-hex digit or a wrong checksum.
bool ReadProfileStruct(const std::string& file, const char* section, const char* key, void* data,
                       std::size_t size);

// Writes `size` bytes as a checksummed structure (see EncodeProfileStruct).
Status WriteProfileStruct(const std::string& file, const char* section, const char* key,
                          const void* data, std::size_t size);

// Deletes the file under the same lock as writes (absent is success): the
// target of a symbolic link (the link stays); a file with other hard links
// is emptied instead. A read-only file is left alone (EACCES).
Status DeleteProfileFile(const std::string& file);

// How far a rewrite goes before it returns. Either way a process killed at
// any moment leaves the old or the new file.
enum class ProfileDurability {
  // Write a temporary file and rename it over the old one. On ext4 (the
  // default auto_da_alloc) the data of a file renamed over another is written
  // before the rename is committed, so a system crash leaves the old or the
  // new file too; other file systems may leave an empty file.
  kReplace,
  // Also flush the temporary file to the disk before the rename and the
  // folder after it: safe on every file system, at several times the cost.
  kSyncAndReplace,
};
// Process-wide; kReplace unless changed.
void SetProfileDurability(ProfileDurability durability);

// Gathers the calling thread's reads and writes of one file into a single
// read-modify-write, for work that reads and writes many values at once
// (the settings start-up). For as long as the object lives its thread holds
// the file's cross-process lock; its profile calls on that file (the
// functions above, DeleteProfileFile included) work on the text in memory;
// Commit (or the destructor) writes the result with one atomic replace, or
// nothing when nothing changed. A process killed before the commit leaves
// the file as it was before the batch. Other threads and processes that
// write the file wait until the commit; readers see the file as it was.
// Keep a batch short: never wait for the user inside one.
//
// A batch that cannot take the lock or read the file is inactive: calls then
// go to the file one by one. A batch opened while the thread has one open
// is inactive too, and calls go to the outer batch (for its file).
class ProfileBatch {
 public:
  enum class Start {
    kCurrentFile,  // the file as it is
    kEmptyFile,    // as if the file had been deleted; it is replaced at the commit
  };
  explicit ProfileBatch(const std::string& file, Start start = Start::kCurrentFile);
  // Commits.
  ~ProfileBatch();
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;

  bool active() const;
  // Writes what changed and ends the batch (later calls go to the file).
  // On a failure the file keeps its earlier content.
  Status Commit();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// The companion files: the lock file, "vxbase-ini-<hash of the file's real
// path>.lock" in the user's runtime folder ("" when there is none), taken
// for every read-modify-write, which also holds the change counter that
// keeps readers' caches honest; and "<file>.<pid>.tmp" beside the file
// (beside the target of a link), the next version of the file while this
// process writes it.
std::string ProfileLockPath(const std::string& file);
std::string ProfileTempPath(const std::string& file);

}  // namespace vx::platform

#endif
