/*
 * Reads a PATH list one entry at a time. Next splits the stream on NUL or newline, cleans the
 * first entry and each one after it, and skips empty entries. OpenPathList opens the named file in
 * binary mode, so carriage returns reach Next unchanged.
 */
#include "cli/PathList.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include "os/win32/WideText.h"
#endif

namespace cli {

bool PathList::Next(std::string& path) {
  while (std::getline(in_, path, null_separated_ ? '\0' : '\n')) {
    if (first_) {
      first_ = false;
      if (!null_separated_ && path.rfind("\xEF\xBB\xBF", 0) == 0) path.erase(0, 3);
    }
    if (!null_separated_ && !path.empty() && path.back() == '\r') path.pop_back();
    if (!path.empty()) return true;
  }
  return false;
}

os::Result<std::unique_ptr<std::istream>> OpenPathList(const std::string& name) {
#ifdef _WIN32
  // Names are WTF-8 here and UTF-16 to the system.
  std::wstring wide;
  if (!os::win32::ToWide(name, wide)) return os::Status::Failed("the name is not UTF-8");
  const std::filesystem::path file(wide);
#else
  const std::filesystem::path file(name);
#endif
  // Cleared first, so a failed open that sets no errno falls back to the generic reason.
  errno = 0;
  auto in = std::make_unique<std::ifstream>(file, std::ios::binary);
  if (!in->is_open()) return os::Status::Failed(errno ? std::strerror(errno) : "cannot be opened");
  return std::unique_ptr<std::istream>(std::move(in));
}

}  // namespace cli
