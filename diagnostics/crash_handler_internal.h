// Test hooks of the crash handler.
#ifndef VXBASE_DIAGNOSTICS_CRASH_HANDLER_INTERNAL_H
#define VXBASE_DIAGNOSTICS_CRASH_HANDLER_INTERNAL_H

namespace vx::detail {

// Names the report's files after `path` instead of the executable (null
// goes back to the executable).
void SetCrashExecutablePathForTesting(const char* path);
// The crash log path and dump path that a report would use now.
void CrashReportPathsForTesting(char* log, char* dump, unsigned size);

}  // namespace vx::detail

#endif
