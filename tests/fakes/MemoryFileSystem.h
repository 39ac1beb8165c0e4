#pragma once
// A file system held in memory, with Windows paths ("D:\sub\a.exe"), for
// tests of what the walk and the scan decide from a listing's names,
// attributes and reparse tags. Folders may be marked unreadable, as an empty
// card reader or a folder without access is.
#include <algorithm>
#include <cstring>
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
  std::vector<std::string> opened, listed;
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

  std::unique_ptr<os::File> OpenShared(const std::string& path) override {
    opened.push_back(path);
    Node* node = Find(path);
    if (!node || (node->entry.attributes & os::kAttributeDirectory)) return fail<os::File>("not found");
    return std::make_unique<MemoryFile>(node->bytes);
  }
  std::unique_ptr<os::FolderListing> List(const std::string& folder) override {
    listed.push_back(folder);
    if (auto bad = unreadable.find(folder); bad != unreadable.end()) return fail<os::FolderListing>(bad->second);
    auto it = folders.find(folder);
    if (it == folders.end()) return fail<os::FolderListing>("not found");
    return std::make_unique<Listing>(it->second);
  }
  bool Remove(const std::string& path) override {
    const std::size_t cut = path.rfind('\\');
    auto it = folders.find(path.substr(0, cut + 1));
    if (it == folders.end()) return false;
    auto& nodes = it->second;
    auto node = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.entry.name == path.substr(cut + 1); });
    if (node == nodes.end() || (node->entry.attributes & (os::kAttributeDirectory | os::kAttributeReadOnly)))
      return false;
    nodes.erase(node);
    return true;
  }
  bool Append(const std::string& path, const std::string& bytes) override {
    Node* node = Find(path);
    if (!node) node = &Add(path, 0, 0);
    node->bytes += bytes;
    return true;
  }
  std::string LastFailure() const override { return failure_; }
  void BeginRealFolderView() override { ++real_view_begun; }
  void EndRealFolderView() override { ++real_view_ended; }

 private:
  class MemoryFile : public os::File {
   public:
    explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
    bool Seek(std::uint32_t offset) override {
      at_ = offset;
      return true;
    }
    int Read(void* buffer, int count) override {
      if (count <= 0 || at_ >= bytes_.size()) return 0;
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), bytes_.size() - at_);
      std::memcpy(buffer, bytes_.data() + at_, n);
      at_ += n;
      return static_cast<int>(n);
    }

   private:
    std::string bytes_;
    std::size_t at_ = 0;
  };
  class Listing : public os::FolderListing {
   public:
    explicit Listing(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}
    bool Next(os::FolderEntry& entry) override {
      if (next_ == nodes_.size()) return false;
      entry = nodes_[next_++].entry;
      return true;
    }

   private:
    std::vector<Node> nodes_;  // a copy: the walk may delete while listing
    std::size_t next_ = 0;
  };

  template <typename T>
  std::unique_ptr<T> fail(const std::string& reason) {
    failure_ = reason;
    return nullptr;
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

  std::string failure_;
};

}  // namespace fakes
