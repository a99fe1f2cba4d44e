// Diagnostics: a log file of its own, and the library's two shared logs.
#include <vxbase.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  const std::string file = std::string(argc > 1 ? argv[1] : "/tmp") + "/example.log";
  {
    // Errors, warnings and information, written at once by the caller.
    CLog log(file.c_str(), CLog::kErrors | CLog::kWarnings | CLog::kInfo, nullptr);
    log.Enable(true, /*truncate=*/true);
    log.LogInfo("searching for %s", "heart attack");
    log.LogWarn("page %d was slow", 2);
    log.LogTrace("not written: trace is not in the level mask");
  }  // the destructor writes the closing line and closes the file
  std::cout << std::ifstream(file).rdbuf();

  // systemLog and errorLog are shared by the client and every engine module;
  // nothing is written until the application enables them.
  std::printf("systemLog enabled: %s\n", systemLog.IsEnabled() ? "yes" : "no");
  return 0;
}
