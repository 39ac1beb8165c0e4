#pragma once
// Standard output and standard error of a run, shared by the threads that
// report: whole lines only, a progress line on a terminal that other text
// never runs into, and the log (--log) that gets the same lines in the
// same order.
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace cli {

class Console {
 public:
  // `terminal`: standard error is a terminal, so a progress line may show;
  // `out_terminal`: standard output is one too (the same screen, most
  // likely), so the progress line must go before other lines are written.
  Console(std::ostream& out, std::ostream& err, bool terminal, bool out_terminal = false)
      : out_(out), err_(err), terminal_(terminal), out_terminal_(out_terminal) {}

  // Appends bytes to the log; false when they could not be written.
  using LogWriter = std::function<bool(const std::string& bytes)>;
  // From now on every line for standard output goes to the log too, and,
  // with `errors_too`, every error line of standard error. The first
  // failed write is said once on standard error, naming `name`; nothing is
  // written to the log after it.
  void StartLog(LogWriter writer, bool errors_too, const std::string& name);
  // Whether a write to the log has failed.
  bool LogFailed() const;

  bool Terminal() const { return terminal_; }
  // Whole lines for standard output, written and flushed at once; nothing
  // for an empty text.
  void Out(const std::string& lines);
  // "vkt-scan: WHAT: REASON" on standard error, each as PrintableName
  // gives it.
  void Error(const std::string& what, const std::string& reason);
  // "vkt-scan: TEXT" on standard error, TEXT as PrintableName gives it.
  void Message(const std::string& text);
  // Whole lines for the log alone; nothing for an empty text.
  void LogOnly(const std::string& lines);
  // Replaces the progress line (terminal only); `line` is written as it is,
  // so it comes from ProgressText.
  void Progress(const std::string& line);
  // Erases the progress line, if one shows.
  void EndProgress();

 private:
  void EraseLocked();
  void ErrorLineLocked(const std::string& line);
  void LogLocked(const std::string& bytes);

  mutable std::mutex mutex_;
  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  bool out_terminal_;
  std::size_t shown_ = 0;  // characters of the progress line on the screen
  LogWriter log_;
  bool log_errors_ = false;
  bool log_failed_ = false;
  std::string log_name_;
};

}  // namespace cli
