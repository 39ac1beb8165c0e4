#pragma once
// What the Windows files and the program's own folders share.
#include <windows.h>

#include <string>

#include "os/Result.h"

namespace os::win32 {

// The path the system has for an open file or folder now, links and
// junctions resolved, in drive-letter ("C:\...") or UNC ("\\server\...")
// form.
Result<std::string> FinalPath(HANDLE handle);

// An open folder's identity, as OwnFolder::Identity gives it, and that of the
// folder at `folder` (opened as itself, never through a junction there).
Result<std::string> IdentityOf(HANDLE handle);
Result<std::string> FolderIdentityAt(const std::string& folder);

}  // namespace os::win32
