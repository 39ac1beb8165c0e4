#pragma once
// The progress line on a terminal: files, findings and the folder being
// walked, redrawn at most ten times a second by a thread of its own, so a
// slow file or a long wait for the workers still shows the latest counts.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "cli/Console.h"

namespace cli {

class ProgressLine {
 public:
  // Nothing is shown, and no thread runs, unless the console is a terminal.
  ProgressLine(Console& console, std::function<std::string()> describe);
  ~ProgressLine();  // stops and erases the line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

 private:
  void Loop();

  Console& console_;
  std::function<std::string()> describe_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// "Files: N  Found: N  FOLDER", the folder as PrintableName gives it, cut
// at its start to fit `width` (0: the default width).
std::string ProgressText(long long files, long long found, const std::string& folder, std::size_t width);

}  // namespace cli
