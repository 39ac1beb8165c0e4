// The floor on Windows: the same least work as floor.cpp with the safety
// calls the program itself makes: each folder opened once and listed
// through its handle with the entries' file ids
// (GetFileInformationByHandleEx), each "*.exe" opened once shared for
// reading, writing and deleting, its type checked (GetFileType) before it
// is read (SetFilePointer, ReadFile), and the alert sound for each hit when
// one is given. The root is taken as ASCII. Prints "files N hits H seconds S
// grew_kb G", G being what the walk added to the peak working set.
#include <windows.h>
#include <mmsystem.h>
#include <psapi.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string signature;
  DWORD length;
  DWORD offset;
};

struct Walk {
  std::vector<Entry> entries;
  const char* sound;  // played for every hit, as the program announces each
  long files = 0;
  long hits = 0;

  void Folder(const std::wstring& folder) {
    // Each folder is opened once and listed through its handle, with the
    // entries' file ids, as the program lists it to tell a folder met again.
    HANDLE listing = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (listing == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> subfolders;
    alignas(8) static unsigned char buffer[64 * 1024];
    while (GetFileInformationByHandleEx(listing, FileIdBothDirectoryInfo, buffer, sizeof buffer)) {
      for (std::size_t at = 0;;) {
        const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
        const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
        Visit(folder, name, info->FileAttributes, subfolders);
        if (!info->NextEntryOffset) break;
        at += info->NextEntryOffset;
      }
    }
    CloseHandle(listing);
    for (const std::wstring& sub : subfolders) Folder(folder + sub + L"\\");
  }

  void Visit(const std::wstring& folder, const std::wstring& name, DWORD attributes,
             std::vector<std::wstring>& subfolders) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (name != L"." && name != L".." && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        subfolders.push_back(name);
      return;
    }
    if (name.size() < 4 || _wcsicmp(name.c_str() + name.size() - 4, L".exe") != 0) return;
    ++files;
    HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // Only a disk file is read: a pipe may never answer.
    if (GetFileType(file) == FILE_TYPE_DISK) {
      for (const Entry& e : entries) {
        char bytes[8] = {};
        DWORD got = 0;
        SetFilePointer(file, static_cast<LONG>(e.offset), nullptr, FILE_BEGIN);
        ReadFile(file, bytes, e.length, &got, nullptr);
        if (strnlen(bytes, 8) == e.signature.size() &&
            std::memcmp(bytes, e.signature.data(), e.signature.size()) == 0) {
          ++hits;
          if (sound) PlaySoundA(sound, nullptr, SND_FILENAME | SND_ASYNC);
        }
      }
    }
    CloseHandle(file);
  }
};

std::vector<Entry> ReadLibrary(const char* path) {
  char record[384] = {};
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD got = 0;
  if (file != INVALID_HANDLE_VALUE) {
    ReadFile(file, record, sizeof record, &got, nullptr);
    CloseHandle(file);
  }
  std::int16_t count;
  std::memcpy(&count, record + 76, 2);
  std::vector<Entry> entries;
  for (int i = 1; i <= count && i <= 3; ++i) {
    Entry e;
    e.signature.assign(record + 298 + 15 * i, strnlen(record + 298 + 15 * i, 15));
    std::int16_t length;
    std::memcpy(&length, record + 358 + 2 * i, 2);
    e.length = static_cast<DWORD>(length < 0 ? 0 : (length > 8 ? 8 : length));
    std::memcpy(&e.offset, record + 368 + 4 * i, 4);
    entries.push_back(e);
  }
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s VKT.dat folder\\ [sound.wav]\n", argv[0]);
    return 2;
  }
  Walk walk{ReadLibrary(argv[1]), argc == 4 ? argv[3] : nullptr};
  // The program has played its sound before a scan (its first scan, or a
  // kill at start-up); the floor's first one would load the sound system
  // and count as growth of the walk.
  if (walk.sound) PlaySoundA(walk.sound, nullptr, SND_FILENAME | SND_SYNC);
  PROCESS_MEMORY_COUNTERS idle{sizeof idle};
  K32GetProcessMemoryInfo(GetCurrentProcess(), &idle, sizeof idle);
  const auto start = std::chrono::steady_clock::now();
  const std::string root = argv[2];
  walk.Folder(std::wstring(root.begin(), root.end()));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  PROCESS_MEMORY_COUNTERS after{sizeof after};
  K32GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
  // How much the walk added to the process's peak, in kB.
  std::printf("files %ld hits %ld seconds %.4f grew_kb %lld\n", walk.files, walk.hits, took.count(),
              (static_cast<long long>(after.PeakWorkingSetSize) - static_cast<long long>(idle.WorkingSetSize)) / 1024);
  return 0;
}
