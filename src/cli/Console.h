#pragma once
// Standard output and standard error of a run, shared by the threads that
// report: whole lines only, and a progress line on a terminal that other
// text never runs into.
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

  bool Terminal() const { return terminal_; }
  // Whole lines for standard output, written and flushed at once.
  void Out(const std::string& lines);
  // "vkt-scan: WHAT: REASON" on standard error, each as PrintableName
  // gives it.
  void Error(const std::string& what, const std::string& reason);
  // Replaces the progress line (terminal only); `line` is written as it is,
  // so it comes from ProgressText.
  void Progress(const std::string& line);
  // Erases the progress line, if one shows.
  void EndProgress();

 private:
  void EraseLocked();

  std::mutex mutex_;
  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  bool out_terminal_;
  std::size_t shown_ = 0;  // characters of the progress line on the screen
};

}  // namespace cli
