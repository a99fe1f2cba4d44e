// Events on Windows are the system's own event objects. The HANDLE given to
// callers is a small record around the system handle that also counts the
// threads blocked in WaitForEvent (for tests). Named events are the system's
// named events in the session's namespace, shared with other processes.
#include "platform/event.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/win32/win_error_internal.h"

namespace vx::platform {
namespace {

// Marks a live record: FromHandle accepts a pointer only when its first field holds this value,
// and CloseEvent clears it before deleting.
constexpr std::uint32_t kMagic = 0x45564e54;  // "EVNT"

// The record callers hold as a HANDLE; waiters counts the threads currently inside WaitForEvent.
struct EventObject {
  std::uint32_t magic = kMagic;
  HANDLE handle = nullptr;
  std::atomic<unsigned> waiters{0};
};

EventObject* FromHandle(HANDLE event) {
  auto* e = static_cast<EventObject*>(event);
  return e != nullptr && e->magic == kMagic ? e : nullptr;
}

}  // namespace

Status CreateEvent(EventReset reset, EventState initial, const char* name, HANDLE* event,
                   bool* already_existed) {
  *event = nullptr;
  if (already_existed) *already_existed = false;
  auto* e = new (std::nothrow) EventObject;
  if (e == nullptr) return Status::Error("CreateEvent", ENOMEM);
  // An empty name is treated like a null one, so the event is unnamed and never shared.
  const char* n = name != nullptr && name[0] != '\0' ? name : nullptr;
  e->handle = ::CreateEventA(nullptr, reset == EventReset::kManual, initial == EventState::kSignaled, n);
  if (e->handle == nullptr) {
    Status s = detail::LastError("CreateEvent");
    delete e;
    return s;
  }
  // Read straight after a successful CreateEventA: ERROR_ALREADY_EXISTS means an existing named
  // event was opened. Its state stays as it was, and the reset and initial-state arguments do not
  // change it.
  if (already_existed) *already_existed = n != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS;
  *event = e;
  return Status::Ok();
}

Status CloseEvent(HANDLE event) {
  EventObject* e = FromHandle(event);
  if (e == nullptr) return Status::Error("CloseHandle", EINVAL);
  ::CloseHandle(e->handle);
  e->magic = 0;
  delete e;
  return Status::Ok();
}

Status SetEvent(HANDLE event) {
  EventObject* e = FromHandle(event);
  if (e == nullptr) return Status::Error("SetEvent", EINVAL);
  return ::SetEvent(e->handle) ? Status::Ok() : detail::LastError("SetEvent");
}

Status ResetEvent(HANDLE event) {
  EventObject* e = FromHandle(event);
  if (e == nullptr) return Status::Error("ResetEvent", EINVAL);
  return ::ResetEvent(e->handle) ? Status::Ok() : detail::LastError("ResetEvent");
}

Status PulseEvent(HANDLE event) {
  EventObject* e = FromHandle(event);
  if (e == nullptr) return Status::Error("PulseEvent", EINVAL);
  return ::PulseEvent(e->handle) ? Status::Ok() : detail::LastError("PulseEvent");
}

WaitResult WaitForEvent(HANDLE event, DWORD timeout_ms) {
  EventObject* e = FromHandle(event);
  if (e == nullptr) return WaitResult::kFailed;
  // The count rises before blocking and falls once the wait returns, so two threads blocked on one
  // event read as 2 in EventWaiterCountForTesting.
  e->waiters.fetch_add(1);
  DWORD r = ::WaitForSingleObject(e->handle, timeout_ms);
  e->waiters.fetch_sub(1);
  // WAIT_ABANDONED and WAIT_FAILED both end up as kFailed; only a signal or the timeout are told
  // apart.
  switch (r) {
    case WAIT_OBJECT_0: return WaitResult::kSignaled;
    case WAIT_TIMEOUT: return WaitResult::kTimeout;
    default: return WaitResult::kFailed;
  }
}

// An invalid or closed handle reads as zero waiters, not as an error.
unsigned EventWaiterCountForTesting(HANDLE event) {
  EventObject* e = FromHandle(event);
  return e != nullptr ? e->waiters.load() : 0;
}

}  // namespace vx::platform
