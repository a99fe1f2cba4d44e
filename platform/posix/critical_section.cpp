// POSIX critical sections: a pthread mutex of type PTHREAD_MUTEX_RECURSIVE,
// constructed in place inside the CRITICAL_SECTION record. pthread mutexes
// are not movable, which matches the Windows rule that a section record is
// never copied or moved while initialised. Unlike Windows there is no spin
// count and no debug information.
#include "platform/critical_section.h"

#include <pthread.h>

#include <cerrno>
#include <new>

namespace vx::platform {
namespace {
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::Opaque),
              "the native mutex must fit the CRITICAL_SECTION record");
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION),
              "the CRITICAL_SECTION record must be aligned for the native mutex");

pthread_mutex_t* Native(CRITICAL_SECTION* section) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(section->Opaque));
}
}  // namespace

Status InitializeCriticalSection(CRITICAL_SECTION* section) {
  if (section == nullptr) return Status::Error("pthread_mutex_init", EINVAL);
  pthread_mutexattr_t attr;
  int rc = pthread_mutexattr_init(&attr);
  if (rc != 0) return Status::Error("pthread_mutexattr_init", rc);
  rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  if (rc == 0) {
    auto* mutex = new (section->Opaque) pthread_mutex_t;
    rc = pthread_mutex_init(mutex, &attr);
  }
  pthread_mutexattr_destroy(&attr);
  return rc == 0 ? Status::Ok() : Status::Error("pthread_mutex_init", rc);
}

Status DeleteCriticalSection(CRITICAL_SECTION* section) {
  if (section == nullptr) return Status::Error("pthread_mutex_destroy", EINVAL);
  int rc = pthread_mutex_destroy(Native(section));
  return rc == 0 ? Status::Ok() : Status::Error("pthread_mutex_destroy", rc);
}

Status EnterCriticalSection(CRITICAL_SECTION* section) {
  if (section == nullptr) return Status::Error("pthread_mutex_lock", EINVAL);
  int rc = pthread_mutex_lock(Native(section));
  return rc == 0 ? Status::Ok() : Status::Error("pthread_mutex_lock", rc);
}

Status LeaveCriticalSection(CRITICAL_SECTION* section) {
  if (section == nullptr) return Status::Error("pthread_mutex_unlock", EINVAL);
  int rc = pthread_mutex_unlock(Native(section));
  return rc == 0 ? Status::Ok() : Status::Error("pthread_mutex_unlock", rc);
}

bool TryEnterCriticalSection(CRITICAL_SECTION* section) {
  return section != nullptr && pthread_mutex_trylock(Native(section)) == 0;
}

}  // namespace vx::platform
