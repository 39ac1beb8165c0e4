/*
 * Draws the progress line. On a terminal the constructor starts Loop, which redraws with describe
 * every kInterval until stop_ is set. The destructor sets stop_ under the mutex, wakes and joins
 * the thread, then erases the line. ProgressText builds the text.
 */
#include "cli/Progress.h"

#include <chrono>

#include "cli/Formats.h"

namespace cli {
namespace {

constexpr auto kInterval = std::chrono::milliseconds(100);
constexpr std::size_t kWidth = 79;

}  // namespace

ProgressLine::ProgressLine(Console& console, std::function<std::string()> describe)
    : console_(console), describe_(std::move(describe)) {
  if (console_.Terminal()) thread_ = std::thread([this] { Loop(); });
}

ProgressLine::~ProgressLine() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  console_.EndProgress();
}

void ProgressLine::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, kInterval, [this] { return stop_; })) {
    lock.unlock();
    console_.Progress(describe_());
    lock.lock();
  }
}

std::string ProgressText(long long files, long long found, const std::string& folder, std::size_t width) {
  const std::string line = "Files: " + std::to_string(files) + "  Found: " + std::to_string(found) + "  ";
  if (width == 0) width = kWidth;
  const std::string shown = PrintableName(folder);
  if (line.size() + shown.size() <= width) return line + shown;
  const std::string ellipsis = "...";
  if (line.size() + ellipsis.size() >= width) return line;
  // For example, "Files: 12  Found: 0  " is 21 characters, so at width 79 the folder's last 55
  // characters follow the ellipsis.
  return line + ellipsis + PrintableTail(folder, width - line.size() - ellipsis.size());
}

}  // namespace cli
