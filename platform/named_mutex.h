// A named mutex shared by the processes of one user (CreateMutex/OpenMutex
// with a name, WaitForSingleObject, ReleaseMutex).
//
// Behaviour callers rely on:
// - every handle opened with the same name, in this process or another of
//   the same user, names one lock: one thread in all of them holds it;
// - the lock is recursive for the thread that holds it, also through another
//   handle of the same name; it is free again when that thread has unlocked
//   as often as it locked;
// - a process that dies while holding the lock does not leave it taken: the
//   next waiter gets it (Windows reports such a mutex as abandoned);
// - only the same user can open or take it. This is deliberately stricter
//   than a mutex created with a null DACL, which any user could take and so
//   hold forever against the owner's processes.
#ifndef VXBASE_PLATFORM_NAMED_MUTEX_H
#define VXBASE_PLATFORM_NAMED_MUTEX_H

#include <memory>
#include <string>

#include "platform/status.h"

namespace vx::platform {

class NamedMutex {
 public:
  NamedMutex();
  // A handle that is still locked by a thread when destroyed stays locked
  // while other handles of the name exist in this process (as on Windows,
  // where closing a handle does not release the mutex); with the last handle
  // the lock is given up.
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Opens the mutex called `name`, creating it when it does not exist yet.
  // Any byte may appear in a name; an empty name fails with EINVAL.
  Status Open(const std::string& name);
  bool IsOpen() const { return m_shared != nullptr; }

  // Blocks without a time-out until the calling thread holds the lock (at
  // once when it already does). Fails when the mutex is not open.
  Status Lock();
  // Gives up one level of the calling thread's hold. Fails with EPERM when
  // the calling thread does not hold the lock.
  Status Unlock();

  // Where this user's lock files live (for tests and diagnostics).
  static Status LockDirectory(std::string* path);

  struct Shared;

 private:
  std::shared_ptr<Shared> m_shared;
};

}  // namespace vx::platform

#endif
