// The user's account on POSIX: the password database (getpwuid_r) for the
// login name, the GECOS full name and the home folder; $HOME first for the
// home folder, as every desktop program does.
#include "platform/user_account.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace vx::platform {
namespace {

struct Account {
  std::string login, gecos, home;
};

// Starts the buffer at the sysconf hint (or 1024 bytes without one), retries on EINTR with the
// same size, and doubles on ERANGE while below 1 MiB: 1024 goes to 2048 and on up to 1048576,
// where a further ERANGE is returned as an error.
Status LookUpAccount(Account* account) {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::size_t size = hint > 0 ? static_cast<std::size_t>(hint) : 1024;
  for (;;) {
    std::vector<char> buffer(size);
    struct passwd pw;
    struct passwd* found = nullptr;
    int r = ::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found);
    if (r == EINTR) continue;
    if (r == ERANGE && size < (1u << 20)) {
      size *= 2;
      continue;
    }
    if (r != 0) return Status::Error("getpwuid_r", r);
    // A zero result with no entry means the uid has no account, reported as ENOENT.
    if (found == nullptr) return Status::Error("getpwuid_r", ENOENT);
    account->login = pw.pw_name ? pw.pw_name : "";
    account->gecos = pw.pw_gecos ? pw.pw_gecos : "";
    account->home = pw.pw_dir ? pw.pw_dir : "";
    return Status::Ok();
  }
}

// Keeps a lone root: "//" becomes "/", "/home/u//" becomes "/home/u".
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

Status UserLoginName(std::string* name) {
  Account account;
  Status s = LookUpAccount(&account);
  if (!s) return s;
  *name = account.login;
  return Status::Ok();
}

Status UserFullName(std::string* name) {
  Account account;
  Status s = LookUpAccount(&account);
  if (!s) return s;
  // The full name is the GECOS text up to the first comma (all of it without one); each '&' stands
  // for the login with its first letter upper-cased, so login "ann" and "& Smith" give "Ann
  // Smith".
  std::string field = account.gecos.substr(0, account.gecos.find(','));
  std::string result;
  for (char c : field) {
    if (c == '&') {
      std::string login = account.login;
      if (!login.empty())
        login[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(login[0])));
      result += login;
    } else {
      result += c;
    }
  }
  *name = result;
  return Status::Ok();
}

Status UserHomeFolder(std::string* path) {
  const char* home = std::getenv("HOME");
  // An empty or relative $HOME is ignored; the database's folder must then be absolute too, or the
  // call fails with ENOENT.
  if (home != nullptr && home[0] == '/') {
    *path = WithoutTrailingSlashes(home);
    return Status::Ok();
  }
  Account account;
  Status s = LookUpAccount(&account);
  if (!s) return s;
  if (account.home.empty() || account.home[0] != '/') return Status::Error("getpwuid_r", ENOENT);
  *path = WithoutTrailingSlashes(account.home);
  return Status::Ok();
}

}  // namespace vx::platform
