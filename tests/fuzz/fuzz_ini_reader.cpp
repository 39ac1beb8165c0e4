// Arbitrary settings files through the reader and the writer: a write must
// be read back as written, and must leave every other key's answer alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/posix/PosixIniFile.h"

namespace {

// A section or key name the program could pass: letters and digits, in any
// letter case, so that lookups meet the file's names case-insensitively.
std::string Name(FuzzedDataProvider& provider) {
  static const char kLetters[] = "abAB1 ";
  std::string name;
  const int length = provider.ConsumeIntegralInRange(1, 3);
  for (int i = 0; i < length; ++i) name += kLetters[provider.ConsumeIntegralInRange(0, 5)];
  if (name.find_first_not_of(' ') == std::string::npos) name = "a";
  return name;
}

std::string Value(FuzzedDataProvider& provider) {
  std::string value = provider.ConsumeRandomLengthString(40);
  std::string clean;
  for (char c : value)
    if (c != '\n' && c != '\r' && c != '"' && c != '\'' && c != '\0') clean += c;
  while (!clean.empty() && (clean.front() == ' ' || clean.front() == '\t' || clean.front() == '\x0b' ||
                            clean.front() == '\x0c' || clean.front() == '\x1a'))
    clean.erase(0, 1);
  while (!clean.empty() && (clean.back() == ' ' || clean.back() == '\t' || clean.back() == '\x0b' ||
                            clean.back() == '\x0c' || clean.back() == '\x1a'))
    clean.pop_back();
  return clean;
}

bool SameName(std::string a, std::string b) {
  auto tidy = [](std::string& s) {
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  };
  tidy(a);
  tidy(b);
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::string section = Name(provider), key = Name(provider), value = Value(provider);
  std::vector<std::pair<std::string, std::string>> others;
  for (int i = 0; i < 4; ++i) others.emplace_back(Name(provider), Name(provider));
  const std::string contents = provider.ConsumeRemainingBytesAsString();

  std::vector<std::string> before;
  for (const auto& [s, k] : others) {
    std::string answer = os::profile::Read(contents, s, k, "\x01missing");
    if (answer.size() > os::profile::kMaxValueLength) std::abort();
    before.push_back(answer);
  }

  const std::string written = os::profile::Write(contents, section, key, value);
  if (os::profile::Read(written, section, key, "\x01missing") != value.substr(0, os::profile::kMaxValueLength))
    std::abort();
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (SameName(others[i].first, section) && SameName(others[i].second, key)) continue;
    if (os::profile::Read(written, others[i].first, others[i].second, "\x01missing") != before[i]) std::abort();
  }
  // Writing the same value again changes nothing.
  if (os::profile::Write(written, section, key, value) != written) std::abort();
  return 0;
}
