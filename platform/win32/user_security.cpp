// The current user's access lists: a descriptor made from its SDDL text, and
// a check of an existing object's owner and access list.
#include "platform/win32/user_security_internal.h"

#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <vector>

#include "platform/win32/win_error_internal.h"

namespace vx::platform::detail {
namespace {

// The token's user as a SID of its own (copied, freed by the caller).
bool CurrentUserSid(std::vector<unsigned char>* sid) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  // The sizing call just above only reports the needed size in `size`; a buffer of at least one
  // byte keeps data() non-null, and if the reported size was 0 the second call fails and false is
  // returned.
  std::vector<unsigned char> buf(size > 0 ? size : 1);
  bool ok = ::GetTokenInformation(token, TokenUser, buf.data(), size, &size) != FALSE;
  ::CloseHandle(token);
  if (!ok) return false;
  // `user` points into `buf`, so it is copied into `sid` before `buf` is freed at return.
  PSID user = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  sid->resize(::GetLengthSid(user));
  return ::CopySid(static_cast<DWORD>(sid->size()), sid->data(), user) != FALSE;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return ::IsWellKnownSid(sid, type) != FALSE; }

}  // namespace

bool CurrentUserSidText(std::string* text) {
  std::vector<unsigned char> sid;
  if (!CurrentUserSid(&sid)) return false;
  char* s = nullptr;
  // The string is allocated by the system and released with LocalFree once copied.
  if (!::ConvertSidToStringSidA(sid.data(), &s)) return false;
  *text = s;
  ::LocalFree(s);
  return true;
}

bool UserOnlyDescriptor(PSECURITY_DESCRIPTOR* sd) {
  std::string sid;
  if (!CurrentUserSidText(&sid)) return false;
  // For SID S-1-5-21-1-2-3-1001 this gives
  // "O:S-1-5-21-1-2-3-1001D:P(A;;GA;;;S-1-5-21-1-2-3-1001)": that owner, a protected access list
  // ignoring inherited entries, and one allow-all entry.
  std::string sddl = "O:" + sid + "D:P(A;;GA;;;" + sid + ")";
  return ::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, sd, nullptr) !=
         FALSE;
}

Status CheckUserOnly(HANDLE handle, SE_OBJECT_TYPE type) {
  std::vector<unsigned char> user;
  if (!CurrentUserSid(&user)) return LastError("GetTokenInformation");
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  // `owner` and `dacl` point into `sd`, which is released with LocalFree after the checks.
  DWORD r = ::GetSecurityInfo(handle, type, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &sd);
  if (r != ERROR_SUCCESS) return Status::Error("GetSecurityInfo", ErrnoFromWin32(r));
  // Each later check runs only while `s` still holds success, so the first refusal found is the
  // one returned.
  Status s;
  if (owner == nullptr || !::EqualSid(owner, user.data())) s = Status::Error("GetSecurityInfo", EACCES);
  // No access list at all lets everybody in.
  if (s && dacl == nullptr) s = Status::Error("GetSecurityInfo", EACCES);
  for (DWORD i = 0; s && i < dacl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace))) {
      s = LastError("GetAce");
      break;
    }
    if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;  // denials and audits open nothing
    PSID who = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    // An allow entry with no access bits grants nothing.
    if (reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask == 0) continue;
    // Only the user, LocalSystem and Administrators may hold granting entries; any other grantee
    // makes the result EACCES and ends the loop.
    if (::EqualSid(who, user.data()) || IsWellKnown(who, WinLocalSystemSid) ||
        IsWellKnown(who, WinBuiltinAdministratorsSid))
      continue;
    s = Status::Error("GetSecurityInfo", EACCES);
  }
  ::LocalFree(sd);
  return s;
}

}  // namespace vx::platform::detail
