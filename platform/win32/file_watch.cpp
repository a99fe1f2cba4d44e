// File watches on Windows. The system watches folders, not single open
// files (ReadDirectoryChangesW), and a file open here cannot be deleted or
// replaced from under the handle without the share mode allowing it, so the
// writers' own check (File::IsAt) is cheap enough: Start fails as a system
// without watch support does, and callers take their checking path.
#include "platform/file_watch.h"

#include <cerrno>

namespace vx::platform {

struct FileWatch::State {};

void SetFileWatchesEnabledForTesting(bool) {}

FileWatch::FileWatch() = default;
FileWatch::~FileWatch() = default;

Status FileWatch::Start(const std::string&) {
  m_state.reset();
  return Status::Error("ReadDirectoryChanges", ENOSYS);
}

void FileWatch::Stop() { m_state.reset(); }

bool FileWatch::Changed() const { return true; }

void FileWatch::Rearm() {}

bool FileWatch::WaitForChangeForTesting(DWORD) const { return true; }

}  // namespace vx::platform
