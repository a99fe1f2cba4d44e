#include "testing/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vxtest {
namespace {
const char kChildEnv[] = "VX_TEST_CHILD_ARG";
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/vxbase-test-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  m_path = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::File(const std::string& name) const { return m_path + "/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool IsChild() { return getenv(kChildEnv) != nullptr; }

std::string ChildArg() {
  const char* v = getenv(kChildEnv);
  return v ? v : "";
}

ChildProcess::ChildProcess(const std::string& test_name, const std::string& arg) {
  std::string filter = "--gtest_filter=" + test_name;
  m_pid = fork();
  if (m_pid == 0) {
    setenv(kChildEnv, arg.c_str(), 1);
    char* argv[] = {const_cast<char*>("vxbase_tests"), const_cast<char*>(filter.c_str()),
                    const_cast<char*>("--gtest_brief=1"), nullptr};
    execv("/proc/self/exe", argv);
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (m_pid > 0) {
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
  m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m_status;
}

int ChildProcess::WaitWithin(int timeout_ms) {
  if (m_pid <= 0) return m_status;
  for (int waited = 0;; waited += 10) {
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      m_pid = -1;
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return m_status;
    }
    if (r < 0 && errno != EINTR) return -1;
    if (waited >= timeout_ms) return -2;
    usleep(10000);
  }
}

void ChildProcess::Kill(int signal_number) {
  if (m_pid > 0) kill(m_pid, signal_number);
}

int RunChild(const std::string& test_name, const std::string& arg) {
  ChildProcess child(test_name, arg);
  return child.Wait();
}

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

}  // namespace vxtest
