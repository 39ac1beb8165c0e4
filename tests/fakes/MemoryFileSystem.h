#pragma once
// A file system held in memory, with Windows paths ("D:\sub\a.exe"), for
// tests of what the walk and the scan decide from a listing's names,
// attributes and reparse tags. Folders may be marked unreadable, as an empty
// card reader or a folder without access is.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/FileSystem.h"

namespace fakes {

class MemoryFileSystem : public os::FileSystem {
 public:
  struct Node {
    os::FolderEntry entry;
    std::string bytes;
  };
  // Entries by folder (ending in '\'), in listing order.
  std::map<std::string, std::vector<Node>> folders;
  // Folders whose listing fails, with the system's reason.
  std::map<std::string, std::string> unreadable;
  // Folders that are another folder reached again (through a link, or a
  // mount of the same tree): "D:\\a\\loop\\" -> "D:\\a\\".
  std::map<std::string, std::string> same_as;
  // Folder ids as a system gives them that cannot tell its file systems
  // apart (Wine's drive over the whole Linux tree): by folder, an id that
  // both the listing and ExactId give, shared with other folders.
  std::map<std::string, std::uint64_t> shared_ids;
  std::vector<std::string> opened, listed;
  // Open folders (os::Folder) now, the most at once, and how many opens.
  int live_folders = 0, most_live_folders = 0, folder_opens = 0;
  // Called with each folder just listed, after its entries were read: a
  // test may change what stands in it before the walk opens the next name.
  std::function<void(const std::string& folder)> after_listing;
  int real_view_begun = 0, real_view_ended = 0;

  // Adds a file (and its folders); returns its entry for further marks.
  os::FolderEntry& AddFile(const std::string& path, const std::string& bytes = {}, std::uint32_t attributes = 0,
                           std::uint32_t reparse_tag = 0) {
    Node& node = Add(path, attributes, reparse_tag);
    node.bytes = bytes;
    return node.entry;
  }
  os::FolderEntry& AddFolder(const std::string& path, std::uint32_t attributes = 0, std::uint32_t reparse_tag = 0) {
    folders.try_emplace(path + '\\');
    return Add(path, attributes | os::kAttributeDirectory, reparse_tag).entry;
  }

  char Separator() const override { return '\\'; }

  os::Result<std::unique_ptr<os::File>> OpenShared(const std::string& path) override {
    opened.push_back(path);
    Node* node = Find(path);
    if (!node || (node->entry.attributes & os::kAttributeDirectory))
      return os::Result<std::unique_ptr<os::File>>::Failed("not found");
    return std::unique_ptr<os::File>(std::make_unique<MemoryFile>(*this, path, node->bytes));
  }
  os::Result<std::unique_ptr<os::FolderListing>> List(const std::string& folder) override {
    return ListAt(folder, Resolved(folder));
  }
  // Lists the folder `real`, which the caller reached as `folder`.
  os::Result<std::unique_ptr<os::FolderListing>> ListAt(const std::string& folder, const std::string& real) {
    listed.push_back(folder);
    if (auto bad = unreadable.find(folder); bad != unreadable.end())
      return os::Result<std::unique_ptr<os::FolderListing>>::Failed(bad->second);
    auto it = folders.find(real);
    if (it == folders.end()) return os::Result<std::unique_ptr<os::FolderListing>>::Failed("not found");
    auto listing = std::make_unique<Listing>(*this, real, IdOf(real), it->second);
    if (after_listing) after_listing(folder);
    return std::unique_ptr<os::FolderListing>(std::move(listing));
  }
  // The folder a path names now, kept whatever `same_as` says later, as a
  // handle is; a sub-folder opened through it follows `same_as` as a mount
  // would, but one that has become a link or junction is refused.
  os::Result<std::shared_ptr<os::Folder>> OpenFolder(const std::string& folder) override {
    return std::shared_ptr<os::Folder>(std::make_shared<MemoryFolder>(*this, folder, Resolved(folder)));
  }
  os::Result<std::string> ExactId(const std::string& folder) override {
    const std::string real = Resolved(folder);
    if (auto shared = shared_ids.find(real); shared != shared_ids.end()) return "shared " + std::to_string(shared->second);
    return real;
  }
  // Deletes by name, refusing what DeleteFile refuses.
  os::Status Remove(const std::string& path) {
    const std::size_t cut = path.rfind('\\');
    auto it = folders.find(path.substr(0, cut + 1));
    if (it == folders.end()) return os::Status::Failed("not found");
    auto& nodes = it->second;
    auto node = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.entry.name == path.substr(cut + 1); });
    if (node == nodes.end()) return os::Status::Failed("not found");
    if (node->entry.attributes & (os::kAttributeDirectory | os::kAttributeReadOnly))
      return os::Status::Failed("Access is denied");
    nodes.erase(node);
    return os::Status::Done();
  }
  bool Append(const std::string& path, const std::string& bytes) override {
    Node* node = Find(path);
    if (!node) node = &Add(path, 0, 0);
    node->bytes += bytes;
    return true;
  }
  void BeginRealFolderView() override { ++real_view_begun; }
  void EndRealFolderView() override { ++real_view_ended; }

 private:
  class MemoryFile : public os::File {
   public:
    MemoryFile(MemoryFileSystem& files, std::string path, std::string bytes)
        : files_(files), path_(std::move(path)), bytes_(std::move(bytes)) {}
    os::Result<int> ReadAt(std::uint64_t offset, void* buffer, int count) override {
      if (count <= 0 || offset >= bytes_.size()) return 0;
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), bytes_.size() - offset);
      std::memcpy(buffer, bytes_.data() + offset, n);
      return static_cast<int>(n);
    }
    os::Status Remove() override { return files_.Remove(path_); }

   private:
    MemoryFileSystem& files_;
    std::string path_;
    std::string bytes_;
  };
  class MemoryFolder : public os::Folder {
   public:
    MemoryFolder(MemoryFileSystem& files, std::string path, std::string real)
        : files_(files), path_(std::move(path)), real_(std::move(real)) {
      files_.most_live_folders = std::max(files_.most_live_folders, ++files_.live_folders);
      ++files_.folder_opens;
    }
    ~MemoryFolder() override { --files_.live_folders; }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;
    os::Result<std::unique_ptr<os::FolderListing>> List() override { return files_.ListAt(path_, real_); }
    os::Result<std::shared_ptr<os::Folder>> OpenFolder(const std::string& name) override {
      const Node* node = files_.Find(real_ + name);
      if (!node) return os::Status::Failed("not found");
      if ((node->entry.attributes & os::kAttributeReparsePoint) && os::IsNameSurrogate(node->entry.reparse_tag))
        return os::Status::Failed("a link, not a folder");
      if (!(node->entry.attributes & os::kAttributeDirectory)) return os::Status::Failed("not a folder");
      // Only this step is looked up: the folder itself is already resolved.
      std::string real = real_ + name + '\\';
      if (auto alias = files_.same_as.find(real); alias != files_.same_as.end()) real = alias->second;
      return std::shared_ptr<os::Folder>(std::make_shared<MemoryFolder>(files_, path_ + name + '\\', real));
    }
    os::Result<std::unique_ptr<os::File>> OpenFile(const std::string& name) override {
      return files_.OpenShared(real_ + name);
    }
    os::Result<os::FolderEntry> Lookup(const std::string& name) override {
      const Node* node = files_.Find(real_ + name);
      if (!node) return os::Status::Failed("not found");
      return node->entry;
    }
    os::Result<os::FolderId> Id() override { return files_.IdOf(real_); }
    os::Result<std::string> ExactId() override { return files_.ExactId(real_); }

   private:
    MemoryFileSystem& files_;
    std::string path_;  // as the caller reached it
    std::string real_;  // the folder it is
  };
  class Listing : public os::FolderListing {
   public:
    Listing(MemoryFileSystem& files, std::string folder, os::FolderId id, std::vector<Node> nodes)
        : files_(files), folder_(std::move(folder)), id_(id), nodes_(std::move(nodes)) {}
    bool Next(os::FolderEntry& entry) override {
      if (next_ == nodes_.size()) return false;
      entry = nodes_[next_++].entry;
      return true;
    }
    os::Result<std::unique_ptr<os::File>> Open(const os::FolderEntry& entry) override {
      return files_.OpenShared(folder_ + entry.name);
    }
    os::FolderId Id() const override { return id_; }

   private:
    MemoryFileSystem& files_;
    std::string folder_;
    os::FolderId id_;
    std::vector<Node> nodes_;  // a copy: the walk may delete while listing
    std::size_t next_ = 0;
  };

  os::FolderId IdOf(const std::string& real) const {
    os::FolderId id;
    id.known = true;
    if (auto shared = shared_ids.find(real); shared != shared_ids.end()) {
      id.quick = shared->second;
    } else {
      id.quick = std::hash<std::string>{}(real);
      id.exact = true;
    }
    return id;
  }
  // The folder a path really leads to, following `same_as` from the left.
  std::string Resolved(std::string folder) const {
    for (bool changed = true; changed;) {
      changed = false;
      for (const auto& [alias, real] : same_as) {
        if (folder.compare(0, alias.size(), alias) == 0) {
          folder = real + folder.substr(alias.size());
          changed = true;
        }
      }
    }
    return folder;
  }
  Node& Add(const std::string& path, std::uint32_t attributes, std::uint32_t reparse_tag) {
    const std::size_t cut = path.rfind('\\');
    const std::string folder = path.substr(0, cut + 1);
    if (folders.find(folder) == folders.end() && cut > 2) AddFolder(path.substr(0, cut));
    Node node;
    node.entry.name = path.substr(cut + 1);
    node.entry.attributes = attributes;
    node.entry.reparse_tag = reparse_tag;
    auto& nodes = folders[folder];
    nodes.push_back(std::move(node));
    return nodes.back();
  }
  Node* Find(const std::string& path) {
    const std::size_t cut = path.rfind('\\');
    auto it = folders.find(path.substr(0, cut + 1));
    if (it == folders.end()) return nullptr;
    for (Node& node : it->second)
      if (node.entry.name == path.substr(cut + 1)) return &node;
    return nullptr;
  }
};

}  // namespace fakes
