/*
 * Implements VXEvent over the platform event functions. Both constructors and the unnamed Create
 * go through the named Create, which closes any held handle and obtains a new one through Open.
 * Every other operation checks the handle for null before calling the platform.
 */
#include "foundation/event_internal.h"

#include "platform/event.h"

namespace {
namespace vp = vx::platform;

HANDLE Open(const char* name, BOOL manualReset, BOOL initialState) {
  // Starts null so that a creation which stores no handle leaves the event closed; whether the
  // event is open is told only by the stored handle.
  HANDLE handle = nullptr;
  vp::CreateEvent(manualReset ? vp::EventReset::kManual : vp::EventReset::kAuto,
                  initialState ? vp::EventState::kSignaled : vp::EventState::kClear, name,
                  &handle);
  return handle;
}
}  // namespace

VXEvent::VXEvent(BOOL manualReset, BOOL initialState, SECURITY_ATTRIBUTES* attributes) {
  Create(manualReset, initialState, attributes);
}

VXEvent::VXEvent(const char* name, BOOL manualReset, BOOL initialState,
                 SECURITY_ATTRIBUTES* attributes) {
  Create(name, manualReset, initialState, attributes);
}

VXEvent::~VXEvent() { Close(); }

bool VXEvent::Create(BOOL manualReset, BOOL initialState, SECURITY_ATTRIBUTES* attributes) {
  return Create(nullptr, manualReset, initialState, attributes);
}

bool VXEvent::Create(const char* name, BOOL manualReset, BOOL initialState,
                     SECURITY_ATTRIBUTES* /*attributes*/) {
  // Closing first keeps a re-creation from leaking the previous handle.
  Close();
  m_handle = Open(name, manualReset, initialState);
  return m_handle != nullptr;
}

int VXEvent::Close() {
  if (m_handle == nullptr) return 0;
  int result = vp::CloseEvent(m_handle) ? 1 : 0;
  m_handle = nullptr;
  return result;
}

bool VXEvent::Wait(DWORD timeout) {
  if (m_handle == nullptr) return false;
  // Only a time-out counts as false, so a wait the platform reports as failed still returns true.
  return vp::WaitForEvent(m_handle, timeout) != vp::WaitResult::kTimeout;
}

bool VXEvent::Set() { return m_handle != nullptr && vp::SetEvent(m_handle).ok(); }

bool VXEvent::Pulse() { return m_handle != nullptr && vp::PulseEvent(m_handle).ok(); }

bool VXEvent::Reset() { return m_handle != nullptr && vp::ResetEvent(m_handle).ok(); }
