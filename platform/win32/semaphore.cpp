// Semaphores on Windows: an unnamed CreateSemaphore. The count is read for
// tests through ntdll's NtQuerySemaphore, which Windows and Wine both offer.
#include "platform/semaphore.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/win32/win_error_internal.h"

namespace vx::platform {

// Holds the handle, which stays nullptr when CreateSemaphoreA fails. Release, Wait and
// CountForTesting check for that before using it.
struct Semaphore::State {
  HANDLE handle = nullptr;
};

// The maximum is raised to at least 1 and the initial count is clamped into [0, maximum]: (5, 0)
// gives maximum 1 and initial 1, (-3, 4) gives initial 0. A failed creation is not reported here;
// it shows up later through the null handle.
Semaphore::Semaphore(LONG initial, LONG maximum) : m_state(new State) {
  maximum = std::max<LONG>(maximum, 1);
  initial = std::clamp<LONG>(initial, 0, maximum);
  m_state->handle = ::CreateSemaphoreA(nullptr, initial, maximum, nullptr);
}

Semaphore::~Semaphore() {
  if (m_state->handle) ::CloseHandle(m_state->handle);
}

// A count below 1 is refused before the handle is checked. A null handle is reported as ENOMEM
// under CreateSemaphore. *previous is written only when ReleaseSemaphore succeeds.
Status Semaphore::Release(LONG count, LONG* previous) {
  if (count < 1) return Status::Error("ReleaseSemaphore", EINVAL);
  if (m_state->handle == nullptr) return Status::Error("CreateSemaphore", ENOMEM);
  LONG before = 0;
  if (!::ReleaseSemaphore(m_state->handle, count, &before)) return detail::LastError("ReleaseSemaphore");
  if (previous) *previous = before;
  return Status::Ok();
}

// acquired is true only for WAIT_OBJECT_0; a time-out, a failed wait or a null handle all give
// false.
void Semaphore::Wait(DWORD timeout_ms, bool* acquired) {
  *acquired = m_state->handle != nullptr &&
              ::WaitForSingleObject(m_state->handle, timeout_ms) == WAIT_OBJECT_0;
}

LONG Semaphore::CountForTesting() const {
  struct BasicInformation {
    LONG current;
    LONG maximum;
  } info{};
  using QueryFn = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  // Looked up once per process. The reply is read as two LONGs, current and maximum. A return of 0
  // can mean a count of zero, a missing function, a null handle or a failed query.
  static const QueryFn query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQuerySemaphore")));
  if (query == nullptr || m_state->handle == nullptr) return 0;
  return query(m_state->handle, 0, &info, sizeof info, nullptr) == 0 ? info.current : 0;
}

}  // namespace vx::platform
