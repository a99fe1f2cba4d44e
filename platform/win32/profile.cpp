// Private profile files on Windows, with the same promises as the POSIX
// layer: GetPrivateProfileString and friends write through the system's
// profile cache without a cross-process lock, so a read-modify-write of two
// processes can lose a change, and a writer that dies mid-write can leave a
// torn file. This layer keeps the file itself, as on POSIX.
//
// Every read-modify-write holds LockFileEx on a companion lock file (in the
// user's runtime folder, named after the file's full path; see
// ProfileLockPath) for its whole length, plus a per-path mutex (a file lock
// belongs to a handle, not a thread). The locked byte lies far beyond the
// lock file's content, because Windows file locks are mandatory: the change
// counter at the start of the file stays readable by everyone. The new text
// goes to "<file>.<pid>.tmp", which MoveFileEx with MOVEFILE_WRITE_THROUGH puts
// over the file, so a writer killed at any moment leaves either the old or
// the new file. Readers open the file with every share mode, so they never
// stand in a writer's way.
//
// Reads are served from a per-process cache of the parsed file, used only
// while the counter in the lock file, the lock file's identity and the
// file's identity (volume, file index, size, write time) are unchanged.
#include "platform/profile.h"

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/profile_text.h"
#include "platform/runtime_folder.h"
#include "platform/win32/win_error_internal.h"

namespace vx::platform {
namespace {

// Files larger than this are not settings files: they read as empty and are
// never rewritten (which would lose what could not be read).
constexpr std::size_t kMaxFileSize = 32u << 20;

// The locked byte of the lock file (see the file comment).
constexpr DWORD kLockOffsetHigh = 0x40000000u;

enum LockMode { LOCK_SH, LOCK_EX };

std::atomic<ProfileDurability> g_durability{ProfileDurability::kReplace};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct FileId {
  bool exists = false;
  DWORD volume = 0;
  DWORD index_high = 0, index_low = 0;
  std::uint64_t size = 0;
  FILETIME written{};

  static FileId From(const BY_HANDLE_FILE_INFORMATION& info) {
    FileId id;
    id.exists = true;
    id.volume = info.dwVolumeSerialNumber;
    id.index_high = info.nFileIndexHigh;
    id.index_low = info.nFileIndexLow;
    id.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id.written = info.ftLastWriteTime;
    return id;
  }
  bool SameFile(const FileId& o) const {
    return exists && o.exists && volume == o.volume && index_high == o.index_high && index_low == o.index_low;
  }
  bool operator==(const FileId& o) const {
    if (exists != o.exists) return false;
    if (!exists) return true;
    return SameFile(o) && size == o.size && written.dwLowDateTime == o.written.dwLowDateTime &&
           written.dwHighDateTime == o.written.dwHighDateTime;
  }
};

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

Status StatId(const std::string& path, FileId* id) {
  *id = FileId();
  HANDLE h = ::CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Missing(::GetLastError()) ? Status::Ok() : detail::LastError("CreateFile");
  BY_HANDLE_FILE_INFORMATION info;
  Status s = ::GetFileInformationByHandle(h, &info) ? Status::Ok() : detail::LastError("GetFileInformationByHandle");
  if (s) *id = FileId::From(info);
  ::CloseHandle(h);
  return s;
}

// Deletes `path`; absent is success.
Status DeleteIfPresent(const std::string& path) {
  if (::DeleteFileA(path.c_str()) || Missing(::GetLastError())) return Status::Ok();
  return detail::LastError("DeleteFile");
}

// Reads the whole file; a missing file is empty text.
Status ReadText(const std::string& path, std::string* text, FileId* id) {
  text->clear();
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *id = FileId();
    return Missing(::GetLastError()) ? Status::Ok() : detail::LastError("CreateFile");
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    Status s = detail::LastError("GetFileInformationByHandle");
    ::CloseHandle(h);
    return s;
  }
  *id = FileId::From(info);
  // Only a file on a disk: a pipe or a device (a "\\.\pipe\" name, CON)
  // could block the read for ever.
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    *id = FileId();
    return Status::Error("ReadFile", EINVAL);
  }
  if (id->size > kMaxFileSize) {
    ::CloseHandle(h);
    return Status::Error("ReadFile", EFBIG);
  }
  text->resize(static_cast<std::size_t>(id->size));
  std::size_t done = 0;
  for (;;) {
    if (done == text->size()) {
      if (text->size() >= kMaxFileSize + 1) break;
      text->resize(std::min(text->size() + 4096, kMaxFileSize + 1));  // the file grew
    }
    DWORD n = 0;
    if (!::ReadFile(h, &(*text)[done], static_cast<DWORD>(text->size() - done), &n, nullptr)) {
      Status s = detail::LastError("ReadFile");
      ::CloseHandle(h);
      return s;
    }
    if (n == 0) break;
    done += n;
  }
  ::CloseHandle(h);
  if (done > kMaxFileSize) return Status::Error("ReadFile", EFBIG);
  text->resize(done);
  return Status::Ok();
}

bool DiskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

// Overwrites the existing file `path` with `text`. Not atomic: a writer
// killed on the way can leave a mix of old and new text. The room for a
// longer text is taken before the first byte is written, so a full disk
// fails the write with the file as it was.
Status WriteInPlace(const std::string& path, const std::string& text) {
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return detail::LastError("CreateFile");
  Status s;
  LARGE_INTEGER size, end;
  end.QuadPart = static_cast<LONGLONG>(text.size());
  if (!::GetFileSizeEx(h, &size)) s = detail::LastError("GetFileSizeEx");
  if (s && end.QuadPart > size.QuadPart &&
      (!::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)))
    s = detail::LastError("SetEndOfFile");
  LARGE_INTEGER zero{};
  if (s && !::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) s = detail::LastError("SetFilePointerEx");
  const char* p = text.data();
  std::size_t left = text.size();
  while (s && left > 0) {
    DWORD n = 0;
    if (!::WriteFile(h, p, static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30)), &n, nullptr) || n == 0) {
      s = detail::LastError("WriteFile");
      break;
    }
    p += n;
    left -= n;
  }
  if (s && (!::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)))
    s = detail::LastError("SetEndOfFile");
  if (s && g_durability.load(std::memory_order_relaxed) == ProfileDurability::kSyncAndReplace &&
      !::FlushFileBuffers(h))
    s = detail::LastError("FlushFileBuffers");
  ::CloseHandle(h);
  return s;
}

// Windows refuses to replace or delete a read-only file, to everybody;
// checked here as well, since MoveFileEx and DeleteFile under Wine run by
// root go by the Unix permissions, which root passes.
Status CheckNotReadOnly(const std::string& path) {
  DWORD a = ::GetFileAttributesA(path.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_DIRECTORY))
    return Status::Error("access", EACCES);
  return Status::Ok();
}

// The number of names of the existing file `path`; 0 when it is absent.
DWORD LinkCount(const std::string& path) {
  HANDLE h = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  DWORD links = ::GetFileInformationByHandle(h, &info) ? info.nNumberOfLinks : 1;
  ::CloseHandle(h);
  return links;
}

// Writes `text` to the temporary file and moves it over `path`. Called with
// the exclusive lock held, so the temporary name is ours alone; a leftover
// from a writer that was killed is removed first. An existing file with
// other hard links (replacing one name would split it), or whose temporary
// companion cannot be made for another reason than a full disk, is written
// in place instead.
Status ReplaceSettingsFile(const std::string& path, const std::string& text) {
  const bool sync = g_durability.load(std::memory_order_relaxed) == ProfileDurability::kSyncAndReplace;
  if (Status s = CheckNotReadOnly(path); !s) return s;
  const DWORD links = LinkCount(path);
  if (links > 1) return WriteInPlace(path, text);
  const std::string tmp = ProfileTempPath(path);
  Status s = DeleteIfPresent(tmp);
  if (!s) return links > 0 ? WriteInPlace(path, text) : s;
  // The replacement keeps what the file was: its hidden, system and
  // not-indexed attributes, and an access list of its own (one that does not
  // come from the folder, such as a file closed to its user), which the
  // temporary file would otherwise take from the folder.
  const DWORD old_attributes = links > 0 ? ::GetFileAttributesA(path.c_str()) : INVALID_FILE_ATTRIBUTES;
  const DWORD kept_attributes =
      old_attributes == INVALID_FILE_ATTRIBUTES
          ? 0
          : old_attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  PSECURITY_DESCRIPTOR old_sd = nullptr;
  PACL old_dacl = nullptr;
  if (links > 0) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &old_dacl, nullptr, &old_sd) != ERROR_SUCCESS)
      return WriteInPlace(path, text);
    if (!::GetSecurityDescriptorControl(old_sd, &control, &revision) || !(control & SE_DACL_PROTECTED) ||
        old_dacl == nullptr)
      old_dacl = nullptr;  // inherited from the folder: the temporary file gets the same
  }
  HANDLE h = ::CreateFileA(tmp.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | kept_attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (old_sd) ::LocalFree(old_sd);
    if (links > 0 && !DiskFull(error)) return WriteInPlace(path, text);
    return Status::Error("CreateFile", detail::ErrnoFromWin32(error));
  }
  if (old_dacl != nullptr &&
      ::SetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, old_dacl, nullptr) != ERROR_SUCCESS) {
    // The access list cannot be kept: rewrite the file itself instead.
    ::LocalFree(old_sd);
    ::CloseHandle(h);
    ::DeleteFileA(tmp.c_str());
    return WriteInPlace(path, text);
  }
  if (old_sd) ::LocalFree(old_sd);
  const char* p = text.data();
  std::size_t left = text.size();
  while (s.ok() && left > 0) {
    DWORD n = 0;
    if (!::WriteFile(h, p, static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30)), &n, nullptr) || n == 0) {
      s = detail::LastError("WriteFile");
      break;
    }
    p += n;
    left -= n;
  }
  if (s.ok() && sync && !::FlushFileBuffers(h)) s = detail::LastError("FlushFileBuffers");
  ::CloseHandle(h);
  // A reader or a virus scanner may hold the old file open for a moment
  // without the delete share mode: try again briefly.
  for (int attempt = 0; s.ok(); ++attempt) {
    if (::MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) break;
    DWORD e = ::GetLastError();
    if (attempt >= 50 || (e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION)) {
      s = detail::LastError("MoveFileEx");
      break;
    }
    ::Sleep(2);
  }
  if (!s.ok()) ::DeleteFileA(tmp.c_str());
  return s;
}

// One settings file as this process sees it: its lock file and its cache.
struct Entry {
  ~Entry() {
    if (lock != INVALID_HANDLE_VALUE) ::CloseHandle(lock);
  }
  std::mutex mu;  // guards everything below
  std::string lock_path;  // ProfileLockPath, found once
  HANDLE lock = INVALID_HANDLE_VALUE;
  bool lock_writable = false;
  FileId lock_id;
  bool cached = false;
  std::uint64_t counter = 0;
  FileId id;
  ProfileText doc;
};

std::shared_ptr<Entry> GetEntry(const std::string& file) {
  // Never destroyed: profile calls may come from other objects' destructors
  // at exit.
  static std::mutex* mu = new std::mutex;
  static auto* entries = new std::unordered_map<std::string, std::shared_ptr<Entry>>;
  std::lock_guard<std::mutex> lock(*mu);
  auto it = entries->find(file);
  if (it != entries->end()) return it->second;
  if (entries->size() >= 16) entries->erase(entries->begin());
  auto e = std::make_shared<Entry>();
  entries->emplace(file, e);
  return e;
}

std::uint64_t ReadCounter(HANDLE h) {
  std::uint64_t v = 0;
  OVERLAPPED at{};
  DWORD n = 0;
  if (!::ReadFile(h, &v, sizeof v, &n, &at) || n != sizeof v) return 0;
  return v;
}

Status WriteCounter(HANDLE h, std::uint64_t v) {
  OVERLAPPED at{};
  DWORD n = 0;
  if (!::WriteFile(h, &v, sizeof v, &n, &at)) return detail::LastError("WriteFile");
  if (n != sizeof v) return Status::Error("WriteFile", EIO);
  return Status::Ok();
}

void DropLock(Entry& e) {
  if (e.lock != INVALID_HANDLE_VALUE) ::CloseHandle(e.lock);
  e.lock = INVALID_HANDLE_VALUE;
  e.lock_writable = false;
  e.cached = false;
}

// Closes the entry's lock file when an operation ends, after its byte lock
// is released: Windows keeps the name of an open file until it is closed,
// so a lock file held open between operations would keep its folder from
// being removed.
struct LockCloser {
  Entry* entry = nullptr;
  ~LockCloser() {
    if (entry == nullptr || entry->lock == INVALID_HANDLE_VALUE) return;
    ::CloseHandle(entry->lock);  // the cache stays: CacheCurrent checks it
    entry->lock = INVALID_HANDLE_VALUE;
    entry->lock_writable = false;
  }
};

// Whether the cached text of `e` is still the file's: the lock file under
// its name is the one the cache was loaded under, and its change counter
// has not moved.
bool CacheCurrent(const Entry& e, const std::string& lock_path) {
  if (lock_path.empty()) return false;
  HANDLE h = ::CreateFileA(lock_path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool current = ::GetFileInformationByHandle(h, &info) && FileId::From(info).SameFile(e.lock_id) &&
                 ReadCounter(h) == e.counter;
  ::CloseHandle(h);
  return current;
}

// True while the lock file at `lock_path` is the one `e` holds open.
bool LockFileCurrent(const Entry& e, const std::string& lock_path) {
  FileId now;
  return StatId(lock_path, &now) && now.SameFile(e.lock_id);
}

Status OpenLock(Entry& e, const std::string& lock_path, bool need_write) {
  if (e.lock != INVALID_HANDLE_VALUE && (e.lock_writable || !need_write)) return Status::Ok();
  DropLock(e);
  bool writable = true;
  HANDLE h = ::CreateFileA(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE && !need_write && ::GetLastError() == ERROR_ACCESS_DENIED) {
    writable = false;
    h = ::CreateFileA(lock_path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) return detail::LastError("CreateFile");
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    Status s = detail::LastError("GetFileInformationByHandle");
    ::CloseHandle(h);
    return s;
  }
  e.lock = h;
  e.lock_writable = writable;
  e.lock_id = FileId::From(info);
  return Status::Ok();
}

class [[nodiscard]] FlockHold {
 public:
  FlockHold() = default;
  ~FlockHold() { Release(); }
  FlockHold(const FlockHold&) = delete;
  FlockHold& operator=(const FlockHold&) = delete;
  void Hold(HANDLE h) { m_handle = h; }
  void Release() {
    if (m_handle != INVALID_HANDLE_VALUE) {
      OVERLAPPED at{};
      at.OffsetHigh = kLockOffsetHigh;
      ::UnlockFileEx(m_handle, 0, 1, 0, &at);
    }
    m_handle = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// The lock file's path, found once per file: the runtime folder is checked
// on the way, which takes several system calls.
const std::string& LockPathOf(Entry& e, const std::string& file) {
  if (e.lock_path.empty()) e.lock_path = ProfileLockPath(file);
  return e.lock_path;
}

// Takes the cross-process lock, shared or exclusive. Called with e.mu held.
Status TakeLock(Entry& e, const std::string& file, LockMode mode, bool need_write, FlockHold* hold) {
  const std::string& lock_path = LockPathOf(e, file);
  if (lock_path.empty()) return Status::Error("UserRuntimeFolder", EACCES);
  for (int attempt = 0; attempt < 16; ++attempt) {
    Status s = OpenLock(e, lock_path, need_write);
    if (!s) return s;
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (!::LockFileEx(e.lock, mode == LOCK_EX ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &at))
      return detail::LastError("LockFileEx");
    if (LockFileCurrent(e, lock_path)) {
      hold->Hold(e.lock);
      return Status::Ok();
    }
    // Someone removed or replaced the lock file: a lock on the old one
    // excludes nobody. Open the current one.
    ::UnlockFileEx(e.lock, 0, 1, 0, &at);
    DropLock(e);
  }
  return Status::Error("LockFileEx", EAGAIN);
}

// Makes e.doc the file's current text. Called with e.mu and the flock held.
Status LoadLocked(Entry& e, const std::string& file) {
  const std::uint64_t counter = ReadCounter(e.lock);
  FileId id;
  Status s = StatId(file, &id);
  if (s && e.cached && counter == e.counter && id == e.id) return Status::Ok();
  e.cached = false;
  std::string text;
  s = ReadText(file, &text, &id);
  if (!s) return s;
  e.doc.Assign(std::move(text));
  e.counter = counter;
  e.id = id;
  e.cached = true;
  return Status::Ok();
}

// The batch open on this thread, if any (see ProfileBatch). While it is
// open its thread holds the entry's mutex and the exclusive flock, and every
// profile call of that thread on its file works on the entry's text alone.
struct BatchState {
  std::string file;
  std::shared_ptr<Entry> entry;
  std::unique_lock<std::mutex> mu_lock;
  LockCloser closer;  // after the byte lock, before the mutex
  FlockHold hold;
  bool dirty = false;    // the text differs from the file
  bool deleted = false;  // the file was deleted in the batch
};
thread_local BatchState* t_batch = nullptr;

BatchState* ActiveBatch(const std::string& file) {
  return t_batch != nullptr && t_batch->file == file ? t_batch : nullptr;
}

// Runs `use` on the file's current text.
template <typename Use>
void WithText(const std::string& file, Use&& use) {
  if (BatchState* batch = ActiveBatch(file)) {
    use(batch->entry->doc);
    return;
  }
  if (file.empty()) {
    use(ProfileText());
    return;
  }
  std::shared_ptr<Entry> entry = GetEntry(file);
  Entry& e = *entry;
  std::lock_guard<std::mutex> lock(e.mu);
  LockCloser closer{&e};
  if (e.cached && CacheCurrent(e, LockPathOf(e, file))) {
    FileId id;
    if (StatId(file, &id) && id == e.id) {
      use(e.doc);
      return;
    }
  }
  FlockHold hold;
  if (TakeLock(e, file, LOCK_SH, false, &hold) && LoadLocked(e, file)) {
    hold.Release();
    use(e.doc);
    return;
  }
  // No lock file can be had (a read-only folder, another user's lock file):
  // read the file as it is, without caching what cannot be kept honest.
  std::string text;
  FileId id;
  if (!ReadText(file, &text, &id)) text.clear();
  use(ProfileText(std::move(text)));
}

// One read-modify-write. `edit` returns false when it changed nothing, and
// then nothing is written.
template <typename Edit>
Status Modify(const std::string& file, Edit&& edit) {
  if (BatchState* batch = ActiveBatch(file)) {
    if (edit(batch->entry->doc)) {
      batch->entry->cached = false;  // ahead of the file until the commit
      batch->dirty = true;
    }
    return Status::Ok();
  }
  if (file.empty()) return Status::Error("open", ENOENT);
  std::shared_ptr<Entry> entry = GetEntry(file);
  Entry& e = *entry;
  std::lock_guard<std::mutex> lock(e.mu);
  LockCloser closer{&e};
  FlockHold hold;
  Status s = TakeLock(e, file, LOCK_EX, true, &hold);
  if (!s) return s;
  s = LoadLocked(e, file);
  if (!s) return s;  // never replace a file that could not be read
  if (!edit(e.doc)) return Status::Ok();
  // The cached text is now ahead of the file; it is trusted again only once
  // the new file is in place.
  e.cached = false;
  // A file this large could not be read back: refuse the write instead.
  if (e.doc.text().size() > kMaxFileSize) return Status::Error("write", EFBIG);
  const std::uint64_t counter = e.counter + 1;
  s = WriteCounter(e.lock, counter);
  if (!s) return s;
  s = ReplaceSettingsFile(file, e.doc.text());
  if (!s) return s;
  FileId id;
  if (StatId(file, &id) && id.exists) {
    e.counter = counter;
    e.id = id;
    e.cached = true;
  }
  return Status::Ok();
}

bool NamesValid(const char* section, const char* key) {
  return section && key && IsValidSectionName(section) && IsValidKeyName(key);
}

}  // namespace

std::string ProfileLockPath(const std::string& file) {
  std::string folder;
  if (file.empty() || !UserRuntimeFolder(&folder)) return std::string();
  // Named after the file's full path, so that every name of one file (a
  // relative path, "/" or "\\", another case) takes the same lock.
  std::string path = file;
  char full[MAX_PATH + 1];
  DWORD n = ::GetFullPathNameA(file.c_str(), sizeof full, full, nullptr);
  if (n > 0 && n < sizeof full) path.assign(full, n);
  if (!path.empty()) ::CharLowerBuffA(&path[0], static_cast<DWORD>(path.size()));
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : path) h = (h ^ c) * 1099511628211ull;
  char name[48];
  std::snprintf(name, sizeof name, "\\vxbase-ini-%016llx.lock", static_cast<unsigned long long>(h));
  return folder + name;
}
std::string ProfileTempPath(const std::string& file) {
  return file + "." + std::to_string(::GetCurrentProcessId()) + ".tmp";
}

void SetProfileDurability(ProfileDurability durability) {
  g_durability.store(durability, std::memory_order_relaxed);
}

bool ReadProfileValue(const std::string& file, const char* section, const char* key,
                      std::string* value) {
  if (!section || !key) return false;
  bool found = false;
  WithText(file, [&](const ProfileText& doc) {
    std::string_view v;
    found = doc.Find(section, key, &v);
    if (found) value->assign(v.data(), v.size());
  });
  return found;
}

std::size_t ReadProfileString(const std::string& file, const char* section, const char* key,
                              const char* default_value, char* buffer, std::size_t size) {
  std::string value;
  if (!ReadProfileValue(file, section, key, &value)) value = default_value ? default_value : "";
  if (size == 0 || !buffer) return 0;
  std::size_t n = std::min(::strnlen(value.data(), value.size()), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return n;
}

Status WriteProfileString(const std::string& file, const char* section, const char* key,
                          const char* value) {
  if (!section) return Status::Error("WriteProfileString", EINVAL);
  if (!key) return DeleteProfileSection(file, section);
  if (!value) return DeleteProfileKey(file, section, key);
  if (!NamesValid(section, key)) return Status::Error("WriteProfileString", EINVAL);
  std::string_view line = ProfileValueLine(value);
  return Modify(file, [&](ProfileText& doc) { return doc.Set(section, key, line); });
}

Status DeleteProfileKey(const std::string& file, const char* section, const char* key) {
  if (!section || !key) return Status::Error("DeleteProfileKey", EINVAL);
  return Modify(file, [&](ProfileText& doc) { return doc.DeleteKey(section, key); });
}

Status DeleteProfileSection(const std::string& file, const char* section) {
  if (!section) return Status::Error("DeleteProfileSection", EINVAL);
  return Modify(file, [&](ProfileText& doc) { return doc.DeleteSection(section); });
}

bool ReadProfileSectionLines(const std::string& file, const char* section,
                             std::vector<std::string>* lines) {
  lines->clear();
  if (!section) return false;
  bool found = false;
  WithText(file, [&](const ProfileText& doc) { found = doc.SectionLines(section, lines); });
  return found;
}

std::size_t ReadProfileSection(const std::string& file, const char* section, char* buffer,
                               std::size_t size) {
  if (size == 0 || !buffer) return 0;
  std::vector<std::string> lines;
  ReadProfileSectionLines(file, section, &lines);
  std::size_t total = 0;
  for (const std::string& l : lines) total += l.size() + 1;
  const bool fits = total + 1 < size;
  std::size_t pos = 0;
  for (const std::string& l : lines) {
    // Room must remain for this line's NUL and the final one.
    if (pos + l.size() + 2 > size) break;
    std::memcpy(buffer + pos, l.data(), l.size());
    pos += l.size();
    buffer[pos++] = '\0';
  }
  buffer[pos] = '\0';
  if (pos == 0 && size > 1) buffer[1] = '\0';
  if (fits) return total;
  return size >= 2 ? size - 2 : 0;
}

bool ReadProfileStruct(const std::string& file, const char* section, const char* key, void* data,
                       std::size_t size) {
  if (!data && size > 0) return false;
  std::string text;
  if (!ReadProfileValue(file, section, key, &text)) return false;
  return DecodeProfileStruct(text, data, size);
}

Status WriteProfileStruct(const std::string& file, const char* section, const char* key,
                          const void* data, std::size_t size) {
  if ((!data && size > 0) || !NamesValid(section, key))
    return Status::Error("WriteProfileStruct", EINVAL);
  if (size > kMaxFileSize / 2) return Status::Error("WriteProfileStruct", EFBIG);
  std::string text = EncodeProfileStruct(data, size);
  return Modify(file, [&](ProfileText& doc) { return doc.Set(section, key, text); });
}

Status DeleteProfileFile(const std::string& file) {
  if (BatchState* batch = ActiveBatch(file)) {
    batch->entry->doc.Assign(std::string());
    batch->entry->cached = false;
    batch->dirty = true;
    batch->deleted = true;
    return Status::Ok();
  }
  if (file.empty()) return Status::Error("DeleteFile", ENOENT);
  std::shared_ptr<Entry> entry = GetEntry(file);
  Entry& e = *entry;
  std::lock_guard<std::mutex> lock(e.mu);
  LockCloser closer{&e};
  FlockHold hold;
  Status s = TakeLock(e, file, LOCK_EX, true, &hold);
  if (!s) return s;
  s = CheckNotReadOnly(file);
  if (!s) return s;
  e.cached = false;
  s = WriteCounter(e.lock, ReadCounter(e.lock) + 1);
  if (!s) return s;
  if (Status ds = DeleteIfPresent(file); !ds) return ds;
  return Status::Ok();
}

struct ProfileBatch::State : BatchState {};

ProfileBatch::ProfileBatch(const std::string& file, Start start) {
  if (t_batch != nullptr) return;  // nested: the outer batch (or the file) serves
  if (file.empty()) return;        // no file: every call answers as for a missing one
  auto state = std::make_unique<State>();
  state->file = file;
  state->entry = GetEntry(file);
  Entry& e = *state->entry;
  state->mu_lock = std::unique_lock<std::mutex>(e.mu);
  state->closer.entry = &e;
  if (!TakeLock(e, file, LOCK_EX, true, &state->hold) || !LoadLocked(e, file))
    return;  // no lock, or a file that cannot be read: calls go to the file one by one
  if (start == Start::kEmptyFile) {
    e.doc.Assign(std::string());
    e.cached = false;
    state->dirty = true;
    state->deleted = true;
  }
  m_state = std::move(state);
  t_batch = m_state.get();
}

ProfileBatch::~ProfileBatch() { Commit(); }

bool ProfileBatch::active() const { return m_state != nullptr; }

Status ProfileBatch::Commit() {
  if (!m_state) return Status::Ok();
  std::unique_ptr<State> state = std::move(m_state);
  t_batch = nullptr;
  if (!state->dirty) return Status::Ok();
  Entry& e = *state->entry;
  e.cached = false;
  const std::uint64_t counter = e.counter + 1;
  Status s = WriteCounter(e.lock, counter);
  if (!s) return s;
  if (state->deleted && e.doc.text().empty()) {
    if (Status rs = CheckNotReadOnly(state->file); !rs) return rs;
    if (Status ds = DeleteIfPresent(state->file); !ds) return ds;
  } else {
    s = ReplaceSettingsFile(state->file, e.doc.text());
    if (!s) return s;
  }
  FileId id;
  if (StatId(state->file, &id)) {
    e.counter = counter;
    e.id = id;
    e.cached = true;
  }
  return Status::Ok();
}

}  // namespace vx::platform
