// Critical sections on Windows are the system's own; CRITICAL_SECTION is the
// system's record. Windows does not report leaving a section the thread does
// not own, so the owner is checked here first (the record's OwningThread).
#include "platform/critical_section.h"

#include <windows.h>

#include <cerrno>

namespace vx::platform {

Status InitializeCriticalSection(CRITICAL_SECTION* section) {
  if (section == nullptr) return Status::Error("InitializeCriticalSection", EINVAL);
  if (!::InitializeCriticalSectionAndSpinCount(section, 0)) return Status::Error("InitializeCriticalSection", ENOMEM);
  return Status::Ok();
}

Status DeleteCriticalSection(CRITICAL_SECTION* section) {
  if (section == nullptr) return Status::Error("DeleteCriticalSection", EINVAL);
  ::DeleteCriticalSection(section);
  return Status::Ok();
}

Status EnterCriticalSection(CRITICAL_SECTION* section) {
  if (section == nullptr) return Status::Error("EnterCriticalSection", EINVAL);
  ::EnterCriticalSection(section);
  return Status::Ok();
}

Status LeaveCriticalSection(CRITICAL_SECTION* section) {
  if (section == nullptr) return Status::Error("LeaveCriticalSection", EINVAL);
  if (reinterpret_cast<DWORD_PTR>(section->OwningThread) != ::GetCurrentThreadId() || section->RecursionCount < 1)
    return Status::Error("LeaveCriticalSection", EPERM);
  ::LeaveCriticalSection(section);
  return Status::Ok();
}

bool TryEnterCriticalSection(CRITICAL_SECTION* section) {
  return section != nullptr && ::TryEnterCriticalSection(section) != FALSE;
}

}  // namespace vx::platform
