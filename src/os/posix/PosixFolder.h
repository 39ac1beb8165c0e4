#pragma once
// What the Linux files and the program's own folders share: the open
// folder's descriptor, and how a folder's path and identity are told.
#include <sys/stat.h>

#include <string>

#include "os/OwnFolder.h"

namespace os {

// The descriptor of a folder opened by this system's calls; -1 for a
// folder of another kind.
int PosixFolderDescriptor(OwnFolder& folder);

// The path the system has for an open descriptor now, links resolved; a
// folder's ends in '/'.
Result<std::string> PathOfDescriptor(int fd);

// A folder's exact identity from its status, as ExactId gives it.
std::string IdentityOf(const struct stat& info);

}  // namespace os
