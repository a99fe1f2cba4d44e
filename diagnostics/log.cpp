// CLog. The object is a thin handle on a LogCore, which the writer thread
// shares, so a writer thread that cannot be waited for is never left pointing
// at freed state.
//
// Locks, always taken in this order: the drain lock (one batch of queued
// lines written at a time, oldest first), the named mutex, control (the
// log's own lock: exclusive to open, close or re-create the file, shared to
// write a line), and the queue lock (held only to append or swap). Files are
// opened in append mode, so each line is one write(2) that lands whole at the
// end of the file even while other threads or processes append; that is why
// plain writes need control only shared, and threads writing at the same
// moment do not wait for each other in the library. Whether the file is
// still there is answered by a file watch without a system call; only when
// the watch has seen a change is the file looked up and, when it is gone,
// created again.
#include "diagnostics/log.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "diagnostics/log_internal.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/file.h"
#include "platform/file_watch.h"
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

// An exclusive lock that the owning thread may take again, which other
// threads may also hold shared while nobody holds it exclusively.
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
  void LockShared() { m_lock.lock_shared(); }
  void UnlockShared() { m_lock.unlock_shared(); }

 private:
  std::shared_mutex m_lock;
  std::atomic<const void*> m_owner{nullptr};
  unsigned m_depth = 0;  // owner only
};

}  // namespace

class LogCore : public std::enable_shared_from_this<LogCore> {
 public:
  LogCore(const char* file_name, ULONG level_mask) : m_level(level_mask) {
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

  // --- levels ---------------------------------------------------------
  ULONG Level() const { return m_level.load(std::memory_order_relaxed); }
  bool Wants(ULONG bits, ULONG error_bits) const {
    ULONG level = Level();
    if ((level & CLog::kEnabled) == 0 || (level & bits) != bits) return false;
    return error_bits == 0 || (m_error_level.load(std::memory_order_relaxed) & error_bits) != 0;
  }
  void SetBits(ULONG bits) { m_level.fetch_or(bits); }
  void ClearBits(ULONG bits) { m_level.fetch_and(~bits); }
  void SetTraceLevel(ULONG mask) {
    ULONG old = Level();
    while (!m_level.compare_exchange_weak(old, (old & CLog::kEnabled) | (mask & ~CLog::kQueued))) {
    }
  }
  std::atomic<ULONG> m_error_level{0};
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

  // --- the file (control held exclusively) ----------------------------
  bool OpenFileLocked(bool truncate) {
    if (m_file.IsOpen()) return true;
    platform::Status s =
        m_file.Open(m_path, platform::FileAccess::kWrite,
                    truncate ? platform::FileCreation::kCreateAlways : platform::FileCreation::kOpenAlways,
                    /*append=*/true);
    if (!s) return false;
    // Without a watch (no inotify left) every write looks the file up.
    m_watch.Start(m_path);
    return true;
  }
  void CloseFileLocked() {
    m_watch.Stop();
    m_file.Close();
  }
  // Whether a file that is still the log's file is open, re-creating it when
  // it was deleted or moved away.
  bool EnsureFileLocked() {
    if (m_file.IsOpen()) {
      if (!m_watch.Changed()) return true;
      m_watch.Rearm();
      if (m_file.IsAt(m_path)) return true;
      CloseFileLocked();
    }
    return OpenFileLocked(false);
  }
  void WriteLocked(const char* data, std::size_t size) {
    SendToDebugger(data, size);
    if (EnsureFileLocked()) m_file.Write(data, size);  // a failed write drops the line
  }
  void SendToDebugger(const char* data, std::size_t size) {
    if ((Level() & CLog::kDebugger) == 0) return;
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

  // Writes whole lines, taking the named mutex and control as needed.
  void WriteBytes(const char* data, std::size_t size) {
    std::shared_ptr<platform::NamedMutex> mutex = NamedMutex();
    if (mutex) mutex->Lock();
    if (m_control.HeldByMe()) {
      WriteLocked(data, size);
    } else {
      m_control.LockShared();
      if (m_file.IsOpen() && !m_watch.Changed()) {
        SendToDebugger(data, size);
        m_file.Write(data, size);
        m_control.UnlockShared();
      } else {
        m_control.UnlockShared();
        m_control.Lock();
        WriteLocked(data, size);
        m_control.Unlock();
      }
    }
    if (mutex) mutex->Unlock();
  }

  // --- the queue ------------------------------------------------------
  void AddLine(const char* line, std::size_t size) {
    if ((Level() & CLog::kQueued) == 0) {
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

  bool WaitForFileChange(DWORD timeout_ms) { return m_watch.WaitForChangeForTesting(timeout_ms); }

 private:
  std::atomic<ULONG> m_level;
  char m_file_name[MAX_PATH + 1];
  std::string m_path;

  std::mutex m_mutex_slot;
  std::shared_ptr<platform::NamedMutex> m_named_mutex;
  std::atomic<bool> m_has_named_mutex{false};

  ControlLock m_control;
  // The named mutexes taken by the nested GetControl calls of the thread
  // that holds control, so that each release gives back what it took.
  std::vector<std::shared_ptr<platform::NamedMutex>> m_control_mutexes;
  platform::File m_file;       // opened and closed with control exclusive
  platform::FileWatch m_watch;  // likewise

  std::mutex m_queue_lock;
  std::string m_queue;  // whole lines, oldest first
  bool m_stop_requested = false;
  std::mutex m_drain_lock;
  std::string m_batch;  // under the drain lock
  platform::Semaphore m_signal{0, 1};

  std::mutex m_writer_lock;
  platform::Thread m_writer;
};

bool LogTestAccess::WaitForFileChange(CLog& log, DWORD timeout_ms) {
  return log.m_core == nullptr || log.m_core->WaitForFileChange(timeout_ms);
}

bool LogTestAccess::WriterRunning(CLog& log) {
  return log.m_core != nullptr && log.m_core->WriterRunning();
}

}  // namespace vx::detail

using vx::detail::LogCore;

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
  Terminate();
  try {
    m_core = std::make_shared<LogCore>(fileName, levelMask);
  } catch (...) {
    return;  // no memory: the log stays inert
  }
  m_core->SetNamedMutex(mutexName);
  Open(false, nullptr);
}

bool CLog::Open(bool truncate, const char* mutexName) {
  LogCore* core = m_core.get();
  if (core == nullptr) return false;
  if (mutexName != nullptr) core->SetNamedMutex(mutexName);
  if ((core->Level() & kQueued) != 0 && !core->StartWriter()) return false;
  if ((core->Level() & kEnabled) == 0) return true;
  return OpenLogFile(truncate);
}

void CLog::Enable(bool on, bool truncate) {
  LogCore* core = m_core.get();
  if (core == nullptr) return;
  if (!on) {
    core->ClearBits(kEnabled);
    return;
  }
  core->SetBits(kEnabled);
  // A queued log closed earlier gets its writer thread back.
  if ((core->Level() & kQueued) != 0) core->StartWriter();
  OpenLogFile(truncate);
}

bool CLog::OpenLogFile(bool truncate) {
  LogCore* core = m_core.get();
  if (core == nullptr) return false;
  core->GetControl();
  bool opened = core->OpenFileLocked(truncate);
  core->ReleaseControl();
  core->m_open.store(true);
  LogInfo("%s", kOpenedBanner);
  return opened;
}

void CLog::SetTraceLevel(ULONG mask) {
  if (m_core) m_core->SetTraceLevel(mask);
}

void CLog::SetErrorLevel(ULONG mask) {
  if (m_core) m_core->m_error_level.store(mask);
}

bool CLog::IsTrace(ULONG mask) const { return m_core && (m_core->Level() & mask) != 0; }

bool CLog::IsErrorLevel(ULONG mask) const {
  return m_core && (m_core->m_error_level.load() & mask) != 0;
}

bool CLog::IsEnabled() const { return m_core && (m_core->Level() & kEnabled) != 0; }

bool CLog::IsOpen() const { return m_core && m_core->m_open.load(); }

const char* CLog::GetFilename() const { return m_core ? m_core->FileName() : ""; }

void CLog::Log(const char* tag, const char* format, va_list args) {
  LogCore* core = m_core.get();
  if (core == nullptr || !core->m_open.load(std::memory_order_relaxed)) return;
  char line[vx::detail::kLineBuffer];
  std::size_t size = vx::detail::FormatLine(line, tag, format, args);
  core->AddLine(line, size);
}

#define VX_DEFINE_LOG_CALL(Name, bits, error_bits, tag)          \
  void CLog::Name(const char* format, ...) {                     \
    LogCore* core = m_core.get();                                \
    if (core == nullptr || !core->Wants(bits, error_bits)) return; \
    va_list args;                                                \
    va_start(args, format);                                      \
    Log(tag, format, args);                                      \
    va_end(args);                                                \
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
  if (line != nullptr && m_core) m_core->AddLine(line, std::strlen(line));
}

void CLog::Write(const char* line) {
  LogCore* core = m_core.get();
  if (line == nullptr || core == nullptr) return;
  // Callers hold control; taking it again is harmless and makes a caller
  // that does not hold it safe as well.
  core->GetControl();
  core->WriteLocked(line, std::strlen(line));
  core->ReleaseControl();
}

void CLog::GetControl() {
  if (m_core) m_core->GetControl();
}

void CLog::ReleaseControl() {
  if (m_core) m_core->ReleaseControl();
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
  if (m_core) m_core->ServiceLoop();
}

void CLog::Flush() {
  if (m_core) m_core->Drain(false);
}

void CLog::Close() {
  LogCore* core = m_core.get();
  if (core == nullptr) return;
  core->StopWriter();
  core->Drain(false);
  core->GetControl();
  core->CloseFileLocked();
  core->ReleaseControl();
  core->m_open.store(false);
}

void CLog::Terminate() {
  LogCore* core = m_core.get();
  if (core == nullptr) return;
  LogInfo("%s", kClosedBanner);
  Close();
  std::int64_t size = 0;
  const std::string& path = core->Path();
  if (!path.empty() && vx::platform::PathSize(path, &size).ok() && size == 0)
    vx::platform::DeletePath(path);
  Flush();
  m_core.reset();
}
