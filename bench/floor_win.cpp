// The floor on Windows: the same least work as floor.cpp through the calls
// the program itself makes (FindFirstFile/FindNextFile, CreateFile shared
// for reading, SetFilePointer, ReadFile, CloseHandle), one search per
// folder, each "*.exe" opened once, and the alert sound for each hit when
// one is given. Prints "files N hits H seconds S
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

  void Folder(const std::string& folder) {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "*.*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> subfolders;
    do {
      const char* name = data.cFileName;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (std::strcmp(name, ".") && std::strcmp(name, "..") &&
            !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
          subfolders.push_back(name);
        continue;
      }
      const std::size_t n = std::strlen(name);
      if (n < 4 || _stricmp(name + n - 4, ".exe") != 0) continue;
      ++files;
      HANDLE file = CreateFileA((folder + name).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      if (file == INVALID_HANDLE_VALUE) continue;
      for (const Entry& e : entries) {
        char buffer[8] = {};
        DWORD got = 0;
        SetFilePointer(file, static_cast<LONG>(e.offset), nullptr, FILE_BEGIN);
        ReadFile(file, buffer, e.length, &got, nullptr);
        if (strnlen(buffer, 8) == e.signature.size() &&
            std::memcmp(buffer, e.signature.data(), e.signature.size()) == 0)
        {
          ++hits;
          if (sound) PlaySoundA(sound, nullptr, SND_FILENAME | SND_ASYNC);
        }
      }
      CloseHandle(file);
    } while (FindNextFileA(search, &data));
    FindClose(search);
    for (const std::string& sub : subfolders) Folder(folder + sub + "\\");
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
  walk.Folder(argv[2]);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  PROCESS_MEMORY_COUNTERS after{sizeof after};
  K32GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
  // How much the walk added to the process's peak, in kB.
  std::printf("files %ld hits %ld seconds %.4f grew_kb %lld\n", walk.files, walk.hits, took.count(),
              (static_cast<long long>(after.PeakWorkingSetSize) - static_cast<long long>(idle.WorkingSetSize)) / 1024);
  return 0;
}
