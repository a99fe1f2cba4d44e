// A recursive in-process lock that lives in the caller's CRITICAL_SECTION
// record (platform/win_types.h), as the Windows critical-section functions
// do: the caller owns the storage, the platform layer owns its content.
//
// Windows behaviour callers rely on:
// - recursive: the owning thread may enter again; it must leave as often as
//   it entered before another thread gets in;
// - Enter blocks without a time-out; TryEnter never blocks;
// - leaving a section the calling thread does not own is a caller error (it
//   fails here with EPERM instead of corrupting the lock);
// - a section must be deleted exactly once, when no thread holds or waits
//   for it, and not used afterwards.
#ifndef VXBASE_PLATFORM_CRITICAL_SECTION_H
#define VXBASE_PLATFORM_CRITICAL_SECTION_H

#include "platform/status.h"
#include "platform/win_types.h"

namespace vx::platform {

// Makes `section` a free, recursive lock. Fails only when the system is out
// of resources; the record is then unusable.
Status InitializeCriticalSection(CRITICAL_SECTION* section);
// Releases what InitializeCriticalSection took.
Status DeleteCriticalSection(CRITICAL_SECTION* section);
// Blocks until the calling thread owns `section` (at once when it already
// does).
Status EnterCriticalSection(CRITICAL_SECTION* section);
// Leaves one entry of the calling thread.
Status LeaveCriticalSection(CRITICAL_SECTION* section);
// Enters when that is possible without waiting; false when another thread
// owns the section (or the call failed).
bool TryEnterCriticalSection(CRITICAL_SECTION* section);

}  // namespace vx::platform

#endif
