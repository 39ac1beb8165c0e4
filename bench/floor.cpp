// The floor of a scan of program files: the least work that gives the same
// finds. One directory read per folder, and for every "*.exe" (any letter
// case) one open, three 8-byte reads at the library's offsets and a close.
// With --all-files, every file that is not a folder is opened the same way.
// Prints "files N hits H seconds S".
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string signature;
  int length;
  std::uint32_t offset;
};

std::vector<Entry> ReadLibrary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string record((std::istreambuf_iterator<char>(in)), {});
  record.resize(384);
  std::int16_t count;
  std::memcpy(&count, record.data() + 76, 2);
  std::vector<Entry> entries;
  for (int i = 1; i <= count && i <= 3; ++i) {
    Entry e;
    e.signature = std::string(record.c_str() + 298 + 15 * i);
    std::int16_t length;
    std::memcpy(&length, record.data() + 358 + 2 * i, 2);
    e.length = length < 0 ? 0 : (length > 8 ? 8 : length);
    std::memcpy(&e.offset, record.data() + 368 + 4 * i, 4);
    entries.push_back(e);
  }
  return entries;
}

struct Walk {
  std::vector<Entry> entries;
  bool all_files = false;
  long files = 0;
  long hits = 0;

  void Folder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> subfolders;
    while (dirent* d = ::readdir(dir)) {
      const char* name = d->d_name;
      if (d->d_type == DT_DIR) {
        if (std::strcmp(name, ".") && std::strcmp(name, "..")) subfolders.push_back(name);
        continue;
      }
      const std::size_t n = std::strlen(name);
      if (!all_files && (n < 4 || ::strcasecmp(name + n - 4, ".exe") != 0)) continue;
      ++files;
      const std::string path = folder + "/" + name;
      const int fd = ::open(path.c_str(), O_RDONLY);
      if (fd < 0) continue;
      for (const Entry& e : entries) {
        char buffer[8] = {};
        if (::pread(fd, buffer, e.length, e.offset) < 0) continue;
        if (::strnlen(buffer, 8) == e.signature.size() &&
            std::memcmp(buffer, e.signature.data(), e.signature.size()) == 0)
          ++hits;
      }
      ::close(fd);
    }
    ::closedir(dir);
    for (const std::string& sub : subfolders) Folder(folder + "/" + sub);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool all_files = argc == 4 && std::strcmp(argv[1], "--all-files") == 0;
  if (argc != 3 && !all_files) {
    std::fprintf(stderr, "usage: %s [--all-files] VKT.dat tree-folder\n", argv[0]);
    return 2;
  }
  Walk walk{ReadLibrary(argv[argc - 2]), all_files};
  const auto start = std::chrono::steady_clock::now();
  walk.Folder(argv[argc - 1]);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("files %ld hits %ld seconds %.4f\n", walk.files, walk.hits, took.count());
  return 0;
}
