// vkt-lib: builds VKT.dat from its readable source, lists a library, and
// tells which entries match a file, using the program's own loader and check.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "engine/HackerLibrary.h"
#include "engine/SignatureCheck.h"
#include "os/posix/PosixFileSystem.h"
#include "vktlib/LibrarySource.h"

namespace {

const char kUsage[] =
    "usage: vkt-lib build <source.txt> <VKT.dat>   build a library from its source\n"
    "       vkt-lib list <VKT.dat>                 print a library as source text\n"
    "       vkt-lib check <VKT.dat> <file>         print the entries that match a file\n"
    "       vkt-lib --help | --version\n"
    "check exits with 0 when an entry matches, 1 when none does, 2 on an error.\n";

const char kHelp[] =
    "The source is text, one block per entry (at most 3); every \"name\" line\n"
    "starts a new one, '#' starts a comment line:\n"
    "  name      = display name, at most 24 characters\n"
    "  process   = image name of the program's process, at most 14 characters\n"
    "  signature = 1 to 8 bytes at the offset; \\xHH any byte, \\\\ and \\\" themselves\n"
    "  read      = bytes read at the offset, 0 to 8 (default: the signature's length)\n"
    "  offset    = position in the file, from 0 (default 0)\n"
    "See vkt-lib(1).\n";

const char kVersion[] = "vkt-lib 1.2\n";

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching the end of the file is no error, so only badbit counts as a failed read.
  return !in.bad();
}

bool LoadLibrary(const std::string& path, engine::HackerLibrary& library) {
  std::string bytes;
  // Only a failure to read is reported here; the bytes go to engine::FillImage as they are.
  if (!ReadWhole(path, bytes)) {
    std::cerr << "vkt-lib: cannot open " << path << "\n";
    return false;
  }
  engine::FillImage(library, bytes);
  return true;
}

int Build(const std::string& source_path, const std::string& out_path) {
  std::string source;
  if (!ReadWhole(source_path, source)) {
    std::cerr << "vkt-lib: cannot open " << source_path << "\n";
    return 1;
  }
  std::string image;
  // A source that fails to parse or build is reported with its file name before the output is
  // opened, so an existing library file is left untouched.
  try {
    image = vktlib::BuildImage(vktlib::ParseSource(source));
  } catch (const vktlib::LibraryError& error) {
    std::cerr << "vkt-lib: " << source_path << ": " << error.what() << "\n";
    return 1;
  }
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  // Closing before the test makes a failure while flushing the last bytes show in the stream
  // state. On any failure the partial output is removed, so no truncated library is left behind.
  out.close();
  if (!out) {
    std::cerr << "vkt-lib: cannot write " << out_path << "\n";
    std::remove(out_path.c_str());
    return 1;
  }
  return 0;
}

int List(const std::string& path) {
  engine::HackerLibrary library;
  if (!LoadLibrary(path, library)) return 1;
  std::cout << vktlib::FormatSource(library);
  return 0;
}

int Check(const std::string& library_path, const std::string& file) {
  engine::HackerLibrary library;
  if (!LoadLibrary(library_path, library)) return 2;
  os::PosixFileSystem files;
  int matches = 0;
  // The callback runs for each matching entry index, prints the entry's name and process escaped
  // as in source text, and counts the match. A file that cannot be checked returns 2 before the
  // count is looked at.
  const os::Status checked = engine::CheckFile(library, files, file, [&](int i) {
    const engine::HackerEntry entry = library.Entry(i);
    std::cout << "entry " << i << " \"" << vktlib::EscapeValue(entry.Name) << "\" matches (process "
              << vktlib::EscapeValue(entry.ProcessName) << ")\n";
    ++matches;
  });
  if (!checked) {
    std::cerr << "vkt-lib: " << file << ": " << checked.reason() << "\n";
    return 2;
  }
  if (matches == 0) std::cout << "no entry matches\n";
  return matches > 0 ? 0 : 1;
}

}  // namespace

// Each command needs its exact number of arguments. Anything else, including no arguments, prints
// the usage and exits with 2, the same code check uses for errors.
int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if ((command == "--help" || command == "-h") && argc == 2) {
    std::cout << kUsage << kHelp;
    return 0;
  }
  if ((command == "--version" || command == "-V") && argc == 2) {
    std::cout << kVersion;
    return 0;
  }
  if (command == "build" && argc == 4) return Build(argv[2], argv[3]);
  if (command == "list" && argc == 3) return List(argv[2]);
  if (command == "check" && argc == 4) return Check(argv[2], argv[3]);
  std::cerr << kUsage;
  return 2;
}
