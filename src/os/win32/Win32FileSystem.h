#pragma once
// Files and directory searches through the Windows file services.
#include "os/FileSystem.h"

namespace os {

class Win32FileSystem : public FileSystem {
 public:
  char Separator() const override { return '\\'; }
  std::unique_ptr<File> OpenShared(const std::string& path) override;
  std::unique_ptr<DirectorySearch> Search(const std::string& folder_and_pattern) override;
  bool Remove(const std::string& path) override;
  bool Append(const std::string& path, const std::string& bytes) override;
};

}  // namespace os
