#pragma once
// What the Windows files and the program's own folders share.
#include <windows.h>

#include <string>

#include "os/FileSystem.h"
#include "os/Result.h"

namespace os::win32 {

// A file's size, attributes and last write as the system tells them.
FileFacts FactsOf(const BY_HANDLE_FILE_INFORMATION& info);
// Nanoseconds since 1970 of a time the system gives in 100-ns ticks since
// 1601.
std::int64_t FromFileTicks(std::int64_t ticks);

// Which file `handle` is and who owns it (not where it lies).
FileIdentity IdentityOf(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info);

// The path the system has for an open file or folder now, links and
// junctions resolved, in drive-letter ("C:\...") or UNC ("\\server\...")
// form.
Result<std::string> FinalPath(HANDLE handle);

// An open folder's identity, as OwnFolder::Identity gives it, and that of the
// folder at `folder` (opened as itself, never through a junction there).
Result<std::string> IdentityOf(HANDLE handle);
Result<std::string> FolderIdentityAt(const std::string& folder);

}  // namespace os::win32
