// POSIX events: each event is a pthread mutex, a condition variable on
// CLOCK_MONOTONIC and a small state record; the HANDLE is the record's
// address.
//
// Releasing "the threads waiting now" (SetEvent with waiters present,
// PulseEvent) cannot be left to the condition variable alone: a waiter woken
// by a broadcast runs only later, when the state may already have been reset.
// So every such release bumps a generation counter; a waiter that started
// under an older generation was present at the release. Manual reset lets all
// of those go; auto reset hands out one token per release, and each present
// waiter may take one. Waiters that arrive later see the new generation and
// keep waiting. Windows documents PulseEvent as unreliable (a waiter busy
// elsewhere misses it); here it is exact for the threads blocked in
// WaitForEvent.
//
// Named events are shared within this process only: a registry maps each
// name to its record and counts the handles; another process opening the
// same name gets an unrelated event.
#include "platform/event.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <new>
#include <string>

namespace vx::platform {
namespace {

constexpr std::uint32_t kMagic = 0x45564e54;  // "EVNT"

struct EventObject {
  std::uint32_t magic = kMagic;
  EventReset reset = EventReset::kManual;
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  // Guarded by mutex.
  bool signaled = false;
  std::uint64_t generation = 0;
  std::uint32_t waiters = 0;
  std::uint32_t tokens = 0;  // auto reset: releases not yet taken
  // Guarded by the registry's lock; only named events have more than one.
  std::uint32_t handles = 1;
  std::string name;
};

// Never destroyed: handles may be closed from static destructors.
struct Registry {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  std::map<std::string, EventObject*> named;
};
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

EventObject* FromHandle(HANDLE handle) {
  auto* event = static_cast<EventObject*>(handle);
  return event != nullptr && event->magic == kMagic ? event : nullptr;
}

Status NewEvent(EventReset reset, EventState initial, EventObject** out) {
  *out = nullptr;
  auto* event = new (std::nothrow) EventObject;
  if (event == nullptr) return Status::Error("CreateEvent", ENOMEM);
  event->reset = reset;
  event->signaled = initial == EventState::kSignaled;
  int rc = pthread_mutex_init(&event->mutex, nullptr);
  if (rc != 0) {
    delete event;
    return Status::Error("pthread_mutex_init", rc);
  }
  pthread_condattr_t attr;
  rc = pthread_condattr_init(&attr);
  if (rc == 0) {
    rc = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    if (rc == 0) rc = pthread_cond_init(&event->cond, &attr);
    pthread_condattr_destroy(&attr);
  }
  if (rc != 0) {
    pthread_mutex_destroy(&event->mutex);
    delete event;
    return Status::Error("pthread_cond_init", rc);
  }
  *out = event;
  return Status::Ok();
}

void DestroyEvent(EventObject* event) {
  event->magic = 0;
  pthread_cond_destroy(&event->cond);
  pthread_mutex_destroy(&event->mutex);
  delete event;
}

// Lets the waiters present now go: all of them (manual reset) or one more of
// them (auto reset). Called with the event's mutex held. False when there is
// no waiter left to release.
bool ReleasePresentWaitersLocked(EventObject* event) {
  if (event->reset == EventReset::kAuto) {
    if (event->waiters <= event->tokens) return false;
    ++event->tokens;
  } else if (event->waiters == 0) {
    return false;
  }
  ++event->generation;
  pthread_cond_broadcast(&event->cond);
  return true;
}

// Whether a waiter that started under `generation` may return now; takes
// what it consumes. Called with the event's mutex held.
bool TryTakeLocked(EventObject* event, std::uint64_t generation) {
  if (event->signaled) {
    if (event->reset == EventReset::kAuto) event->signaled = false;
    return true;
  }
  if (generation == event->generation) return false;
  if (event->reset == EventReset::kManual) return true;
  if (event->tokens == 0) return false;
  --event->tokens;
  return true;
}

timespec Deadline(DWORD timeout_ms) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  timespec deadline;
  deadline.tv_sec = now.tv_sec + timeout_ms / 1000;
  long nsec = now.tv_nsec + static_cast<long>(timeout_ms % 1000) * 1000000L;
  if (nsec >= 1000000000L) {
    nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
  deadline.tv_nsec = nsec;
  return deadline;
}

}  // namespace

Status CreateEvent(EventReset reset, EventState initial, const char* name, HANDLE* handle,
                   bool* already_existed) {
  if (handle == nullptr) return Status::Error("CreateEvent", EINVAL);
  *handle = nullptr;
  if (already_existed) *already_existed = false;
  if (name == nullptr || *name == '\0') {
    EventObject* event;
    Status s = NewEvent(reset, initial, &event);
    if (s) *handle = event;
    return s;
  }
  Registry& registry = TheRegistry();
  pthread_mutex_lock(&registry.lock);
  Status status;
  auto found = registry.named.find(name);
  if (found != registry.named.end()) {
    ++found->second->handles;
    *handle = found->second;
    if (already_existed) *already_existed = true;
  } else {
    EventObject* event;
    status = NewEvent(reset, initial, &event);
    if (status) {
      try {
        event->name = name;
        registry.named.emplace(event->name, event);
        *handle = event;
      } catch (const std::bad_alloc&) {
        DestroyEvent(event);
        status = Status::Error("CreateEvent", ENOMEM);
      }
    }
  }
  pthread_mutex_unlock(&registry.lock);
  return status;
}

Status CloseEvent(HANDLE handle) {
  EventObject* event = FromHandle(handle);
  if (event == nullptr) return Status::Error("CloseEvent", EINVAL);
  if (!event->name.empty()) {
    Registry& registry = TheRegistry();
    pthread_mutex_lock(&registry.lock);
    bool last = --event->handles == 0;
    if (last) registry.named.erase(event->name);
    pthread_mutex_unlock(&registry.lock);
    if (!last) return Status::Ok();
  }
  DestroyEvent(event);
  return Status::Ok();
}

Status SetEvent(HANDLE handle) {
  EventObject* event = FromHandle(handle);
  if (event == nullptr) return Status::Error("SetEvent", EINVAL);
  pthread_mutex_lock(&event->mutex);
  if (event->reset == EventReset::kManual) {
    event->signaled = true;
    ReleasePresentWaitersLocked(event);
  } else if (!ReleasePresentWaitersLocked(event)) {
    event->signaled = true;
  }
  pthread_mutex_unlock(&event->mutex);
  return Status::Ok();
}

Status ResetEvent(HANDLE handle) {
  EventObject* event = FromHandle(handle);
  if (event == nullptr) return Status::Error("ResetEvent", EINVAL);
  pthread_mutex_lock(&event->mutex);
  event->signaled = false;
  pthread_mutex_unlock(&event->mutex);
  return Status::Ok();
}

Status PulseEvent(HANDLE handle) {
  EventObject* event = FromHandle(handle);
  if (event == nullptr) return Status::Error("PulseEvent", EINVAL);
  pthread_mutex_lock(&event->mutex);
  ReleasePresentWaitersLocked(event);
  event->signaled = false;
  pthread_mutex_unlock(&event->mutex);
  return Status::Ok();
}

WaitResult WaitForEvent(HANDLE handle, DWORD timeout_ms) {
  EventObject* event = FromHandle(handle);
  if (event == nullptr) return WaitResult::kFailed;
  pthread_mutex_lock(&event->mutex);
  const std::uint64_t generation = event->generation;
  WaitResult result = WaitResult::kTimeout;
  if (TryTakeLocked(event, generation)) {
    result = WaitResult::kSignaled;
  } else if (timeout_ms != 0) {
    const bool infinite = timeout_ms == INFINITE;
    const timespec deadline = infinite ? timespec{} : Deadline(timeout_ms);
    ++event->waiters;
    for (;;) {
      int rc = infinite ? pthread_cond_wait(&event->cond, &event->mutex)
                        : pthread_cond_timedwait(&event->cond, &event->mutex, &deadline);
      // Check before honouring a time-out: a release that raced with it
      // counted this thread as present and must not be lost.
      if (TryTakeLocked(event, generation)) {
        result = WaitResult::kSignaled;
        break;
      }
      if (rc == ETIMEDOUT) break;
      if (rc != 0 && rc != EINTR) {
        result = WaitResult::kFailed;
        break;
      }
    }
    if (--event->waiters == 0) event->tokens = 0;
  }
  pthread_mutex_unlock(&event->mutex);
  return result;
}

unsigned EventWaiterCountForTesting(HANDLE handle) {
  EventObject* event = FromHandle(handle);
  if (event == nullptr) return 0;
  pthread_mutex_lock(&event->mutex);
  unsigned waiters = event->waiters;
  pthread_mutex_unlock(&event->mutex);
  return waiters;
}

}  // namespace vx::platform
