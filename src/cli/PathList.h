#pragma once
// The PATHs of a --file-list: one a line (a trailing carriage return
// dropped, empty lines ignored), or with --null each ended by a NUL byte,
// as `find -print0` writes them. A UTF-8 byte order mark before the first
// line is dropped, as Windows editors and PowerShell write one.
#include <istream>
#include <memory>
#include <string>

#include "os/Result.h"

namespace cli {

class PathList {
 public:
  PathList(std::istream& in, bool null_separated) : in_(in), null_separated_(null_separated) {}

  // The next PATH; false at the end of the list, or where it could no
  // longer be read (Failed).
  bool Next(std::string& path);
  bool Failed() const { return in_.bad(); }

 private:
  std::istream& in_;
  bool null_separated_;
  bool first_ = true;
};

// Opens the named list file for reading as it is (a pipe such as
// `<(find ...)` too); fails with the system's reason.
os::Result<std::unique_ptr<std::istream>> OpenPathList(const std::string& name);

}  // namespace cli
