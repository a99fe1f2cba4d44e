// The library's in-process locks: VXCriticalSection, a recursive section that
// any number of threads share, and VXCriticalSectionLock, a scoped holder
// that counts and releases exactly the entries made through it.
#ifndef VXBASE_FOUNDATION_CRITICAL_SECTION_H
#define VXBASE_FOUNDATION_CRITICAL_SECTION_H

#include "platform/export.h"
#include "platform/win_types.h"

// A recursive mutual-exclusion section: the thread that holds it may enter
// again, and must leave as often as it entered.
class VX_EXPORT VXCriticalSection {
 public:
  VXCriticalSection();
  // The section must be free (no thread inside or waiting) when it dies.
  virtual ~VXCriticalSection();
  // Not copyable: the section record belongs to exactly one object.
  VXCriticalSection(const VXCriticalSection&) = delete;
  VXCriticalSection& operator=(const VXCriticalSection&) = delete;

  // Blocks until the calling thread holds the section. Always true.
  bool Lock();
  // Leaves one entry of the calling thread, which must hold the section.
  // Always true.
  bool Unlock();
  // The platform record, for code that calls the platform directly.
  operator CRITICAL_SECTION*() { return &m_section; }

 private:
  CRITICAL_SECTION m_section;
};

// Holds a VXCriticalSection for a scope and counts its own entries: Unlock
// never leaves more often than this object entered, and LeaveAll (run by the
// destructor, also when an exception leaves the scope) releases exactly the
// entries this object still holds. One object is used by one thread only
// and must not outlive its section.
class VX_EXPORT VXCriticalSectionLock {
 public:
  // Enters the section at once when `lockNow` is true.
  VXCriticalSectionLock(VXCriticalSection& section, bool lockNow);
  virtual ~VXCriticalSectionLock();
  // Not copyable: a copy would own the same entries twice.
  VXCriticalSectionLock(const VXCriticalSectionLock&) = delete;
  VXCriticalSectionLock& operator=(const VXCriticalSectionLock&) = delete;

  // Enters the section (blocking) and counts the entry.
  virtual void Lock();
  // Leaves one entry made through this object; nothing when it holds none.
  virtual void Unlock();
  // Leaves every entry made through this object.
  virtual void LeaveAll();
  // The number of entries this object holds.
  virtual ULONG GetCount();

 private:
  VXCriticalSection* m_section;
  ULONG m_count;
};

#endif
