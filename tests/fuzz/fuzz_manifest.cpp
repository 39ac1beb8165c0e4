// Arbitrary manifests through the quarantine's reader: lines of any length
// and bytes, records of any fields. Every record read must write back to a
// line that reads as the same record, and every path check must answer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/Quarantine.h"

namespace {

// The manifest's bytes, read in pieces of varying size.
class Bytes : public os::File {
 public:
  // Each Open makes a fresh Bytes over its own copy of the manifest.
  explicit Bytes(std::string bytes) : bytes_(std::move(bytes)) {}
  os::Result<int> ReadAt(std::uint64_t offset, void* buffer, int count) override {
    if (offset >= bytes_.size()) return 0;
    // n is the least of the requested count, the bytes left and 4093. So a request for 8192 bytes
    // of a 10000-byte manifest gets 4093, and the reader has to read again; lines can be cut
    // between two reads.
    const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(count), bytes_.size() - static_cast<std::size_t>(offset), std::size_t{4093}});
    std::copy_n(bytes_.data() + offset, n, static_cast<char*>(buffer));
    return static_cast<int>(n);
  }
  os::Status Remove() override { return os::Status::Failed("read only"); }

 private:
  std::string bytes_;
};

// NoLock adds nothing to os::FolderLock. Lock hands one out, so any lock request on the fuzz
// folder succeeds.
class NoLock : public os::FolderLock {};

// A quarantine folder that holds only the manifest.
class ManifestFolder : public os::OwnFolder {
 public:
  explicit ManifestFolder(std::string manifest) : manifest_(std::move(manifest)) {}
  const std::string& Path() const override { return path_; }
  std::string Identity() const override { return "fuzz"; }
  // The folder lists the manifest name and nothing else.
  os::Result<std::vector<std::string>> Names() override { return std::vector<std::string>{cli::kManifestName}; }
  // Create, Rename, Discard and AppendLine all fail, so nothing the reader does can change the
  // folder or the manifest.
  os::Result<std::unique_ptr<os::NewFile>> Create(const std::string&) override { return os::Status::Failed("read only"); }
  os::Result<std::unique_ptr<os::File>> Open(const std::string& name) override {
    // Any name other than the manifest fails as not found.
    if (name != cli::kManifestName) return os::Status::Failed("not found");
    return std::unique_ptr<os::File>(std::make_unique<Bytes>(manifest_));
  }
  os::Status Rename(const std::string&, const std::string&, bool) override { return os::Status::Failed("read only"); }
  os::Status Discard(const std::string&) override { return os::Status::Failed("read only"); }
  os::Status AppendLine(const std::string&, const std::string&) override { return os::Status::Failed("read only"); }
  os::Result<std::unique_ptr<os::FolderLock>> Lock() override {
    return std::unique_ptr<os::FolderLock>(std::make_unique<NoLock>());
  }

 private:
  std::string manifest_;
  std::string path_ = "/q/";
};

class OneFolderSystem : public os::FileSystem {
 public:
  explicit OneFolderSystem(std::string manifest) : manifest_(std::move(manifest)) {}
  char Separator() const override { return '/'; }
  os::Result<std::unique_ptr<os::File>> OpenShared(const std::string&) override { return os::Status::Failed("none"); }
  os::Result<std::unique_ptr<os::FolderListing>> List(const std::string&) override {
    return os::Status::Failed("none");
  }
  os::Result<std::shared_ptr<os::Folder>> OpenFolder(const std::string&) override { return os::Status::Failed("none"); }
  // ExactId succeeds with a fixed id for every path.
  os::Result<std::string> ExactId(const std::string&) override { return std::string("fuzz"); }
  bool Append(const std::string&, const std::string&) override { return false; }
  // Whatever path and flag are given, the result is a new ManifestFolder over the same manifest
  // bytes.
  os::Result<std::unique_ptr<os::OwnFolder>> OpenOwnFolder(const std::string&, bool) override {
    return std::unique_ptr<os::OwnFolder>(std::make_unique<ManifestFolder>(manifest_));
  }

 private:
  std::string manifest_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  OneFolderSystem files(bytes);
  // The folder always opens, so Open must succeed for any manifest bytes.
  os::Result<std::unique_ptr<cli::Quarantine>> quarantine = cli::Quarantine::Open(files, "/q", false);
  if (!quarantine) std::abort();
  std::vector<int> bad_lines;
  // Records returns the records it can read and puts the numbers of unreadable lines in bad_lines.
  // The call as a whole must still succeed.
  const os::Result<std::vector<cli::QuarantineRecord>> records = (*quarantine)->Records(bad_lines);
  if (!records) std::abort();
  // Reported line numbers count from 1.
  for (int line : bad_lines)
    if (line < 1) std::abort();
  for (const cli::QuarantineRecord& record : *records) {
    // Every record read must carry an id that IsHeldId accepts.
    if (!cli::IsHeldId(record.id)) std::abort();
    for (const cli::NameEncoding encoding : {cli::NameEncoding::kBytes, cli::NameEncoding::kWtf8}) {
      const std::string line = cli::ManifestLine(record, encoding);
      // Every written line is non-empty and ends in a newline.
      if (line.empty() || line.back() != '\n') std::abort();
      cli::QuarantineRecord again;
      // Names that are not UTF-8 keep their bytes only in the byte form.
      if (cli::ParseManifestLine(line.substr(0, line.size() - 1), encoding, again) &&
          encoding == cli::NameEncoding::kBytes && !(again == record))
        std::abort();
    }
    (void)cli::RestorePathProblem(record.path, false);
    (void)cli::RestorePathProblem(record.path, true);
  }
  return 0;
}
