// Test access to a CLog's insides: the writer thread.
#ifndef VXBASE_DIAGNOSTICS_LOG_INTERNAL_H
#define VXBASE_DIAGNOSTICS_LOG_INTERNAL_H

#include "diagnostics/log.h"

namespace vx::detail {

struct LogTestAccess {
  static bool WriterRunning(CLog& log);
};

}  // namespace vx::detail

#endif
