// CLog. The object holds the level masks and a counted pointer to a
// LogCore, which the writer thread shares, so a writer thread that cannot be
// waited for is never left pointing at freed state. Every call reaches the
// core through LogCoreUse; the log's end takes the pointer away first and
// then waits for the calls that got it before, so a call that overlaps the
// end does nothing and nothing it uses is freed under it.
//
// Locks, always taken in this order: the drain lock (one batch of queued
// lines written at a time, oldest first), the named mutex, control (the
// log's own lock, exclusive, recursive for its owner), and the queue lock
// (held only to append or swap). Every write happens under control: one
// lstat tells whether the name still leads to the open file (else the file
// is opened again), then the line is appended whole or not at all. Close
// clears the open flag before it takes control, so callers that come later
// never queue up before it.
#include "diagnostics/log.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/log_internal.h"
#include "platform/append_file.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/named_mutex.h"
#include "platform/semaphore.h"
#include "platform/thread.h"

namespace vx::detail {
namespace {

constexpr std::size_t kMaxLineBeforeEnd = 1022;  // characters before CR LF
constexpr std::size_t kLineBuffer = kMaxLineBeforeEnd + 3;
constexpr std::size_t kDebugPiece = 2047;
constexpr std::size_t kMaxTag = 64;
constexpr std::size_t kKeepBatchCapacity = 1 << 20;
// Identifies the calling thread for the recursive control lock.
thread_local char t_thread_token;

char* PutDigits2(char* p, unsigned v) {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
  return p + 2;
}

// Builds one line in `out` (kLineBuffer bytes) and returns its length: the
// header "MM/DD/YY hh:mm:ss.mmm TAG: ", the message cut to what fits in
// 1022 characters, then CR LF.
std::size_t FormatLine(char* out, const char* tag, const char* format, va_list args) {
  SYSTEMTIME t;
  platform::GetLocalTime(&t);
  char* p = out;
  p = PutDigits2(p, t.wMonth);
  *p++ = '/';
  p = PutDigits2(p, t.wDay);
  *p++ = '/';
  p = PutDigits2(p, t.wYear % 100u);
  *p++ = ' ';
  p = PutDigits2(p, t.wHour);
  *p++ = ':';
  p = PutDigits2(p, t.wMinute);
  *p++ = ':';
  p = PutDigits2(p, t.wSecond);
  *p++ = '.';
  *p++ = static_cast<char>('0' + t.wMilliseconds / 100 % 10);
  p = PutDigits2(p, t.wMilliseconds % 100u);
  *p++ = ' ';
  if (tag != nullptr) {
    for (std::size_t i = 0; i < kMaxTag && tag[i] != '\0'; ++i) *p++ = tag[i];
  }
  *p++ = ':';
  *p++ = ' ';
  std::size_t room = kMaxLineBeforeEnd - static_cast<std::size_t>(p - out);
  std::size_t n;
  if (format == nullptr) {
    static const char kNull[] = "(null)";
    n = sizeof kNull - 1;
    std::memcpy(p, kNull, n);
  } else {
    int r = std::vsnprintf(p, room + 1, format, args);
    n = r < 0 ? 0 : static_cast<std::size_t>(r);
    if (n > room) n = room;
  }
  p += n;
  *p++ = '\r';
  *p++ = '\n';
  *p = '\0';
  return static_cast<std::size_t>(p - out);
}

// An exclusive lock that the owning thread may take again.
class ControlLock {
 public:
  void Lock() {
    if (HeldByMe()) {
      ++m_depth;
      return;
    }
    m_lock.lock();
    m_owner.store(&t_thread_token, std::memory_order_relaxed);
    m_depth = 1;
  }
  void Unlock() {
    if (!HeldByMe()) return;
    if (--m_depth > 0) return;
    m_owner.store(nullptr, std::memory_order_relaxed);
    m_lock.unlock();
  }
  bool HeldByMe() const { return m_owner.load(std::memory_order_relaxed) == &t_thread_token; }

 private:
  std::mutex m_lock;
  std::atomic<const void*> m_owner{nullptr};
  unsigned m_depth = 0;  // owner only
};

void SendToDebugger(const char* data, std::size_t size) {
  char piece[kDebugPiece + 1];
  while (size > 0) {
    std::size_t n = size < kDebugPiece ? size : kDebugPiece;
    std::memcpy(piece, data, n);
    piece[n] = '\0';
    platform::OutputDebugText(piece, n);
    data += n;
    size -= n;
  }
}

}  // namespace

class LogCore : public std::enable_shared_from_this<LogCore> {
 public:
  explicit LogCore(const char* file_name) {
    std::size_t length = file_name == nullptr ? 0 : std::strlen(file_name);
    // A name too long for the file-name field is refused rather than cut,
    // which would name another file.
    if (length > MAX_PATH) length = 0;
    std::memcpy(m_file_name, file_name == nullptr ? "" : file_name, length);
    m_file_name[length] = '\0';
    m_path.assign(m_file_name, length);
  }

  ~LogCore() {
    if (m_writer.IsStarted()) m_writer.Detach();
  }

  std::atomic<bool> m_open{false};
  const char* FileName() const { return m_file_name; }
  const std::string& Path() const { return m_path; }

  // --- named mutex ----------------------------------------------------
  // A null or empty name, or a mutex that cannot be opened, leaves the log
  // without one.
  void SetNamedMutex(const char* name) {
    std::shared_ptr<platform::NamedMutex> mutex;
    if (name != nullptr && name[0] != '\0') {
      mutex = std::make_shared<platform::NamedMutex>();
      if (!mutex->Open(name)) mutex.reset();
    }
    std::lock_guard<std::mutex> lock(m_mutex_slot);
    m_named_mutex = std::move(mutex);
    m_has_named_mutex.store(m_named_mutex != nullptr, std::memory_order_release);
  }
  std::shared_ptr<platform::NamedMutex> NamedMutex() {
    if (!m_has_named_mutex.load(std::memory_order_acquire)) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex_slot);
    return m_named_mutex;
  }

  // --- control --------------------------------------------------------
  void GetControl() {
    std::shared_ptr<platform::NamedMutex> mutex = NamedMutex();
    if (mutex) mutex->Lock();  // a failed lock leaves only the in-process lock
    m_control.Lock();
    m_control_mutexes.push_back(std::move(mutex));
  }
  void ReleaseControl() {
    if (!m_control.HeldByMe()) return;
    std::shared_ptr<platform::NamedMutex> mutex = std::move(m_control_mutexes.back());
    m_control_mutexes.pop_back();
    if (mutex) mutex->Unlock();
    m_control.Unlock();
  }

  // --- the file (control held) ----------------------------------------
  bool OpenFileLocked(bool truncate) {
    if (m_file.IsOpen()) return true;
    if (m_path.empty()) return false;
    return m_file.Open(m_path, truncate).ok();
  }
  void CloseFileLocked() { m_file.Close(); }
  // Whether a file that is still the log's file is open, creating it again
  // when it was deleted, moved away or replaced.
  bool EnsureFileLocked() {
    if (m_file.IsOpen()) {
      if (m_file.IsStillAt(m_path)) return true;
      CloseFileLocked();
    }
    return OpenFileLocked(false);
  }
  // Appends whole lines; a line the file cannot take is dropped whole. When
  // a batch does not fit, its lines are tried one by one, so that as many
  // whole lines as fit are kept.
  void WriteLocked(const char* data, std::size_t size) {
    if (!EnsureFileLocked()) return;
    if (m_file.Append(data, size).ok()) return;
    const char* end = data + size;
    while (data < end) {
      const char* line_end = data;
      while (line_end < end && !(line_end[0] == '\r' && line_end + 1 < end && line_end[1] == '\n')) ++line_end;
      line_end = line_end < end ? line_end + 2 : end;
      if (line_end - data < static_cast<std::ptrdiff_t>(size)) m_file.Append(data, static_cast<std::size_t>(line_end - data));
      data = line_end;
    }
  }

  // Writes whole lines, taking the named mutex and control.
  void WriteBytes(const char* data, std::size_t size) {
    GetControl();
    WriteLocked(data, size);
    ReleaseControl();
  }

  // --- the queue ------------------------------------------------------
  void AddLine(const char* line, std::size_t size, ULONG level) {
    if ((level & CLog::kDebugger) != 0) SendToDebugger(line, size);
    if ((level & CLog::kQueued) == 0) {
      WriteBytes(line, size);  // direct: the calling thread writes
      return;
    }
    try {
      std::lock_guard<std::mutex> lock(m_queue_lock);
      m_queue.append(line, size);
    } catch (...) {
      return;  // no memory for the line: it is dropped
    }
    m_signal.Release();  // fails harmlessly when a wake-up is already pending
  }

  // Writes every queued line as one batch. The writer thread also takes the
  // stop request that Close queued behind the lines; returns whether it did.
  bool Drain(bool for_writer) {
    std::lock_guard<std::mutex> drain(m_drain_lock);
    bool stop = false;
    {
      std::lock_guard<std::mutex> lock(m_queue_lock);
      m_batch.swap(m_queue);
      if (for_writer) {
        stop = m_stop_requested;
        m_stop_requested = false;
      }
    }
    if (!m_batch.empty()) WriteBytes(m_batch.data(), m_batch.size());
    m_batch.clear();
    if (m_batch.capacity() > kKeepBatchCapacity) std::string().swap(m_batch);
    return stop;
  }

  // --- the writer thread ----------------------------------------------
  void ServiceLoop() {
    for (;;) {
      bool signalled = false;
      m_signal.Wait(INFINITE, &signalled);
      if (Drain(true)) return;
    }
  }
  bool StartWriter() {
    std::lock_guard<std::mutex> lock(m_writer_lock);
    if (m_writer.IsStarted()) return true;
    {
      std::lock_guard<std::mutex> queue(m_queue_lock);
      m_stop_requested = false;
    }
    std::shared_ptr<LogCore> self = shared_from_this();
    return m_writer
        .Start([self]() -> unsigned {
          try {
            self->ServiceLoop();
            return 1;
          } catch (...) {
            return 0;
          }
        })
        .ok();
  }
  // Queues the stop request behind every line queued so far and waits for
  // the thread to take it. A thread that cannot be waited for is detached:
  // it holds this core and ends at the stop request.
  void StopWriter() {
    std::lock_guard<std::mutex> lock(m_writer_lock);
    if (!m_writer.IsStarted()) return;
    {
      std::lock_guard<std::mutex> queue(m_queue_lock);
      m_stop_requested = true;
    }
    m_signal.Release();
    bool ended = false;
    m_writer.Join(INFINITE, &ended);
    if (!ended) m_writer.Detach();
  }
  bool WriterRunning() {
    std::lock_guard<std::mutex> lock(m_writer_lock);
    return m_writer.IsStarted();
  }

  // Close's steps: callers that come from now on stop at the open flag, so
  // only the calls already under way can be ahead of this one at control.
  void Close() {
    m_open.store(false);
    StopWriter();
    Drain(false);
    GetControl();
    CloseFileLocked();
    ReleaseControl();
  }

 private:
  char m_file_name[MAX_PATH + 1];
  std::string m_path;

  std::mutex m_mutex_slot;
  std::shared_ptr<platform::NamedMutex> m_named_mutex;
  std::atomic<bool> m_has_named_mutex{false};

  ControlLock m_control;
  // The named mutexes taken by the nested GetControl calls of the thread
  // that holds control, so that each release gives back what it took.
  std::vector<std::shared_ptr<platform::NamedMutex>> m_control_mutexes;
  platform::AppendFile m_file;  // under control

  std::mutex m_queue_lock;
  std::string m_queue;  // whole lines, oldest first
  bool m_stop_requested = false;
  std::mutex m_drain_lock;
  std::string m_batch;  // under the drain lock
  platform::Semaphore m_signal{0, 1};

  std::mutex m_writer_lock;
  platform::Thread m_writer;
};

// A call's use of its log's core: null when the log has none or its end has
// begun. The end clears the pointer and then waits until no use counts; a
// use counts itself before it reads the pointer (both sequentially
// consistent), so either it sees null or the end sees it counted. A use that
// finds the pointer already null never touches the count, so late callers
// cannot keep the end waiting.
class LogCoreUse {
 public:
  explicit LogCoreUse(const CLog& log) {
    if (log.m_core.load(std::memory_order_relaxed) == nullptr) return;
    auto& users = const_cast<std::atomic<unsigned>&>(log.m_users);
    users.fetch_add(1);
    m_core = log.m_core.load();
    if (m_core == nullptr) {
      users.fetch_sub(1);
      return;
    }
    m_users = &users;
  }
  ~LogCoreUse() {
    if (m_users != nullptr) m_users->fetch_sub(1, std::memory_order_release);
  }
  LogCoreUse(const LogCoreUse&) = delete;
  LogCoreUse& operator=(const LogCoreUse&) = delete;
  LogCore* get() const { return m_core; }
  LogCore* operator->() const { return m_core; }
  explicit operator bool() const { return m_core != nullptr; }

 private:
  LogCore* m_core = nullptr;
  std::atomic<unsigned>* m_users = nullptr;
};

bool LogTestAccess::WriterRunning(CLog& log) {
  LogCoreUse core(log);
  return core && core->WriterRunning();
}

}  // namespace vx::detail

using vx::detail::LogCore;
using vx::detail::LogCoreUse;

namespace {
const char kOpenedBanner[] = "----- LOG FILE OPENED -----";
const char kClosedBanner[] = "----- LOG FILE CLOSED -----\r\n";
}  // namespace

CLog::CLog() : CLog("Pelvo.log", 0x5C, nullptr) {}

CLog::CLog(const char* fileName, ULONG levelMask, const char* mutexName) {
  Init(fileName, levelMask, mutexName);
}

CLog::~CLog() { Terminate(); }

void CLog::Init(const char* fileName, ULONG levelMask, const char* mutexName) {
  {
    std::lock_guard<std::mutex> lifecycle(m_lifecycle);
    TerminateLocked();
    std::shared_ptr<LogCore> core;
    try {
      core = std::make_shared<LogCore>(fileName);
    } catch (...) {
      return;  // no memory: the log stays inert
    }
    core->SetNamedMutex(mutexName);
    std::memcpy(m_file_name, core->FileName(), std::strlen(core->FileName()) + 1);
    m_level.store(levelMask);
    m_error_level.store(0);
    m_core_owner = core;
    m_core.store(core.get());
  }
  Open(false, nullptr);
}

bool CLog::Open(bool truncate, const char* mutexName) {
  LogCoreUse core(*this);
  if (!core) return false;
  if (mutexName != nullptr) core->SetNamedMutex(mutexName);
  if ((m_level.load() & kQueued) != 0 && !core->StartWriter()) return false;
  if ((m_level.load() & kEnabled) == 0) return true;
  return OpenLogFile(truncate);
}

void CLog::Enable(bool on, bool truncate) {
  LogCoreUse core(*this);
  if (!core) return;
  if (!on) {
    m_level.fetch_and(~kEnabled);
    return;
  }
  m_level.fetch_or(kEnabled);
  // A queued log closed earlier gets its writer thread back.
  if ((m_level.load() & kQueued) != 0) core->StartWriter();
  OpenLogFile(truncate);
}

bool CLog::OpenLogFile(bool truncate) {
  LogCoreUse core(*this);
  if (!core) return false;
  core->GetControl();
  bool opened = core->OpenFileLocked(truncate);
  core->ReleaseControl();
  core->m_open.store(true);
  LogInfo("%s", kOpenedBanner);
  return opened;
}

void CLog::SetTraceLevel(ULONG mask) {
  ULONG old = m_level.load();
  while (!m_level.compare_exchange_weak(old, (old & kEnabled) | (mask & ~kQueued))) {
  }
}

void CLog::SetErrorLevel(ULONG mask) { m_error_level.store(mask); }

bool CLog::IsTrace(ULONG mask) const { return m_core.load() != nullptr && (m_level.load() & mask) != 0; }

bool CLog::IsErrorLevel(ULONG mask) const {
  return m_core.load() != nullptr && (m_error_level.load() & mask) != 0;
}

bool CLog::IsEnabled() const { return m_core.load() != nullptr && (m_level.load() & kEnabled) != 0; }

bool CLog::IsOpen() const {
  LogCoreUse core(*this);
  return core && core->m_open.load();
}

const char* CLog::GetFilename() const { return m_file_name; }

// The two exported logs are destroyed at process exit, possibly while other
// threads still log to them; such calls find no core and do nothing, since
// every member the logging path reads stays valid after the destructor. The
// sanitizer's type check would flag their member calls on the ended object on
// principle, so it is left out of the logging path.
#if defined(__GNUC__)
#define VX_LOG_AFTER_END_SAFE __attribute__((no_sanitize("vptr")))
#else
#define VX_LOG_AFTER_END_SAFE
#endif

VX_LOG_AFTER_END_SAFE void CLog::Log(const char* tag, const char* format, va_list args) {
  LogCoreUse core(*this);
  if (!core || !core->m_open.load(std::memory_order_relaxed)) return;
  char line[vx::detail::kLineBuffer];
  std::size_t size = vx::detail::FormatLine(line, tag, format, args);
  core->AddLine(line, size, m_level.load(std::memory_order_relaxed));
}

// The level test needs no core: a call at a level that is off costs two
// loads.
#define VX_DEFINE_LOG_CALL(Name, bits, error_bits, tag)                                   \
  VX_LOG_AFTER_END_SAFE void CLog::Name(const char* format, ...) {                        \
    ULONG level = m_level.load(std::memory_order_relaxed);                                \
    if ((level & kEnabled) == 0 || (level & (bits)) != (bits)) return;                    \
    if ((error_bits) != 0 && (m_error_level.load(std::memory_order_relaxed) & (error_bits)) == 0) \
      return;                                                                             \
    va_list args;                                                                         \
    va_start(args, format);                                                               \
    Log(tag, format, args);                                                               \
    va_end(args);                                                                         \
  }
VX_DEFINE_LOG_CALL(Log, 0, 0, "INF")
VX_DEFINE_LOG_CALL(LogError, kErrors, 0, "ERR")
VX_DEFINE_LOG_CALL(LogWarn, kWarnings, 0, "WRN")
VX_DEFINE_LOG_CALL(LogInfo, kInfo, 0, "INF")
VX_DEFINE_LOG_CALL(LogTrace, kTrace, 0, "TRC")
VX_DEFINE_LOG_CALL(LogDebug, kDebug, 0, "DBG")
VX_DEFINE_LOG_CALL(LogErrorA, kErrors, 0x001, "ERR")
VX_DEFINE_LOG_CALL(LogErrorB, kErrors, 0x002, "ERR")
VX_DEFINE_LOG_CALL(LogErrorC, kErrors, 0x004, "ERR")
VX_DEFINE_LOG_CALL(LogErrorD, kErrors, 0x008, "ERR")
VX_DEFINE_LOG_CALL(LogErrorE, kErrors, 0x010, "ERR")
VX_DEFINE_LOG_CALL(LogErrorF, kErrors, 0x020, "ERR")
VX_DEFINE_LOG_CALL(LogErrorG, kErrors, 0x040, "ERR")
VX_DEFINE_LOG_CALL(LogErrorH, kErrors, 0x080, "ERR")
VX_DEFINE_LOG_CALL(LogErrorI, kErrors, 0x100, "ERR")
#undef VX_DEFINE_LOG_CALL

void CLog::AddToQueue(const char* line) {
  LogCoreUse core(*this);
  if (line != nullptr && core) core->AddLine(line, std::strlen(line), m_level.load());
}

void CLog::Write(const char* line) {
  LogCoreUse core(*this);
  if (line == nullptr || !core) return;
  std::size_t size = std::strlen(line);
  if ((m_level.load() & kDebugger) != 0) vx::detail::SendToDebugger(line, size);
  // Callers hold control; taking it again is harmless and makes a caller
  // that does not hold it safe as well.
  core->GetControl();
  core->WriteLocked(line, size);
  core->ReleaseControl();
}

void CLog::GetControl() {
  LogCoreUse core(*this);
  if (core) core->GetControl();
}

void CLog::ReleaseControl() {
  LogCoreUse core(*this);
  if (core) core->ReleaseControl();
}

unsigned CLog::_ServiceLoop(void* log) {
  if (log == nullptr) return 1;
  try {
    static_cast<CLog*>(log)->ServiceLoop();
    return 1;
  } catch (...) {
    return 0;
  }
}

void CLog::ServiceLoop() {
  // Holds the core by reference, not as a counted call: the loop runs until
  // a stop request, and the log's end must not wait for it.
  std::shared_ptr<LogCore> core;
  {
    std::lock_guard<std::mutex> lifecycle(m_lifecycle);
    core = m_core_owner;
  }
  if (core) core->ServiceLoop();
}

void CLog::Flush() {
  LogCoreUse core(*this);
  if (core) core->Drain(false);
}

void CLog::Close() {
  LogCoreUse core(*this);
  if (core) core->Close();
}

void CLog::Terminate() {
  std::lock_guard<std::mutex> lifecycle(m_lifecycle);
  TerminateLocked();
}

void CLog::TerminateLocked() {
  if (m_core.load() == nullptr) return;
  LogInfo("%s", kClosedBanner);
  // From here on calls find no core; wait for those that found it.
  LogCore* core = m_core.exchange(nullptr);
  while (m_users.load() != 0) std::this_thread::yield();
  core->Close();
  if (!core->Path().empty()) vx::platform::DeleteIfEmptyFile(core->Path());
  core->Drain(false);
  m_core_owner.reset();
}
