#pragma once
// The driver's wire format. A request is one line: the command, then
// key=value fields, separated by tabs; in values a backslash escapes
// itself, "t" (tab), "n" (line feed) and "r" (carriage return). The answer
// is one line of JSON, {"ok":true,...} or {"ok":false,"error":"..."}.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace driver {

// Raised by a command to answer {"ok":false,"error":what}.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Request {
 public:
  std::string command;
  std::map<std::string, std::string> fields;

  static Request ParseLine(const std::string& line);
  static Request FromArgs(const std::vector<std::string>& args);

  bool Has(const std::string& key) const { return fields.count(key) != 0; }
  std::string Text(const std::string& key) const;
  std::string Text(const std::string& key, const std::string& fallback) const;
  std::int64_t Number(const std::string& key) const;
  std::int64_t Number(const std::string& key, std::int64_t fallback) const;
};

// A small JSON writer: values are appended in order, commas are managed.
class Json {
 public:
  Json& BeginObject();
  Json& EndObject();
  Json& BeginArray();
  Json& EndArray();
  Json& Key(const std::string& key);
  Json& Str(const std::string& value);
  Json& Num(std::int64_t value);
  Json& Bool(bool value);
  Json& Null();
  // A rectangle as [x, y, width, height].
  Json& Rect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);
  const std::string& str() const { return out_; }

 private:
  void Separate();
  std::string out_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

std::string Escape(const std::string& utf8);

}  // namespace driver
