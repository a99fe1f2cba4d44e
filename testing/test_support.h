// Shared helpers for the library's tests: real temporary folders and real
// child processes (the test binary run again with a filter).
#ifndef VXBASE_TESTING_TEST_SUPPORT_H
#define VXBASE_TESTING_TEST_SUPPORT_H

#include <string>
#include <vector>

namespace vxtest {

// A fresh folder under $TMPDIR (or /tmp), removed with its content when the
// object is destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string m_path;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
// mkdir(2): 0 on success, -1 with errno set. Windows folders take no mode.
int MakeDirectory(const std::string& path, int mode = 0700);

// Sets an environment variable for the life of the object, then restores
// the earlier value (or its absence).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  bool m_had = false;
  std::string m_old;
};

// True in a process started by RunChild. Tests meant only as the child half
// of a cross-process test start with:
//   if (!vxtest::IsChild()) GTEST_SKIP() << "runs as a child process only";
// Whether the test runs under Wine (ntdll exports wine_get_version), for
// the few cases where Wine differs from Windows; false elsewhere.
bool UnderWine();

bool IsChild();
// The argument given to RunChild, for the child's own use ("" in the parent).
std::string ChildArg();

// Runs the single test `test_name` ("Suite.Name") of this test binary in a
// child process with `arg` made available through ChildArg(). Returns the
// child's exit status (0 when its test passed), or -1 when it could not be
// started or died from a signal.
int RunChild(const std::string& test_name, const std::string& arg = "");

// Starts the child without waiting; Wait() collects it. On Windows the child
// is a new process (CreateProcess) of the same program; a child that ends
// by an exception or is terminated counts as killed (-1).
class ChildProcess {
 public:
  ChildProcess(const std::string& test_name, const std::string& arg = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  int Wait();
  // As Wait, but gives up after `timeout_ms`: -2 then, and the child, still
  // running, is killed by the destructor.
  int WaitWithin(int timeout_ms);
  // The signal that ended the child (after Wait), or 0 when it exited.
  int TermSignal() const { return m_signal; }
  // The child's exit code as the system gave it (after Wait): on Windows
  // also the exception code of a child that an exception ended.
  unsigned ExitCode() const { return m_exit_code; }
  // Sends `signal_number` (POSIX only).
  void Kill(int signal_number);
  // Ends the child at once, as SIGKILL does (TerminateProcess on Windows).
  void Kill();
  int pid() const { return m_pid; }

 private:
  int m_pid = -1;
  int m_status = -1;
#ifdef _WIN32
  void* m_process = nullptr;
#endif
  int m_signal = 0;
  unsigned m_exit_code = 0;
};

}  // namespace vxtest

#endif
