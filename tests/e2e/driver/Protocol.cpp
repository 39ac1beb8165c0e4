/*
 * Turns a tab-separated line or command-line arguments into a command and a field map, reads
 * fields as text or numbers, and writes answers as JSON. Lookups throw Failure on a missing or
 * malformed value. Json appends values to one string in call order, and a stack of flags, one per
 * open container, decides where commas go, so each Begin call needs its End.
 */
#include "Protocol.h"

#include <cstdio>

namespace driver {

namespace {

// A backslash before t, n or r gives that control character, and before anything else gives that
// character itself, so two backslashes give one; a lone backslash at the end is kept.
std::string Unescape(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    char c = raw[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

// Splits at the first '=', so 'text=a=b' stores 'a=b' under text; a repeated key keeps its last
// value.
void AddField(Request& request, const std::string& field) {
  auto eq = field.find('=');
  if (eq == std::string::npos) throw Failure("field without '=': " + field);
  request.fields[field.substr(0, eq)] = Unescape(field.substr(eq + 1));
}

}  // namespace

// The first field is the command even when empty; later empty fields are skipped. Looping while
// start equals the size reads the field after the last tab, so 'click\tid=5' gives command click
// and id=5.
Request Request::ParseLine(const std::string& line) {
  Request request;
  size_t start = 0;
  bool first = true;
  while (start <= line.size()) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos) tab = line.size();
    std::string field = line.substr(start, tab - start);
    if (first) {
      request.command = field;
      first = false;
    } else if (!field.empty()) {
      AddField(request, field);
    }
    start = tab + 1;
  }
  return request;
}

Request Request::FromArgs(const std::vector<std::string>& args) {
  Request request;
  if (args.empty()) return request;
  request.command = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    // On a command line the values arrive unescaped already.
    auto eq = args[i].find('=');
    if (eq == std::string::npos) throw Failure("field without '=': " + args[i]);
    request.fields[args[i].substr(0, eq)] = args[i].substr(eq + 1);
  }
  return request;
}

std::string Request::Text(const std::string& key) const {
  auto it = fields.find(key);
  if (it == fields.end()) throw Failure("missing field: " + key);
  return it->second;
}

std::string Request::Text(const std::string& key, const std::string& fallback) const {
  auto it = fields.find(key);
  return it == fields.end() ? fallback : it->second;
}

// Base 0 reads '0x10' as 16 and a leading 0 as octal. Leftovers such as '12px' are refused, and
// every parse error becomes one message naming the field.
std::int64_t Request::Number(const std::string& key) const {
  std::string text = Text(key);
  try {
    size_t used = 0;
    long long value = std::stoll(text, &used, 0);
    if (used != text.size()) throw Failure("");
    return value;
  } catch (const std::exception&) {
    throw Failure("not a number: " + key + "=" + text);
  }
}

std::int64_t Request::Number(const std::string& key, std::int64_t fallback) const {
  return Has(key) ? Number(key) : fallback;
}

std::string Escape(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// A value right after Key follows its colon directly; otherwise each value but its container's
// first gets a comma, so BeginObject, Key ok, Bool true, Key n, Num 3, EndObject writes
// {"ok":true,"n":3}.
void Json::Separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

Json& Json::BeginObject() {
  Separate();
  out_ += '{';
  first_.push_back(true);
  return *this;
}

Json& Json::EndObject() {
  out_ += '}';
  first_.pop_back();
  return *this;
}

Json& Json::BeginArray() {
  Separate();
  out_ += '[';
  first_.push_back(true);
  return *this;
}

Json& Json::EndArray() {
  out_ += ']';
  first_.pop_back();
  return *this;
}

Json& Json::Key(const std::string& key) {
  Separate();
  out_ += Escape(key) + ':';
  after_key_ = true;
  return *this;
}

Json& Json::Str(const std::string& value) {
  Separate();
  out_ += Escape(value);
  return *this;
}

Json& Json::Num(std::int64_t value) {
  Separate();
  out_ += std::to_string(value);
  return *this;
}

Json& Json::Bool(bool value) {
  Separate();
  out_ += value ? "true" : "false";
  return *this;
}

Json& Json::Null() {
  Separate();
  out_ += "null";
  return *this;
}

// Left 10, top 20, right 110, bottom 70 gives [10,20,100,50].
Json& Json::Rect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
  return BeginArray().Num(left).Num(top).Num(right - left).Num(bottom - top).EndArray();
}

}  // namespace driver
