#pragma once
// The real POSIX files, with every folder opened for a walk wrapped so that
// a test sees what is listed and opened through it, by path, and may stand
// in for the files opened.
#include <memory>
#include <string>
#include <utility>

#include "os/posix/PosixFileSystem.h"

namespace fakes {

class WatchedFolders : public os::PosixFileSystem {
 public:
  os::Result<std::shared_ptr<os::Folder>> OpenFolder(const std::string& folder) override {
    auto opened = os::PosixFileSystem::OpenFolder(folder);
    if (!opened) return opened;
    return std::shared_ptr<os::Folder>(std::make_shared<Folder>(*this, folder, std::move(*opened)));
  }

 protected:
  // `folder` (its path, ending in "/") is about to be listed.
  virtual void Listing(const std::string& /*folder*/) {}
  // The file at `path` is about to be opened through its folder.
  virtual void Opening(const std::string& /*path*/) {}
  // What the test gives for the file opened at `path`.
  virtual std::unique_ptr<os::File> Opened(const std::string& /*path*/, std::unique_ptr<os::File> file) {
    return file;
  }

 private:
  class Listed : public os::FolderListing {
   public:
    Listed(WatchedFolders& files, std::string folder, std::unique_ptr<os::FolderListing> inner)
        : files_(files), folder_(std::move(folder)), inner_(std::move(inner)) {}
    bool Next(os::FolderEntry& entry) override { return inner_->Next(entry); }
    os::Result<std::unique_ptr<os::File>> Open(const os::FolderEntry& entry) override {
      files_.Opening(folder_ + entry.name);
      auto opened = inner_->Open(entry);
      if (!opened) return opened;
      return files_.Opened(folder_ + entry.name, std::move(*opened));
    }
    os::FolderId Id() const override { return inner_->Id(); }

   private:
    WatchedFolders& files_;
    std::string folder_;
    std::unique_ptr<os::FolderListing> inner_;
  };

  class Folder : public os::Folder {
   public:
    Folder(WatchedFolders& files, std::string path, std::shared_ptr<os::Folder> inner)
        : files_(files), path_(std::move(path)), inner_(std::move(inner)) {}
    os::Result<std::unique_ptr<os::FolderListing>> List() override {
      files_.Listing(path_);
      auto listing = inner_->List();
      if (!listing) return listing;
      return std::unique_ptr<os::FolderListing>(std::make_unique<Listed>(files_, path_, std::move(*listing)));
    }
    os::Result<std::shared_ptr<os::Folder>> OpenFolder(const std::string& name) override {
      auto opened = inner_->OpenFolder(name);
      if (!opened) return opened;
      return std::shared_ptr<os::Folder>(std::make_shared<Folder>(files_, path_ + name + "/", std::move(*opened)));
    }
    os::Result<std::unique_ptr<os::File>> OpenFile(const std::string& name) override {
      files_.Opening(path_ + name);
      auto opened = inner_->OpenFile(name);
      if (!opened) return opened;
      return files_.Opened(path_ + name, std::move(*opened));
    }
    os::Result<os::FolderEntry> Lookup(const std::string& name) override { return inner_->Lookup(name); }
    os::Result<os::FolderId> Id() override { return inner_->Id(); }
    os::Result<std::string> ExactId() override { return inner_->ExactId(); }

   private:
    WatchedFolders& files_;
    std::string path_;
    std::shared_ptr<os::Folder> inner_;
  };
};

}  // namespace fakes
