#pragma once
// Owners and access lists of the program's own folders and held files.
#include <windows.h>

#include <string>

#include "os/Result.h"

namespace os::win32 {

// The running user's SID as text ("S-1-5-21-..."); empty when the token
// cannot be read.
std::wstring RunningUserSid();

// The security descriptor of a quarantine folder and of what it holds, in
// SDDL: owned by `owner_sid`, with a protected access list (nothing is
// inherited from the parent) that gives full access to that user, SYSTEM
// and the Administrators, and to nobody else.
std::wstring OwnFolderSddl(const std::wstring& owner_sid);

// The SDDL of the descriptor `sddl` after the system has read it: what a
// folder made with it would carry. Empty when the system refuses it.
std::wstring ReadBackSddl(const std::wstring& sddl);

// Why a folder or file with this handle is not the admin's alone (owned by
// the running user, SYSTEM or Administrators; no one else allowed to write
// or change it), or empty when it is.
std::string NotTheAdminsAlone(HANDLE handle);

// Whether `handle` is owned by the running user, SYSTEM or Administrators:
// a file an elevated run may write to without being turned against itself.
bool OwnedByTheAdmins(HANDLE handle);

// The owner of `handle` as SID text; empty when it cannot be read.
std::string OwnerSid(HANDLE handle);

// Gives `handle` (opened with WRITE_OWNER and WRITE_DAC) the owner
// `owner_sid`, enabling the restore privilege where the token holds it,
// and, with `protect`, the folder's protected access list.
Status SetOwnerAndAccess(HANDLE handle, const std::wstring& owner_sid, bool protect);

// Whether the running user is an administrator (or SYSTEM), who may take
// over any file.
bool RunsAsAdministrator();

}  // namespace os::win32
