#pragma once
// Files and directory searches on Linux, behaving as the Windows calls the
// program makes on its own system: searches match long names the way
// FindFirstFile does, and deletion refuses what DeleteFile refuses.
#include <string>

#include "os/FileSystem.h"

namespace os {

class PosixFileSystem : public FileSystem {
 public:
  char Separator() const override { return '/'; }
  std::unique_ptr<File> OpenShared(const std::string& path) override;
  std::unique_ptr<DirectorySearch> Search(const std::string& folder_and_pattern) override;
  bool Remove(const std::string& path) override;
  bool Append(const std::string& path, const std::string& bytes) override;
};

// Whether a long file name matches a search pattern as FindFirstFile matches
// it: without regard to letter case, "*.*" meaning every name, and the DOS
// rules for '*' before a dot, '?' at a dot or the end, and a dot before a
// wildcard. Short 8.3 names are not considered.
bool MatchesSearchPattern(const std::string& pattern, const std::string& name);

}  // namespace os
