// VXEvent: an event object for waiting on a signal from another thread. The
// thread pool uses one as a completion signal: it posts a request carrying
// GetHandle() to another thread, which signals it with
// vx::platform::SetEvent, and waits with an infinite time-out.
#ifndef VXBASE_FOUNDATION_EVENT_INTERNAL_H
#define VXBASE_FOUNDATION_EVENT_INTERNAL_H

#include "platform/win_types.h"

// Open (a handle is held) or closed (null handle). Every operation on a
// closed event returns false and does nothing. Security attributes are
// accepted for the Windows signature and ignored: an event here is reachable
// only from this process. Names are shared within this process only.
class VXEvent {
 public:
  // An unnamed event; a failed creation leaves the event closed.
  VXEvent(BOOL manualReset, BOOL initialState, SECURITY_ATTRIBUTES* attributes = nullptr);
  // Creates the event called `name`, or opens it when it exists (its reset
  // mode and state are then kept). A null or empty name: unnamed.
  VXEvent(const char* name, BOOL manualReset, BOOL initialState,
          SECURITY_ATTRIBUTES* attributes = nullptr);
  // Not copyable: the handle belongs to exactly one object.
  VXEvent(const VXEvent&) = delete;
  VXEvent& operator=(const VXEvent&) = delete;

  // Close(), then create as the constructors do; true when a handle was
  // obtained.
  bool Create(BOOL manualReset, BOOL initialState, SECURITY_ATTRIBUTES* attributes = nullptr);
  bool Create(const char* name, BOOL manualReset, BOOL initialState,
              SECURITY_ATTRIBUTES* attributes = nullptr);
  // Closes the handle: nonzero when one was open and closed, 0 otherwise.
  int Close();
  // The handle (null when closed), for code that signals the event through
  // the platform. It stays valid until Close or destruction.
  HANDLE GetHandle() const { return m_handle; }

  // Blocks until the event is signalled or `timeout` milliseconds passed (0:
  // test only, INFINITE: no limit). False on a time-out or a closed event;
  // true when signalled, and also when the platform reports the wait itself
  // as failed. An auto-reset event is cleared by the wait that it releases.
  virtual bool Wait(DWORD timeout);
  // Signals the event.
  virtual bool Set();
  // Releases the threads waiting now (one for auto reset) and clears it.
  virtual bool Pulse();
  // Clears the event.
  virtual bool Reset();
  virtual ~VXEvent();

 private:
  HANDLE m_handle = nullptr;
};

#endif
