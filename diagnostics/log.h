// CLog: the library's text log. A file of time-stamped lines tagged with a
// three-letter severity, filtered by a mask of levels, written either at once
// by the calling thread or through a queue that a writer thread of the log's
// own drains, and optionally serialised across processes by a named mutex.
// The library exports two logs, systemLog and errorLog; neither writes until
// somebody enables it.
#ifndef VXBASE_DIAGNOSTICS_LOG_H
#define VXBASE_DIAGNOSTICS_LOG_H

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>

#include "platform/export.h"
#include "platform/win_types.h"

#if defined(__GNUC__)
#define VX_LOG_PRINTF(format_index) __attribute__((format(printf, format_index, format_index + 1)))
#else
#define VX_LOG_PRINTF(format_index)
#endif

namespace vx::detail {
class LogCore;
class LogCoreUse;
struct LogTestAccess;
}  // namespace vx::detail

// Lines look like "07/14/05 09:03:27.045 ERR: message" and end with CR LF; a
// line holds at most 1022 characters before its CR LF (longer messages are
// cut). File names are used as given: a relative name resolves against the
// current folder each time the file is opened; names longer than 260
// characters are refused (the log then has no file and drops its lines).
//
// Threads: every operation may be called from any thread. A call that
// overlaps the log's end (Terminate, Init, the destructor, also of the two
// exported logs at process exit while other threads still log) does nothing
// once the end has begun; the end waits only for the calls already under
// way, so Close and Terminate finish in bounded time whatever other threads
// do. Lines of concurrent callers, and of other processes sharing the file
// through the log's named mutex, never interleave within a line, and a line
// is in the file whole or not at all (a full disk takes back a partial
// line). The logging calls never fail and never throw; lines that cannot be
// written are dropped.
//
// Files: a new log file gets mode 0600 (lines hold the user's search words);
// the file is never opened through a symbolic link, nor when it is not a
// regular file. Before every direct write, and before every batch of the
// writer thread, the log checks that its name still leads to the open file:
// a line written after the file was deleted or moved away goes to a new file
// of that name.
class VX_EXPORT CLog {
 public:
  // Bits of the level mask.
  static constexpr ULONG kEnabled = 0x01;   // every logging call does nothing while clear
  static constexpr ULONG kQueued = 0x02;    // lines go through the writer thread
  static constexpr ULONG kErrors = 0x04;    // LogError, LogErrorA .. LogErrorI
  static constexpr ULONG kWarnings = 0x08;  // LogWarn
  static constexpr ULONG kInfo = 0x10;      // LogInfo and the opened and closed banners
  static constexpr ULONG kTrace = 0x20;     // LogTrace
  static constexpr ULONG kDebug = 0x40;     // LogDebug
  static constexpr ULONG kDebugger = 0x80;  // written lines also go to the debugger output

  // "Pelvo.log", level mask 0x5C, no named mutex.
  CLog();
  // `fileName` null gives an empty name (no file); `mutexName` null gives no
  // named mutex. Starts the writer thread when `levelMask` has kQueued and
  // opens the file when it has kEnabled.
  CLog(const char* fileName, ULONG levelMask, const char* mutexName);
  // Terminate.
  virtual ~CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  // The constructor's steps; a log that holds anything is terminated first.
  void Init(const char* fileName, ULONG levelMask, const char* mutexName);
  // Replaces the named mutex when `mutexName` is given, starts the writer
  // thread when the mask asks for queued writing and none runs, and opens the
  // file when the log is enabled (emptying it with `truncate`). False when
  // the writer thread cannot be started or the file cannot be opened.
  bool Open(bool truncate, const char* mutexName);
  // On: sets kEnabled and opens the file (emptied with `truncate`),
  // writing the opened banner. Off: clears kEnabled; the file stays open.
  void Enable(bool on, bool truncate);
  // The new mask is `mask` with kQueued cleared and kEnabled kept as it
  // was: this never switches queued writing on, and always off.
  void SetTraceLevel(ULONG mask);
  // Nine error categories: bit k enables LogErrorA + k.
  void SetErrorLevel(ULONG mask);
  bool IsTrace(ULONG mask) const;
  bool IsErrorLevel(ULONG mask) const;
  bool IsEnabled() const;
  // The file name as given (after Terminate, the last one given). The text
  // lives in the log itself: the pointer stays valid for the log's life,
  // across Init and Terminate, and shows the name of the latest Init.
  const char* GetFilename() const;

  // printf-style logging. Log writes an "INF" line whenever the log is
  // enabled; the others also need their level bit (and LogErrorA .. I their
  // error category). A null format logs "(null)".
  void Log(const char* format, ...) VX_LOG_PRINTF(2);
  void LogError(const char* format, ...) VX_LOG_PRINTF(2);
  void LogWarn(const char* format, ...) VX_LOG_PRINTF(2);
  void LogInfo(const char* format, ...) VX_LOG_PRINTF(2);
  void LogTrace(const char* format, ...) VX_LOG_PRINTF(2);
  void LogDebug(const char* format, ...) VX_LOG_PRINTF(2);
  void LogErrorA(const char* format, ...) VX_LOG_PRINTF(2);
  void LogErrorB(const char* format, ...) VX_LOG_PRINTF(2);
  void LogErrorC(const char* format, ...) VX_LOG_PRINTF(2);
  void LogErrorD(const char* format, ...) VX_LOG_PRINTF(2);
  void LogErrorE(const char* format, ...) VX_LOG_PRINTF(2);
  void LogErrorF(const char* format, ...) VX_LOG_PRINTF(2);
  void LogErrorG(const char* format, ...) VX_LOG_PRINTF(2);
  void LogErrorH(const char* format, ...) VX_LOG_PRINTF(2);
  void LogErrorI(const char* format, ...) VX_LOG_PRINTF(2);

  // Writes every queued line, oldest first. Blocks while the writer thread
  // writes a batch. Must not be called with control held.
  void Flush();
  // Stops the writer thread (through its queue, so every line queued before
  // is written), writes what is left and closes the file. Blocks until the
  // writer thread has ended. Logging calls do nothing until the file is
  // opened again (Open on an enabled log, or Enable), which also restarts
  // the writer thread of a queued log.
  void Close();
  // Writes the closed banner, closes, deletes the file when it is empty and
  // releases everything. Final; a second call does nothing. Calls of other
  // threads from then on do nothing; those under way are waited for.
  void Terminate();

 protected:
  // Opens the file if it is not open (emptying a new file with `truncate`),
  // sets the open flag even when that fails, writes the opened banner and
  // returns whether a file is open.
  bool OpenLogFile(bool truncate);
  bool IsOpen() const;
  // Builds a line with `tag` and hands it to AddToQueue, when the file is
  // open.
  void Log(const char* tag, const char* format, va_list args);
  // Queues `line` (with kQueued) or writes it at once. `line` is a whole
  // line with its CR LF; null is ignored.
  void AddToQueue(const char* line);
  // Writes `line` to the file (and the debugger output), re-creating a file
  // that was deleted. The caller holds control.
  void Write(const char* line);
  // Control: the named mutex (when the log has one), then the log's own
  // lock, recursively for the calling thread. ReleaseControl releases them
  // in the same order. Writing, opening and closing the file happen under
  // control.
  void GetControl();
  void ReleaseControl();
  // The writer thread's body for `log`: 1 for a null log or after a normal
  // end, 0 after an exception.
  static unsigned _ServiceLoop(void* log);
  // Writes queued lines as they come until Close asks the loop to end.
  void ServiceLoop();

 private:
  friend struct vx::detail::LogTestAccess;
  friend class vx::detail::LogCoreUse;
  // Terminate's steps, with m_lifecycle held.
  void TerminateLocked();

  // The level masks live in the object, so that a call at a level that is
  // off costs two loads.
  std::atomic<ULONG> m_level{0};
  std::atomic<ULONG> m_error_level{0};
  // The file, queue and writer thread. Null before Init and from the moment
  // the log's end begins; calls reach it only through LogCoreUse, which
  // counts them in m_users so that the end can wait for them.
  std::atomic<vx::detail::LogCore*> m_core{nullptr};
  std::atomic<unsigned> m_users{0};
  // The reference that keeps m_core alive (the writer thread holds another).
  // Changed only with m_lifecycle held.
  std::shared_ptr<vx::detail::LogCore> m_core_owner;
  std::mutex m_lifecycle;
  // The name GetFilename answers, set by Init (the core keeps its own copy).
  char m_file_name[MAX_PATH + 1] = {};
};

// "Pelvo.log", level mask 0x5C; and "PelvoError.log", level mask 0x04. Built
// when the library is loaded, terminated when it is unloaded; disabled until
// somebody calls Enable.
extern VX_EXPORT CLog systemLog;
extern VX_EXPORT CLog errorLog;

#endif
