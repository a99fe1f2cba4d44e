// Test access to a CLog's insides: the file watch that spots a deleted log
// file, and the writer thread.
#ifndef VXBASE_DIAGNOSTICS_LOG_INTERNAL_H
#define VXBASE_DIAGNOSTICS_LOG_INTERNAL_H

#include "diagnostics/log.h"

namespace vx::detail {

struct LogTestAccess {
  // Waits until the log's watch has seen its file change (deleted, moved);
  // true at once when the log checks on every write instead.
  static bool WaitForFileChange(CLog& log, DWORD timeout_ms);
  static bool WriterRunning(CLog& log);
};

}  // namespace vx::detail

#endif
