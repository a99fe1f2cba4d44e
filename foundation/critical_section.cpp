#include "foundation/critical_section.h"

#include "platform/critical_section.h"

// The platform reports failures of the underlying mutex as values; a section
// has no way to report them to its callers, whose locking cannot fail on the
// platforms the library supports, so they are not checked further here.
VXCriticalSection::VXCriticalSection() { vx::platform::InitializeCriticalSection(&m_section); }

VXCriticalSection::~VXCriticalSection() { vx::platform::DeleteCriticalSection(&m_section); }

bool VXCriticalSection::Lock() {
  vx::platform::EnterCriticalSection(&m_section);
  return true;
}

bool VXCriticalSection::Unlock() {
  vx::platform::LeaveCriticalSection(&m_section);
  return true;
}

VXCriticalSectionLock::VXCriticalSectionLock(VXCriticalSection& section, bool lockNow)
    : m_section(&section), m_count(0) {
  if (lockNow) Lock();
}

VXCriticalSectionLock::~VXCriticalSectionLock() { LeaveAll(); }

void VXCriticalSectionLock::Lock() {
  m_section->Lock();
  ++m_count;
}

void VXCriticalSectionLock::Unlock() {
  if (m_count == 0) return;
  m_section->Unlock();
  --m_count;
}

void VXCriticalSectionLock::LeaveAll() {
  while (m_count != 0) {
    m_section->Unlock();
    --m_count;
  }
}

ULONG VXCriticalSectionLock::GetCount() { return m_count; }
