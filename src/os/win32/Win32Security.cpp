/*
 * Reads and sets the owner and access list of files and folders given by handle, and checks
 * whether the running token belongs to the Administrators group. Every check compares an owner or
 * a write-granting allow entry against SYSTEM, the Administrators group and the running user's SID
 * text from RunningUserSid, through IsTrusted. Buffers that the security functions allocate are
 * freed with LocalFree through LocalDeleter. SetOwnerAndAccess first enables the restore and
 * take-ownership privileges, then writes only the parts that change.
 */
#include "os/win32/Win32Security.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "os/win32/WideText.h"

namespace os::win32 {
namespace {

// Frees memory from the SID, SDDL and GetSecurityInfo calls, which must be released with
// LocalFree; as a unique_ptr deleter it frees that memory on every early return too.
struct LocalDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

// Empty for a null SID or a failed conversion, so an unreadable owner still gives a message
// instead of a fault; the returned wstring copies the text before the buffer is freed.
std::wstring SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!sid || !ConvertSidToStringSidW(sid, &text)) return {};
  const std::unique_ptr<wchar_t, LocalDeleter> owned(text);
  return text;
}

// Rights that let a holder write into, delete or re-own what they apply to.
constexpr DWORD kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                  FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                  GENERIC_ALL;

// An empty user, meaning the token could not be read, never matches, so only SYSTEM and the
// Administrators count then.
bool IsTrusted(PSID sid, const std::wstring& user) {
  if (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) return true;
  return !user.empty() && SidText(sid) == user;
}

// Every failure here is silent and AdjustTokenPrivileges' result is not checked; a missing
// privilege shows up only when the later SetSecurityInfo call fails.
void EnablePrivilege(const wchar_t* name) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid))
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  CloseHandle(token);
}

}  // namespace

std::wstring RunningUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // The first call only asks for the size and is expected to fail. A size of zero still gets a
  // one-byte buffer so that data() is valid; the second call then fails and the result stays
  // empty.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size ? size : 1);
  std::wstring sid;
  if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
    sid = SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
  CloseHandle(token);
  return sid;
}

std::wstring OwnFolderSddl(const std::wstring& owner_sid) {
  // P: protected, nothing inherited; OICI: files and folders made inside
  // get the same entries.
  return L"O:" + owner_sid + L"D:P(A;OICI;FA;;;" + owner_sid + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
}

// Only the owner and the access list are asked for, so the text leaves out the group and audit
// parts.
std::wstring ReadBackSddl(const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return {};
  const std::unique_ptr<void, LocalDeleter> owned(descriptor);
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
    return {};
  const std::unique_ptr<wchar_t, LocalDeleter> owned_text(text);
  return text;
}

// Returns at the first problem found, in this order: an unreadable descriptor, an untrusted or
// missing owner, a null access list, then the first allow entry that grants a changing right to
// anyone else. Deny entries, other entry types and inherit-only entries, which do not apply to
// this object itself, are skipped.
std::string NotTheAdminsAlone(HANDLE handle) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                      nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return "its owner and access list cannot be read";
  const std::unique_ptr<void, LocalDeleter> owned(descriptor);
  const std::wstring user = RunningUserSid();
  if (!owner || !IsTrusted(owner, user))
    return "owned by " + FromWide(SidText(owner)) + ", neither the running user nor the administrators";
  if (!dacl) return "open to everyone (no access list)";
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) return "its access list cannot be read";
    const auto* header = static_cast<ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    // The SID is stored inline, starting at SidStart, so that field's address is the SID itself.
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if ((allowed->Mask & kChangingRights) && !IsTrusted(sid, user))
      return "writable by " + FromWide(SidText(sid)) + ", not only by its owner and the administrators";
  }
  return {};
}

bool OwnedByTheAdmins(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return false;
  const std::unique_ptr<void, LocalDeleter> owned(descriptor);
  // A descriptor that cannot be read counts as not owned by the admins.
  return owner && IsTrusted(owner, RunningUserSid());
}

std::string OwnerSid(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return {};
  const std::unique_ptr<void, LocalDeleter> owned(descriptor);
  return FromWide(SidText(owner));
}

Status SetOwnerAndAccess(HANDLE handle, const std::wstring& owner_sid, bool protect) {
  // An owner other than oneself takes the restore privilege; an admin's
  // token holds it, disabled.
  EnablePrivilege(L"SeRestorePrivilege");
  EnablePrivilege(L"SeTakeOwnershipPrivilege");
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(owner_sid.c_str(), &sid)) return Status::Failed(LastErrorText());
  const std::unique_ptr<void, LocalDeleter> owned_sid(sid);
  // An owner that is already the one asked for is left as it is: setting it
  // takes a privilege the runner need not hold.
  SECURITY_INFORMATION what = FromWide(owner_sid) == OwnerSid(handle) ? 0 : OWNER_SECURITY_INFORMATION;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (protect) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(OwnFolderSddl(RunningUserSid()).c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
      return Status::Failed(LastErrorText());
    BOOL present = FALSE, defaulted = FALSE;
    // The DACL points into descriptor, so owned_descriptor must keep it alive until
    // SetSecurityInfo has run.
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    what |= DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
  }
  const std::unique_ptr<void, LocalDeleter> owned_descriptor(descriptor);
  // The owner is already right and no protection was asked for, so no call is made and no
  // privilege is needed.
  if (what == 0) return Status::Done();
  const DWORD set = SetSecurityInfo(handle, SE_FILE_OBJECT, what, sid, nullptr, dacl, nullptr);
  if (set != ERROR_SUCCESS) {
    // SetSecurityInfo returns its error instead of setting the last error, so it is stored here
    // for LastErrorText to read.
    SetLastError(set);
    return Status::Failed(LastErrorText());
  }
  return Status::Done();
}

bool RunsAsAdministrator() {
  BYTE sid_buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid_buffer;
  // The buffer is sized for any SID. CheckTokenMembership with a null token checks the caller's
  // effective token, so an administrator running unelevated under UAC is not counted as a member.
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid_buffer, &size)) return false;
  BOOL member = FALSE;
  return CheckTokenMembership(nullptr, sid_buffer, &member) && member;
}

}  // namespace os::win32
