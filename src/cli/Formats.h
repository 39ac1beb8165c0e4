#pragma once
// How findings and the summary are written: plain lines (optionally with
// why each file matched) or JSON Lines. Each call gives whole lines.
#include <memory>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Finding.h"

namespace cli {

class Formatter {
 public:
  virtual ~Formatter() = default;
  virtual std::string File(const FileFinding& finding) const = 0;
  virtual std::string Process(const ProcessFinding& finding) const = 0;
  virtual std::string Summary(const Counts& counts, double seconds) const = 0;
};

std::unique_ptr<Formatter> MakeFormatter(const ScanRequest& request);

// Upper-case hex digits, two per byte, nothing between them.
std::string Hex(const std::string& bytes);

// A JSON string literal; bytes that are not UTF-8 (names in the system's
// code page, odd file names) are written as \u00XX so the line stays JSON.
std::string JsonString(const std::string& text);

}  // namespace cli
