#include "cli/Console.h"

#include "cli/Formats.h"

namespace cli {

void Console::EraseLocked() {
  if (shown_ == 0) return;
  err_ << '\r' << std::string(shown_, ' ') << '\r';
  err_.flush();
  shown_ = 0;
}

void Console::Out(const std::string& lines) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (out_terminal_) EraseLocked();
  out_ << lines;
  out_.flush();
}

void Console::Error(const std::string& what, const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  EraseLocked();
  // Both may hold names (the reason of a failed library read names it).
  err_ << "vkt-scan: " << PrintableName(what) << ": " << PrintableName(reason) << '\n';
  err_.flush();
}

void Console::Progress(const std::string& line) {
  if (!terminal_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  err_ << '\r' << line;
  if (line.size() < shown_) err_ << std::string(shown_ - line.size(), ' ') << '\r' << line;
  err_.flush();
  shown_ = line.size();
}

void Console::EndProgress() {
  std::lock_guard<std::mutex> lock(mutex_);
  EraseLocked();
}

}  // namespace cli
