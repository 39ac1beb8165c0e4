#include "cli/Formats.h"

#include <cstdio>

namespace cli {
namespace {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

class TextFormatter : public Formatter {
 public:
  TextFormatter(bool explain, bool remove) : explain_(explain), remove_(remove) {}

  std::string File(const FileFinding& f) const override {
    std::string lines = f.path + ": " + f.entry + " FOUND\n";
    if (explain_)
      lines += "  entry " + std::to_string(f.number) + ", offset " + std::to_string(f.offset) + ", bytes " +
               Hex(f.bytes) + "\n";
    if (remove_) {
      lines += f.path;
      lines += f.action == Action::kRemoved ? ": Removed.\n" : ": Not removed (" + f.reason + ").\n";
    }
    return lines;
  }

  std::string Process(const ProcessFinding& f) const override {
    const std::string who = std::to_string(f.id) + " " + f.image;
    std::string lines = who + ": " + f.entry + " FOUND\n";
    if (f.action == Action::kRemoved) lines += who + ": Killed.\n";
    if (f.action == Action::kFailed) lines += who + ": Not killed (" + f.reason + ").\n";
    return lines;
  }

  std::string Summary(const Counts& c, double seconds) const override {
    return "\nScanned files: " + std::to_string(c.files) + "\nFound: " + std::to_string(c.found) +
           "\nRemoved: " + std::to_string(c.removed) + "\nErrors: " + std::to_string(c.errors) +
           "\nTime: " + Seconds(seconds) + " s\n";
  }

 private:
  bool explain_;
  bool remove_;
};

const char* ActionName(Action action, const char* done) {
  switch (action) {
    case Action::kFound:
      return "found";
    case Action::kRemoved:
      return done;
    case Action::kFailed:
      return "failed";
  }
  return "found";
}

class JsonFormatter : public Formatter {
 public:
  std::string File(const FileFinding& f) const override {
    std::string line = "{\"path\": " + JsonString(f.path) + ", \"entry\": " + JsonString(f.entry) +
                       ", \"number\": " + std::to_string(f.number) + ", \"offset\": " + std::to_string(f.offset) +
                       ", \"bytes\": \"" + Hex(f.bytes) + "\", \"action\": \"" + ActionName(f.action, "removed") +
                       "\"";
    if (f.action == Action::kFailed) line += ", \"reason\": " + JsonString(f.reason);
    return line + "}\n";
  }

  std::string Process(const ProcessFinding& f) const override {
    return "{\"pid\": " + std::to_string(f.id) + ", \"image\": " + JsonString(f.image) +
           ", \"entry\": " + JsonString(f.entry) + ", \"number\": " + std::to_string(f.number) +
           ", \"action\": \"" + ActionName(f.action, "killed") + "\"" +
           (f.action == Action::kFailed ? ", \"reason\": " + JsonString(f.reason) : "") + "}\n";
  }

  std::string Summary(const Counts& c, double seconds) const override {
    return "{\"summary\": {\"files\": " + std::to_string(c.files) + ", \"found\": " + std::to_string(c.found) +
           ", \"removed\": " + std::to_string(c.removed) + ", \"errors\": " + std::to_string(c.errors) +
           ", \"seconds\": " + Seconds(seconds) + "}}\n";
  }
};

// Length of the well-formed UTF-8 sequence at text[i] (surrogates and
// overlong forms refused), or 0.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

}  // namespace

std::unique_ptr<Formatter> MakeFormatter(const ScanRequest& request) {
  if (request.format == OutputFormat::kJsonLines) return std::make_unique<JsonFormatter>();
  return std::make_unique<TextFormatter>(request.explain, request.remove);
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  char escape[8];
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      if (const std::size_t length = Utf8Length(text, i)) {
        json.append(text, i, length);
        i += length;
        continue;
      }
    }
    if (c == '"' || c == '\\') {
      json.push_back('\\');
      json.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      json += escape;
    } else {
      json.push_back(static_cast<char>(c));
    }
    ++i;
  }
  return json + "\"";
}

}  // namespace cli
