// vktdriver: drives VKT.exe from outside, through the messages any program
// may send to another program's windows.
//   vktdriver.exe <command> key=value...   one command, answer on stdout
//   vktdriver.exe serve                    one request per stdin line
// Exit code 0 when the (last) command succeeded, 1 otherwise.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "Commands.h"

namespace {

void WriteLine(HANDLE out, const std::string& line) {
  std::string data = line + "\n";
  DWORD written = 0;
  WriteFile(out, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
}

bool Succeeded(const std::string& answer) { return answer.rfind("{\"ok\":true", 0) == 0; }

// Requests arrive on a pipe; lines are split here so that no runtime
// buffering stands between the harness and the answers.
int Serve(HANDLE in, HANDLE out) {
  std::string pending;
  char buf[4096];
  bool ok = true;
  for (;;) {
    size_t eol;
    while ((eol = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      if (line == "quit") return ok ? 0 : 1;
      std::string answer;
      try {
        answer = driver::Run(driver::Request::ParseLine(line));
      } catch (const std::exception& e) {
        answer = "{\"ok\":false,\"error\":" + driver::Escape(e.what()) + "}";
      }
      ok = Succeeded(answer);
      WriteLine(out, answer);
    }
    DWORD got = 0;
    if (!ReadFile(in, buf, sizeof buf, &got, nullptr) || got == 0) return ok ? 0 : 1;
    pending.append(buf, got);
  }
}

// The driver reads and clicks the program's windows in the screen's own
// pixels: a driver that Windows took for unaware of the scale would be
// shown every window shrunk to 96 DPI.
void SeeRealPixels() {
  HMODULE user = GetModuleHandleW(L"user32.dll");
  if (!user) return;
  using Context = BOOL(WINAPI*)(HANDLE);
  auto per_monitor = reinterpret_cast<Context>(
      reinterpret_cast<void (*)()>(GetProcAddress(user, "SetProcessDpiAwarenessContext")));
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (per_monitor && per_monitor(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)))) return;
  using Aware = BOOL(WINAPI*)();
  if (auto aware = reinterpret_cast<Aware>(
          reinterpret_cast<void (*)()>(GetProcAddress(user, "SetProcessDPIAware"))))
    aware();
}

}  // namespace

int main() {
  SeeRealPixels();
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(driver::ToUtf8(argv[i]));
  LocalFree(argv);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (args.empty() || args[0] == "help") {
    std::string names;
    for (const auto& name : driver::CommandNames()) names += " " + name;
    WriteLine(out, "usage: vktdriver.exe serve | <command> key=value...\ncommands:" + names);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "serve") return Serve(GetStdHandle(STD_INPUT_HANDLE), out);
  std::string answer;
  try {
    answer = driver::Run(driver::Request::FromArgs(args));
  } catch (const std::exception& e) {
    answer = "{\"ok\":false,\"error\":" + driver::Escape(e.what()) + "}";
  }
  WriteLine(out, answer);
  return Succeeded(answer) ? 0 : 1;
}
