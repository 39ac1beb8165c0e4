/*
 * Declares the Windows implementation of the FileSystem interface, which hands out files,
 * listings, folders, logs and owned folders as owning pointers wrapped in Result.
 */
#pragma once
// Files and folder listings through the wide Windows file services, with
// long-path support.
#include "os/FileSystem.h"

namespace os {

class Win32FileSystem : public FileSystem {
 public:
  // Returns the Windows backslash, so paths joined through Separator come out in Windows form.
  char Separator() const override { return '\\'; }
  int ReadAheadThreads(const std::string& folder) const override;
  Result<std::unique_ptr<File>> OpenShared(const std::string& path) override;
  Result<std::unique_ptr<FolderListing>> List(const std::string& folder) override;
  // Unlike the other openers, this gives a shared_ptr, so several holders may keep the folder.
  Result<std::shared_ptr<Folder>> OpenFolder(const std::string& folder) override;
  Result<std::string> ExactId(const std::string& folder) override;
  Result<FolderEntry> Lookup(const std::string& path) override;
  Result<std::string> FullPath(const std::string& path) override;
  // Only a bool comes back, so a failed append carries no reason.
  bool Append(const std::string& path, const std::string& bytes) override;
  Result<std::unique_ptr<LogFile>> OpenLog(const std::string& path) override;
  Result<std::unique_ptr<OwnFolder>> OpenOwnFolder(const std::string& path, bool create) override;
  Result<std::unique_ptr<OwnFolder>> OpenFolderNoLinks(const std::string& path) override;
  bool MayTakeOver(const FileOwner& owner) override;
  void BeginRealFolderView() override;
  void EndRealFolderView() override;
};

}  // namespace os
