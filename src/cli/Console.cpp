/*
 * Serialises standard output, standard error, a progress line and the log behind one mutex so
 * lines from several threads never mix; the *Locked helpers assume it is held. shown_ counts the
 * progress line's characters, and error lines, or output lines when standard output is a terminal,
 * blank it first. After the log's first failed write it gets nothing until StartLog is called
 * again.
 */
#include "cli/Console.h"

#include "cli/Formats.h"

namespace cli {

void Console::StartLog(LogWriter writer, bool errors_too, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_ = std::move(writer);
  log_errors_ = errors_too;
  log_failed_ = false;
  log_name_ = name;
}

bool Console::LogFailed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_failed_;
}

void Console::EraseLocked() {
  if (shown_ == 0) return;
  err_ << '\r' << std::string(shown_, ' ') << '\r';
  err_.flush();
  shown_ = 0;
}

// The failure line goes to standard error only, never back into the failing log.
void Console::LogLocked(const std::string& bytes) {
  if (!log_ || log_failed_ || bytes.empty()) return;
  if (log_(bytes)) return;
  log_failed_ = true;
  ErrorLineLocked("vkt-scan: " + PrintableName(log_name_) + ": the log cannot be written\n");
}

void Console::ErrorLineLocked(const std::string& line) {
  EraseLocked();
  err_ << line;
  err_.flush();
}

void Console::Out(const std::string& lines) {
  if (lines.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (out_terminal_) EraseLocked();
  out_ << lines;
  out_.flush();
  LogLocked(lines);
}

void Console::Error(const std::string& what, const std::string& reason) {
  // Both may hold names (the reason of a failed library read names it).
  Message(PrintableName(what) + ": " + PrintableName(reason));
}

void Console::Message(const std::string& text) {
  const std::string line = "vkt-scan: " + PrintableName(text) + "\n";
  std::lock_guard<std::mutex> lock(mutex_);
  ErrorLineLocked(line);
  if (log_errors_) LogLocked(line);
}

void Console::LogOnly(const std::string& lines) {
  std::lock_guard<std::mutex> lock(mutex_);
  LogLocked(lines);
}

// A shorter line is written, padded with blanks over the old tail, then written again so the
// cursor ends right after it.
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
