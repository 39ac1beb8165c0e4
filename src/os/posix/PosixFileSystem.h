#pragma once
// Files and directory searches on Linux, behaving as the Windows calls the
// program makes on its own system: searches match long names the way
// FindFirstFile does, and deletion refuses what DeleteFile refuses.
#include <string>

#include "os/FileSystem.h"
#include "os/posix/SearchPattern.h"

namespace os {

class PosixFileSystem : public FileSystem {
 public:
  char Separator() const override { return '/'; }
  std::unique_ptr<File> OpenShared(const std::string& path) override;
  std::unique_ptr<DirectorySearch> Search(const std::string& folder_and_pattern) override;
  bool Remove(const std::string& path) override;
  bool Append(const std::string& path, const std::string& bytes) override;
};

}  // namespace os
