#pragma once
// Files and directory searches on Linux, behaving as the Windows calls the
// program makes on its own system: folders cannot be opened as files, and
// deletion refuses what DeleteFile refuses.
#include <string>

#include "os/FileSystem.h"

namespace os {

class PosixFileSystem : public FileSystem {
 public:
  char Separator() const override { return '/'; }
  // A disk answers several reads at once; eight in flight saturate one.
  int ReadAheadThreads(const std::string&) const override { return 8; }
  Result<std::unique_ptr<File>> OpenShared(const std::string& path) override;
  Result<std::unique_ptr<FolderListing>> List(const std::string& folder) override;
  Result<std::shared_ptr<Folder>> OpenFolder(const std::string& folder) override;
  Result<std::string> ExactId(const std::string& folder) override;
  Result<FolderEntry> Lookup(const std::string& path) override;
  Result<std::string> FullPath(const std::string& path) override;
  bool Append(const std::string& path, const std::string& bytes) override;
  Result<std::unique_ptr<LogFile>> OpenLog(const std::string& path) override;
  Result<std::unique_ptr<OwnFolder>> OpenOwnFolder(const std::string& path, bool create) override;
  Result<std::unique_ptr<OwnFolder>> OpenFolderNoLinks(const std::string& path) override;
  bool MayTakeOver(const FileOwner& owner) override;
};

}  // namespace os
