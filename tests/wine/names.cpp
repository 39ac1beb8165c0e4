// vkt_names: the Win32 file system and the folder walk reach every name a
// Windows folder can hold. It makes files whose names the system code page
// or the old 260-character limit cannot express, each holding a signature,
// walks the folder as a scan does, checks and deletes every one, and prints
// what the system did with each name. Exit code 0 when every name that could
// be made was found, matched and deleted, and nothing else was touched.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fakes/LibraryRecord.h"
#include "engine/FolderWalk.h"
#include "engine/HackerLibrary.h"
#include "engine/SignatureCheck.h"
#include "os/win32/Win32FileSystem.h"
#include "os/win32/WideText.h"

namespace {

using os::win32::FromWide;

struct Name {
  const char* what;
  std::wstring relative;  // below the test folder
};

std::vector<Name> Names() {
  const std::wstring deep = L"\u0434\u043b\u0438\u043d\u043d\u044b\u0439 " + std::wstring(90, L'p') + L"\\" +
                            std::wstring(90, L'q') + L"\\" + std::wstring(90, L'r');
  return {
      {"Cyrillic folder and name", L"\u0416\u0443\u043a\\\u0442\u0440\u043e\u044f\u043d.exe"},
      {"Latin-1 name", L"\u00e9.exe"},
      {"outside every single-byte code page", L"\u0141\u00f3d\u017a \u65e5\u672c.exe"},
      {"path of about 300 characters", deep + L"\\deep.exe"},
      {"trailing dot", L"dot.exe."},
      {"trailing blank", L"blank.exe "},
      {"lone surrogate", std::wstring(L"lone") + wchar_t(0xD800) + L".exe"},
      {"supplementary character", L"\U0001F600.exe"},
  };
}

std::string Shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out.size() > 80 ? out.substr(0, 30) + "...(" + std::to_string(text.size()) + " bytes)..." +
                               out.substr(out.size() - 30)
                         : out;
}

bool MakeFolders(const std::wstring& path) {
  for (std::size_t at = path.find(L'\\', 7); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
    const std::wstring folder = path.substr(0, at);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return true;
}

bool MakeFile(const std::wstring& path, const char* bytes) {
  if (!MakeFolders(path)) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  const bool ok = WriteFile(file, bytes, static_cast<DWORD>(std::strlen(bytes)), &wrote, nullptr);
  CloseHandle(file);
  return ok;
}

// Every file the scan would check, with what the check and the deletion did.
class Scan : public engine::FolderVisitor {
 public:
  explicit Scan(const engine::HackerLibrary& library) : library_(library) {}
  std::map<std::string, std::string> outcome;  // path -> "killed", "found, not deleted", "no match"
  std::vector<std::string> unreadable;

  bool KeepWalking() override { return true; }
  engine::FileSelection SelectionFor(const std::string&) override { return engine::FileSelection::kProgramFiles; }
  void VisitFile(const std::string& path, const os::FolderEntry& entry, os::FolderListing& folder) override {
    std::string& result = outcome[path];
    result = "no match";
    if (!engine::MayOpen(entry)) return;
    auto file = folder.Open(entry);
    if (!file) {
      result = "not opened: " + file.reason();
      return;
    }
    (void)engine::Signatures(library_).Check(**file, [&](int, os::File& opened) {
      const os::Status removed = opened.Remove();
      result = removed ? "killed" : "found, not deleted: " + removed.reason();
      return !removed.ok();
    });
  }
  void FolderUnreadable(const std::string& folder, const os::Status& why) override {
    unreadable.push_back(folder + ": " + why.reason());
  }

 private:
  const engine::HackerLibrary& library_;
};

}  // namespace

int main() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring root = L"\\\\?\\" + std::wstring(temp) + L"vkt-names-" + std::to_wstring(GetTickCount()) + L"\\";
  const std::string folder = FromWide(root.substr(4));

  const engine::HackerLibrary library = fakes::Library({{"Trojan", "", "TROJ", 4, 0}});

  int failures = 0;
  std::map<std::string, std::string> made;  // path as the walk names it -> what
  for (const Name& name : Names()) {
    const bool ok = MakeFile(root + name.relative, "TROJAN");
    std::printf("%-40s %s\n", name.what, ok ? "made" : ("cannot be made: " + os::win32::LastErrorText()).c_str());
    if (ok) made[folder + FromWide(name.relative)] = name.what;
  }
  const std::wstring clean = root + L"\u0416\u0443\u043a\\clean.exe";
  MakeFile(clean, "CLEAN");

  os::Win32FileSystem files;
  Scan scan(library);
  engine::WalkFolderTree(files, folder, scan);
  for (const std::string& reason : scan.unreadable) {
    std::printf("unreadable folder %s\n", Shown(reason).c_str());
    ++failures;
  }
  for (const auto& [path, what] : made) {
    auto found = scan.outcome.find(path);
    const std::string result = found == scan.outcome.end() ? "not visited" : found->second;
    const bool gone = GetFileAttributesW((L"\\\\?\\" + os::win32::ToWide(path)).c_str()) == INVALID_FILE_ATTRIBUTES;
    const bool ok = result == "killed" && gone;
    failures += ok ? 0 : 1;
    std::printf("%s %-40s %s%s\n", ok ? "ok  " : "FAIL", what.c_str(), result.c_str(), gone ? "" : ", still there");
    if (!ok) std::printf("     path %s\n", Shown(path).c_str());
  }
  for (const auto& [path, result] : scan.outcome) {
    if (made.count(path)) continue;
    const bool expected = path == FromWide(clean.substr(4)) && result == "no match";
    failures += expected ? 0 : 1;
    std::printf("%s other file %s: %s\n", expected ? "ok  " : "FAIL", Shown(path).c_str(), result.c_str());
  }
  std::fflush(stdout);
  return failures == 0 ? 0 : 1;
}
