// vkt_probe ini|search|signature
//   ini        prints the answers of settings-file lookups and writes
//   search     prints what directory searches return
//   signature  runs signature checks that know their own answers
//   listing    checks that one listing per folder selects the files and
//              sub-folders that the two searches "*.exe" and "*.*" find
// Exit code 0 unless a self-checking case failed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/LibraryRecord.h"
#include "Probe.h"
#include "engine/FolderWalk.h"
#include "engine/SignatureCheck.h"
#include "engine/SearchPattern.h"
#include "settings/Options.h"

namespace {

namespace fs = std::filesystem;

// Prints bytes inside brackets so that blanks at either end stay visible. Printable ASCII is shown
// as is, and every other byte is shown as \xHH. The backslash is escaped too, so a literal
// backslash cannot be mistaken for an escape.
std::string Shown(const std::string& text) {
  std::string out = "[";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  // Texts over 60 bytes shrink to their length plus the first 20 characters of the escaped form,
  // starting at index 1 to skip the bracket. For example, the 2046-byte value of 'v' prints as
  // [2046 bytes: vvvvvvvvvvvvvvvvvvvv...].
  if (text.size() > 60) {
    const std::string head = out.substr(1, 20);
    out = "[";
    out += std::to_string(text.size());
    out += " bytes: ";
    out += head;
    out += "...";
  }
  out += ']';
  return out;
}

// Binary mode keeps "\r\n" and "\n" exactly as written, which the settings cases depend on. The
// stream is a temporary, so the file is closed at the end of the statement, before anything reads
// it.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Lookup {
  std::string section, key;
};

struct IniCase {
  std::string contents;
  std::vector<Lookup> lookups;
};

// Each case is the exact bytes of one file together with the lookups made in it. The shared list
// tries the same section and key in other letter case and with surrounding blanks. It also tries a
// key the section lacks, and keys of a [Time] section that only some files have.
std::vector<IniCase> IniCases() {
  const std::vector<Lookup> scan = {{"Scan", "Found"}, {"scan", "FOUND"}, {" Scan ", " Found "},
                                    {"Scan", "Other"}, {"Time", "Found"}, {"Time", "Scan"}};
  return {
      {"[Scan]\r\nFound=2\r\n", scan},
      {"[Scan]\nFound=2\n[Time]\nScan=3", scan},
      {"[sCaN]\r\n \t fOUnd \t=  2 x \t\r\n", scan},
      {"  [Scan]  \r\nFound=\r\n", scan},
      {"[Scan]\r\nFound=   \r\n", scan},
      {"[Scan]\r\nFound\r\n", scan},
      {"[Scan]\r\nFound=\"2\"\r\nOther=' a '\r\n", scan},
      {"[Scan]\r\nFound=\"\"2\"\"\r\nOther=\"x'\r\n", scan},
      {"[Scan]\r\nFound=\"\r\nOther=\"\"\r\n", scan},
      {"[Scan]\r\nFound=a=b\r\nfound=second\r\n", scan},
      {"Found=1\r\n[Scan]\r\nOther=1\r\n", scan},
      {"[Scan]\r\n[Time]\r\nFound=1\r\n", scan},
      {"[Scan]\r\nOther=1\r\n[Scan]\r\nFound=2\r\n", scan},
      {"[Scan] ; note\r\nFound=1\r\n", scan},
      {"[ Scan ]\r\nFound=1\r\n", scan},
      {"[a]b]\r\nFound=1\r\n", {{"a]b", "Found"}, {"a", "Found"}}},
      {"[Scan]\r\n;Found=1\r\nFound=2\r\n", {{"Scan", "Found"}, {"Scan", ";Found"}}},
      {"[Scan]\r\nFound=" + std::string(2046, 'v') + "\r\nOther=" + std::string(2048, 'w') +
           "\r\nTips=" + std::string(3000, 'x') + "\r\n",
       {{"Scan", "Found"}, {"Scan", "Other"}, {"Scan", "Tips"}}},
      {"[Scan]\r\nFound=\xE9t\xE9\r\n", scan},
      {"[Scan]\r\nFound=2\r\n", {{"Scan", "Found"}}},
  };
}

// Differences from the Windows functions that were looked at and accepted
// are left out of the cases; what remains must agree byte for byte.
int RunIni(const fs::path& folder) {
  probe::Platform& platform = probe::ThisPlatform();
  const std::vector<IniCase> cases = IniCases();
  for (std::size_t c = 0; c < cases.size(); ++c) {
    // Each case gets its own file, named by its index, so no case reads what an earlier case
    // wrote.
    const fs::path path = folder / ("case" + std::to_string(c) + ".ini");
    WriteFile(path, cases[c].contents);
    auto ini = platform.ini.Open(path.string());
    // The default ends in two blanks, so the printed answer shows whether a default comes back as
    // given or trimmed.
    for (const Lookup& lookup : cases[c].lookups)
      std::cout << "read " << c << " " << Shown(lookup.section) << Shown(lookup.key) << " = "
                << Shown(ini->ReadString(lookup.section, lookup.key, "dflt  ")) << "\n";
  }
  // Prints what a read from a file that does not exist returns, with "2" as the default. The next
  // line prints whether that read left a file behind.
  auto missing = platform.ini.Open((folder / "missing.ini").string());
  std::cout << "missing file = " << Shown(missing->ReadString("Scan", "Found", "2")) << "\n";
  std::cout << "missing file created: " << fs::exists(folder / "missing.ini") << "\n";

  // Writes into an existing file, read back through the same functions.
  const fs::path edited = folder / "edited.ini";
  // The hand-made file has a comment line, a blank line and "x = 1" with blanks around the equals
  // sign, so the reads that follow show what the writes kept.
  WriteFile(edited, "; made by hand\r\n[Other]\r\nTips=7\r\nColour=blue\r\n\r\n[Mine]\r\nx = 1\r\n");
  auto ini = platform.ini.Open(edited.string());
  // The four write results print side by side. They cover a key in another letter case in an
  // existing section, a section "scan" that the file lacks, a value holding quotes, and an empty
  // value for an existing key.
  std::cout << "write " << ini->WriteString("Other", "tips", "8") << ini->WriteString("scan", "Found", " 3 ")
            << ini->WriteString("Mine", "y", "\"q\"") << ini->WriteString("Mine", "x", "") << "\n";
  for (const Lookup& lookup : std::vector<Lookup>{{"Other", "Tips"}, {"Other", "Colour"}, {"Scan", "Found"},
                                                   {"Mine", "x"}, {"Mine", "y"}})
    std::cout << "read back " << Shown(lookup.section) << Shown(lookup.key) << " = "
              << Shown(ini->ReadString(lookup.section, lookup.key, "dflt")) << "\n";

  // Not compared byte for byte: Wine rewrites the whole file, dropping blank
  // lines and trimming values, where this reader keeps every other byte.

  // The settings store through these functions.
  const fs::path option_ini = folder / "Option.ini";
  settings::Options options;
  // Option.ini does not exist yet, so this load reads from no file, and the next line prints what
  // the options hold after it.
  settings::LoadOptions(options, platform.ini, option_ini.string());
  std::cout << "defaults";
  for (const settings::OptionKey& key : settings::kOptionKeys) std::cout << " " << (options.*key.field).load();
  std::cout << "\n";
  int value = -3;
  // Gives every option a different value, counting up from -3 in the order of kOptionKeys. A value
  // saved under the wrong key, or lost, then shows in the round trip.
  for (const settings::OptionKey& key : settings::kOptionKeys) (options.*key.field).store(static_cast<std::int16_t>(value++));
  settings::SaveOptions(options, platform.ini, option_ini.string());
  const std::string saved = ReadFile(option_ini);
  // Chunks of at most 60 bytes stay under the cut-off in Shown, so every saved byte is printed.
  for (std::size_t at = 0; at < saved.size(); at += 60) std::cout << "saved bytes " << Shown(saved.substr(at, 60)) << "\n";
  settings::Options again;
  settings::LoadOptions(again, platform.ini, option_ini.string());
  std::cout << "round trip";
  for (const settings::OptionKey& key : settings::kOptionKeys) std::cout << " " << (again.*key.field).load();
  std::cout << "\n";
  // ScanOver=65537 does not fit the std::int16_t that values are stored as above, and Found has no
  // value at all.
  WriteFile(option_ini, "[Time]\r\nScan=3\r\n[Scan]\r\nScanOver=65537\r\nFound=\r\n");
  // If the load throws settings::Error, its message is printed; either way, the line after shows
  // what `again` holds afterwards.
  try {
    settings::LoadOptions(again, platform.ini, option_ini.string());
  } catch (const settings::Error& error) {
    std::cout << "bad value: " << error.what() << "\n";
  }
  std::cout << "after bad value";
  for (const settings::OptionKey& key : settings::kOptionKeys) std::cout << " " << (again.*key.field).load();
  std::cout << "\n";
  return 0;
}

int RunSearch(const fs::path& folder) {
  probe::Platform& platform = probe::ThisPlatform();
  for (const char* name : {"a.exe", "B.EXE", "a.exex", "a.exe~", "readme.txt", "noext", "abc", "a.b.exe",
                           "ro.exe"})
    WriteFile(folder / name, "MZ");
  // Removing every write bit makes ro.exe read-only, which the searches report through
  // kAttributeReadOnly and the removal below meets.
  fs::permissions(folder / "ro.exe", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::create_directory(folder / "x.exe");
  fs::create_directory(folder / "sub");

  const std::string base = folder.string() + platform.files.Separator();
  // Each result is split by whether engine::MatchesSearchPattern accepts the long name. What the
  // system returned but the pattern rejects goes to the "by short name only" line, since a Windows
  // search also matches short names.
  for (const char* pattern : {"*.exe", "*.*", "*", "*.", "a?c", "A.EXE", "*.ex?", "a.*", "*.zzz"}) {
    std::vector<std::string> long_names, short_only;
    for (const auto& [name, attributes] : platform.search(base + pattern)) {
      // Only the folder and read-only bits are kept, so other attribute bits that one system sets
      // and the other does not cannot make the lines differ.
      const std::uint32_t shown = attributes & (os::kAttributeDirectory | os::kAttributeReadOnly);
      std::string line = name + "/" + std::to_string(shown);
      (engine::MatchesSearchPattern(pattern, name) ? long_names : short_only).push_back(line);
    }
    // Sorting removes the order in which the system returned entries, which the two systems need
    // not share.
    std::sort(long_names.begin(), long_names.end());
    std::sort(short_only.begin(), short_only.end());
    std::cout << pattern << ":";
    for (const std::string& name : long_names) std::cout << " " << name;
    std::cout << "\n" << pattern << " by short name only:";
    for (const std::string& name : short_only) std::cout << " " << name;
    std::cout << "\n";
  }
  // A file is deleted through the check's own open file.
  auto removed = [&](const std::string& path) {
    auto file = platform.files.OpenShared(path);
    return file && (*file)->Remove().ok();
  };
  std::cout << "remove read-only " << removed(base + "ro.exe") << " folder " << removed(base + "x.exe")
            << " missing " << removed(base + "none.exe") << " file " << removed(base + "a.exe") << " gone "
            << !fs::exists(folder / "a.exe") << "\n";
  // Two appends with different line endings, followed by the file's bytes, show whether appending
  // keeps each byte as given; the last value shows whether appending to a folder fails.
  std::cout << "append " << platform.files.Append(base + "scan.log", "one\r\n")
            << platform.files.Append(base + "scan.log", "two\n") << " " << Shown(ReadFile(folder / "scan.log"))
            << " folder " << platform.files.Append(base + "sub", "x") << "\n";
  fs::permissions(folder / "ro.exe", fs::perms::owner_write, fs::perm_options::add);
  return 0;
}

// Builds the path from UTF-8 bytes through char8_t, so the names below are read as UTF-8 and not
// in the system's narrow code page.
fs::path Utf8Path(const char* name) { return fs::path(std::u8string(reinterpret_cast<const char8_t*>(name))); }

// The two searches the scan once made per folder against the one listing
// it makes now: the same files in the same order, the same sub-folders.
int RunListing(const fs::path& folder) {
  probe::Platform& platform = probe::ThisPlatform();
  // Includes capital and mixed-case ".exe", extensions that only begin with "exe", names too long
  // for 8.3, and Cyrillic and Latin-1 names given as UTF-8 bytes.
  for (const char* name : {"a.exe", "B.EXE", "Mixed.ExE", "a.exex", "a.exe~", "a.b.exe", "noext", "readme.txt",
                           "long name with blanks and more than eight.exe", "longername.exexyz",
                           "\xd1\x82\xd1\x80\xd0\xbe\xd1\x8f\xd0\xbd.exe", "\xc3\xa9.exe",
                           "\xc3\xa9t\xc3\xa9.txt", "z.EXE"})
    WriteFile(folder / Utf8Path(name), "MZ");
  for (const char* name : {"x.exe", "sub", "\xd0\x96\xd1\x83\xd0\xba", "Long Folder Name.d"})
    fs::create_directory(folder / Utf8Path(name));

  const std::string base = folder.string() + platform.files.Separator();
  std::vector<std::string> old_files, old_folders, new_files, new_folders;
  for (const auto& [name, attributes] : platform.search(base + "*.exe")) old_files.push_back(name);
  for (const auto& [name, attributes] : platform.search(base + "*.*"))
    if ((attributes & os::kAttributeDirectory) && name != "." && name != "..") old_folders.push_back(name);
  auto listing = platform.files.List(base);
  if (!listing) {
    std::cout << "cannot list: " << listing.reason() << "\n";
    return 1;
  }
  os::FolderEntry entry;
  // The vectors are left unsorted, so the comparison below checks the order of entries as well as
  // their presence.
  while ((*listing)->Next(entry)) {
    if (engine::Selects(engine::FileSelection::kProgramFiles, entry)) new_files.push_back(entry.name);
    if (engine::WalksInto(entry)) new_folders.push_back(entry.name);
  }
  auto show = [](const char* what, const std::vector<std::string>& names) {
    std::cout << what << ":";
    for (const std::string& name : names) std::cout << " " << Shown(name);
    std::cout << "\n";
  };
  show("two searches, files", old_files);
  show("one listing, files ", new_files);
  show("two searches, folders", old_folders);
  show("one listing, folders ", new_folders);
  // Two empty file lists would compare equal, so the case also needs at least one program file
  // found.
  const bool same = old_files == new_files && old_folders == new_folders && !new_files.empty();
  std::cout << (same ? "same" : "DIFFERENT") << "\n";
  return same ? 0 : 1;
}

// Each pair holds a signature, its read length and its file offset, with name and process left
// empty. Entries are numbered from 1 in the order given, as the expected hits below show.
engine::HackerLibrary Library(const std::vector<std::pair<std::string, std::pair<int, std::uint32_t>>>& entries) {
  std::vector<fakes::LibraryEntry> records;
  for (const auto& [signature, where] : entries)
    records.push_back({"", "", signature, static_cast<std::int16_t>(where.first), where.second});
  engine::HackerLibrary library;
  engine::FillImage(library, fakes::LibraryRecord(records));
  return library;
}

int RunSignature(const fs::path& folder) {
  probe::Platform& platform = probe::ThisPlatform();
  const std::string base = folder.string() + platform.files.Separator();
  int failures = 0;
  // Opens the file shared and collects each entry index the check reports; a file that cannot be
  // opened gives no hits. The callback returns false once it has deleted the file, and the
  // "callback deletes" case expects that to end the check after the first of three equal entries.
  auto check = [&](const char* what, const engine::HackerLibrary& library, const std::string& path,
                   const std::vector<int>& expected, bool delete_on_hit = false) {
    std::vector<int> hits;
    auto file = platform.files.OpenShared(path);
    if (file) {
      (void)engine::Signatures(library).Check(**file, [&](int i, os::File& opened) {
        hits.push_back(i);
        return !(delete_on_hit && opened.Remove().ok());
      });
    }
    const bool ok = hits == expected;
    failures += ok ? 0 : 1;
    std::cout << (ok ? "ok   " : "FAIL ") << what << ":";
    for (int i : hits) std::cout << " " << i;
    std::cout << "\n";
  };
  // abc_nul reads 4 bytes for a 3-byte signature at offset 100, so byte 103 must be NUL: zero.exe
  // hits, while abcd.exe, with 'D' there, does not. abc_open reads only 3 bytes and accepts
  // "ABCD".
  const auto abc_nul = Library({{"ABC", {4, 100}}});
  const auto abc_open = Library({{"ABC", {3, 100}}});
  const std::string pad(100, '.');
  WriteFile(folder / "zero.exe", pad + std::string("ABC\0z", 5));
  WriteFile(folder / "abcd.exe", pad + "ABCD");
  WriteFile(folder / "lower.exe", pad + std::string("abc\0", 4));
  WriteFile(folder / "short.exe", pad + "AB");
  WriteFile(folder / "fifty.exe", std::string(50, '.'));
  WriteFile(folder / "eight.exe", "...ABCDEFGHIJ");
  check("NUL-terminated", abc_nul, base + "zero.exe", {1});
  check("NUL-terminated, ABCD", abc_nul, base + "abcd.exe", {});
  check("letter case", abc_nul, base + "lower.exe", {});
  check("open-ended", abc_open, base + "abcd.exe", {1});
  check("file ends inside", abc_open, base + "short.exe", {});
  check("offset past the end", abc_open, base + "fifty.exe", {});
  check("empty signature", Library({{"", {0, 100}}}), base + "fifty.exe", {});
  // eight.exe holds ABCDEFGH at offset 3; the second entry asks for 9 bytes and is still expected
  // to hit.
  check("8 bytes", Library({{"ABCDEFGH", {8, 3}}, {"ABCDEFGH", {9, 3}}}), base + "eight.exe", {1, 2});
  check("two equal entries", Library({{"ABC", {3, 100}}, {"ABC", {3, 100}}}), base + "abcd.exe", {1, 2});
  fs::create_directory(folder / "dir.exe");
  check("folder", Library({{"A", {1, 0}}}), base + "dir.exe", {});
  check("missing", Library({{"A", {1, 0}}}), base + "none.exe", {});
  {
    std::ofstream far(folder / "far.exe", std::ios::binary);
    // Seeking past the end leaves zero bytes before "FAR" at 0x80000010, just above 2 GiB. The
    // second entry, one byte earlier, reads "\0FA" and must not hit.
    far.seekp(0x80000010);
    far << "FAR";
  }
  check("offset above 2 GiB", Library({{"FAR", {3, 0x80000010u}}, {"FAR", {3, 0x8000000Fu}}}), base + "far.exe", {1});
  fs::remove(folder / "far.exe");
  WriteFile(folder / "evil.exe", "EVIL");
  check("callback deletes", Library({{"EVIL", {4, 0}}, {"EVIL", {4, 0}}, {"EVIL", {4, 0}}}), base + "evil.exe", {1},
        true);
  WriteFile(folder / "locked.exe", "EVIL");
  // The POSIX binding returns false here, so only Windows runs this case. The check cannot open
  // the held file, so no hits are expected.
  if (platform.hold_exclusively(base + "locked.exe")) {
    check("locked without sharing", Library({{"EVIL", {4, 0}}}), base + "locked.exe", {});
    platform.release();
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // The clock count gives each run its own folder, which is deleted at the end whatever the mode
  // did.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path folder = fs::temp_directory_path() / ("vkt-probe-" + mode + "-" + std::to_string(stamp));
  fs::create_directories(folder);
  // Stays 2 only when no mode matched, which is also when the usage is printed.
  int code = 2;
  if (mode == "ini") code = RunIni(folder);
  if (mode == "search") code = RunSearch(folder);
  if (mode == "signature") code = RunSignature(folder);
  if (mode == "listing") code = RunListing(folder);
  std::cout.flush();
  // Cleanup errors are collected instead of thrown, so they cannot change the exit code.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  if (code == 2) std::cerr << "usage: vkt_probe ini|search|signature|listing\n";
  return code;
}
