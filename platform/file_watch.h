// Watching one open file for being deleted, renamed or replaced, so that a
// writer can ask "is my file still there?" for every write without a system
// call per question.
//
// Behaviour callers rely on:
// - Changed() is a memory read. It turns true some time (normally
//   microseconds) after the watched file was deleted, renamed, or had its
//   link count or attributes changed, and stays true until Rearm();
// - it can report changes that leave the file in place (a chmod, a touch):
//   callers confirm with a real check (File::IsAt) before acting;
// - when watching is not possible (no kernel support, or the user's watch
//   limits are reached) Start fails and callers fall back to checking.
#ifndef VXBASE_PLATFORM_FILE_WATCH_H
#define VXBASE_PLATFORM_FILE_WATCH_H

#include <memory>
#include <string>

#include "platform/status.h"
#include "platform/win_types.h"

namespace vx::platform {

class FileWatch {
 public:
  FileWatch();
  // Stops the watch; blocks until its helper thread has ended.
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Starts watching the file now at `path` (stopping any earlier watch).
  Status Start(const std::string& path);
  void Stop();
  bool IsWatching() const { return m_state != nullptr; }

  // True once a change was seen since Start or the last Rearm, and always
  // when nothing is watched.
  bool Changed() const;
  // Clears the change flag; changes from now on set it again.
  void Rearm();
  // Blocks until Changed() or `timeout_ms` passed; returns Changed(). For
  // tests that must know the watch has seen a change they made.
  bool WaitForChangeForTesting(DWORD timeout_ms) const;

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

// While off, FileWatch::Start fails as it does without kernel support, so
// that tests can take the callers' fallback path. On by default.
void SetFileWatchesEnabledForTesting(bool enabled);

}  // namespace vx::platform

#endif
