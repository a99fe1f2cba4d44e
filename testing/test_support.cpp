/*
 * Implements the test helpers for POSIX and Windows: temporary folders removed on destruction,
 * whole-file reads and writes, scoped environment variables, and child processes that rerun this
 * test binary filtered to one test. The parent passes the child its argument through an
 * environment variable, which IsChild and ChildArg read back in the child. A ChildProcess starts
 * in its constructor. Wait or WaitWithin collects the child once and caches the status, and the
 * destructor kills and reaps a child still running. RunChild is construction followed by Wait.
 */
#include "testing/test_support.h"

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vxtest {
namespace {
// Set only in a child's environment; its presence marks a child.
const char kChildEnv[] = "VX_TEST_CHILD_ARG";
#ifdef _WIN32
// The exit code a killed child is given.
constexpr unsigned kKilledCode = 0xDEAD;
#endif
}

#ifdef _WIN32
TempDir::TempDir() {
  char base[MAX_PATH + 1];
  DWORD n = ::GetTempPathA(sizeof base, base);
  // n counts the characters written; n of sizeof base or more means the buffer was too small.
  if (n == 0 || n >= sizeof base) throw std::runtime_error("GetTempPath failed");
  std::string folder(base, n);
  if (folder.back() == '\\') folder.pop_back();
  // Shared by every TempDir of the process; with the pid and tick count it makes names distinct. A
  // name already taken is retried up to 100 times, and any other error throws at once.
  static LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + "\\vxbase-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                            std::to_string(::GetTickCount()) + "-" + std::to_string(::InterlockedIncrement(&counter));
    if (::CreateDirectoryA(candidate.c_str(), nullptr)) {
      m_path = candidate;
      return;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("CreateDirectory failed");
}
#else
TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  // mkdtemp replaces the XXXXXX in place, so it needs a writable NUL-terminated copy.
  std::string templ = std::string(base && *base ? base : "/tmp") + "/vxbase-test-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  m_path = buf.data();
}
#endif

TempDir::~TempDir() {
  // The error_code form never throws, so a folder that can't be removed is silently left behind.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

// '/' is used on Windows as well.
std::string TempDir::File(const std::string& name) const { return m_path + "/" + name; }

std::string ReadFile(const std::string& path) {
  // A missing file yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  // Truncates earlier content; write errors are not reported.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

#ifdef _WIN32
int MakeDirectory(const std::string& path, int mode) { return _mkdir(path.c_str()); }

bool FileExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
#else
int MakeDirectory(const std::string& path, int mode) { return mkdir(path.c_str(), static_cast<mode_t>(mode)); }

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
#endif

#ifdef _WIN32
bool UnderWine() {
  HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#else
bool UnderWine() { return false; }
#endif

bool IsChild() { return getenv(kChildEnv) != nullptr; }

std::string ChildArg() {
  const char* v = getenv(kChildEnv);
  return v ? v : "";
}

#ifdef _WIN32
namespace {

// The process's environment block with `name` set to `value`.
std::vector<char> EnvironmentWith(const std::string& name, const std::string& value) {
  std::vector<char> block;
  const std::string prefix = name + "=";
  if (char* env = ::GetEnvironmentStringsA()) {
    // Each entry ends with a NUL. Any entry for name, matched regardless of case, is dropped so
    // the new one is the only one.
    for (const char* p = env; *p; p += std::strlen(p) + 1) {
      if (_strnicmp(p, prefix.c_str(), prefix.size()) == 0) continue;
      block.insert(block.end(), p, p + std::strlen(p) + 1);
    }
    ::FreeEnvironmentStringsA(env);
  }
  const std::string entry = prefix + value;
  block.insert(block.end(), entry.begin(), entry.end());
  // One NUL ends the new entry; the second ends the block.
  block.push_back('\0');
  block.push_back('\0');
  return block;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& test_name, const std::string& arg) {
  char exe[MAX_PATH + 1];
  DWORD n = ::GetModuleFileNameA(nullptr, exe, sizeof exe);
  // On failure the constructor just returns; with no process, Wait gives -1.
  if (n == 0 || n >= sizeof exe) return;
  // Test names hold no blanks or quotes; only the program's path is quoted.
  std::string command = "\"" + std::string(exe, n) + "\" --gtest_filter=" + test_name + " --gtest_brief=1";
  // CreateProcessA may write into its command line, so it gets a writable copy.
  std::vector<char> command_line(command.begin(), command.end());
  command_line.push_back('\0');
  std::vector<char> environment = EnvironmentWith(kChildEnv, arg);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessA(exe, command_line.data(), nullptr, nullptr, FALSE, 0, environment.data(), nullptr,
                        &startup, &info))
    return;
  ::CloseHandle(info.hThread);
  // The process handle is kept for waiting and killing until Wait closes it.
  m_process = info.hProcess;
  m_pid = static_cast<int>(info.dwProcessId);
}

ChildProcess::~ChildProcess() {
  if (m_process) {
    Kill();
    Wait();
  }
}

int ChildProcess::Wait() {
  // After the first Wait the handle is gone, and the cached status is returned.
  if (!m_process) return m_status;
  HANDLE process = static_cast<HANDLE>(m_process);
  ::WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  m_status = ::GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
  // The raw code is kept for ExitCode even when the status becomes -1 below.
  m_exit_code = code;
  // An exception's status (0xC0000005, ...) or our own kill: not a normal end.
  if (code >= 0xC0000000u || code == kKilledCode) m_status = -1;
  ::CloseHandle(process);
  m_process = nullptr;
  m_pid = -1;
  return m_status;
}

int ChildProcess::WaitWithin(int timeout_ms) {
  if (!m_process) return m_status;
  // A timeout and a failed wait both give -2, with the child left running.
  if (::WaitForSingleObject(static_cast<HANDLE>(m_process), static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0)
    return -2;
  return Wait();
}

// The signal is ignored; the child is terminated as Kill() does.
void ChildProcess::Kill(int signal_number) { Kill(); }

void ChildProcess::Kill() {
  if (m_process) ::TerminateProcess(static_cast<HANDLE>(m_process), kKilledCode);
}
#else
ChildProcess::ChildProcess(const std::string& test_name, const std::string& arg) {
  std::string filter = "--gtest_filter=" + test_name;
  // A failed fork leaves m_pid at -1, which Wait treats as a child that never ran, returning -1.
  m_pid = fork();
  if (m_pid == 0) {
    setenv(kChildEnv, arg.c_str(), 1);
    char* argv[] = {const_cast<char*>("vxbase_tests"), const_cast<char*>(filter.c_str()),
                    const_cast<char*>("--gtest_brief=1"), nullptr};
    // /proc/self/exe is the running binary on Linux; the filter limits the rerun to one test.
    execv("/proc/self/exe", argv);
    // _exit ends the copied process without running the parent's exit handlers.
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (m_pid > 0) {
    // Killing then reaping keeps a running child from outliving the test or staying a zombie.
    kill(m_pid, SIGKILL);
    Wait();
  }
}

int ChildProcess::Wait() {
  if (m_pid <= 0) return m_status;
  int status = 0;
  while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
  // A child ended by a signal gets status -1 and exit code 0, with the signal kept for TermSignal.
  m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m_exit_code = WIFEXITED(status) ? static_cast<unsigned>(WEXITSTATUS(status)) : 0;
  m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return m_status;
}

int ChildProcess::WaitWithin(int timeout_ms) {
  if (m_pid <= 0) return m_status;
  // Polls every 10 ms. With timeout_ms 25 it polls at 0, 10, 20 and 30 ms of waiting, and returns
  // -2 after the fourth poll. A timeout of 0 polls once.
  for (int waited = 0;; waited += 10) {
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      m_pid = -1;
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      m_exit_code = WIFEXITED(status) ? static_cast<unsigned>(WEXITSTATUS(status)) : 0;
      m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      return m_status;
    }
    // EINTR is retried on the next poll; other errors give -1 without collecting the child.
    if (r < 0 && errno != EINTR) return -1;
    if (waited >= timeout_ms) return -2;
    usleep(10000);
  }
}

void ChildProcess::Kill(int signal_number) {
  if (m_pid > 0) kill(m_pid, signal_number);
}

void ChildProcess::Kill() { Kill(SIGKILL); }
#endif

// The destructor then finds the child already collected and does nothing more.
int RunChild(const std::string& test_name, const std::string& arg) {
  ChildProcess child(test_name, arg);
  return child.Wait();
}

#ifdef _WIN32
// _putenv_s sets the C runtime's copy and the process's own environment;
// an empty value removes the variable (Windows has no empty variables).
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
  // The old value is copied before the change, since setting the variable may invalidate getenv's
  // pointer.
  const char* old = getenv(name);
  m_had = old != nullptr;
  if (m_had) m_old = old;
  _putenv_s(name, value.c_str());
}

ScopedEnv::~ScopedEnv() { _putenv_s(m_name.c_str(), m_had ? m_old.c_str() : ""); }
#else
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
  const char* old = getenv(name);
  m_had = old != nullptr;
  if (m_had) m_old = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (m_had)
    setenv(m_name.c_str(), m_old.c_str(), 1);
  else
    unsetenv(m_name.c_str());
}
#endif

}  // namespace vxtest
