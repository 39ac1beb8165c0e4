// The examples the README and --help give, as a user copies them: each is
// taken by the program's own parser as it is written, and each that a
// temporary tree can stand in for (Linux paths, a run that ends by itself)
// runs there as written, its absolute folders placed under that tree.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ScanProgram.h"
#include "fakes/LibraryRecord.h"
#include "fakes/RealFiles.h"

namespace {

namespace fs = std::filesystem;

struct Example {
  std::string where;  // "README" or "--help"
  std::string line;   // the shell line, its comment cut off
};

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The lines of the README's shell blocks that run vkt-scan, and the example
// lines of --help (indented under their option).
std::vector<Example> Examples() {
  std::vector<Example> examples;
  std::istringstream readme(fakes::Read(VKT_SOURCE_DIR "/README.md"));
  bool in_shell = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("```", 0) == 0) {
      in_shell = line == "```sh";
      continue;
    }
    if (!in_shell) continue;
    if (const std::size_t comment = line.find("  #"); comment != std::string::npos) line.resize(comment);
    // A line that names the program in its comment alone runs something else.
    if (line.find("vkt-scan") == std::string::npos) continue;
    examples.push_back({"README", Trim(line)});
  }
  std::istringstream help(cli::HelpText());
  for (std::string line; std::getline(help, line);) {
    const std::string text = Trim(line);
    if (line.rfind(std::string(24, ' '), 0) == 0 && (text.rfind("vkt-scan", 0) == 0 || text.rfind("find ", 0) == 0))
      examples.push_back({"--help", text});
  }
  return examples;
}

// The words of the vkt-scan command of a shell line (after any pipe), as a
// shell gives them to the program: quotes taken off, redirections left
// out. Backslashes stay: the Windows examples are for its command prompt.
std::vector<std::string> ProgramWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, redirect = false;
  char quote = 0;
  const auto end_word = [&] {
    if (in_word && !redirect) words.push_back(word);
    redirect = in_word && (word == ">" || word == "<");
    word.clear();
    in_word = false;
  };
  for (char c : line.substr(line.rfind("vkt-scan"))) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word.push_back(c);
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == ' ') {
      end_word();
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  end_word();
  words.erase(words.begin());  // the program's name
  return words;
}

bool Has(const std::vector<std::string>& words, const std::string& word) {
  for (const std::string& w : words)
    if (w == word) return true;
  return false;
}

// Why an example cannot run on a temporary tree; empty when it can.
std::string WhyNotRun(const std::string& line, const std::vector<std::string>& words) {
  if (line.find(":\\") != std::string::npos) return "a Windows path";
  if (Has(words, "/")) return "the whole system";
  if (Has(words, "--watch")) return "a watch that runs until stopped or for an hour";
  if (Has(words, "--processes")) return "the machine's processes";
  if (Has(words, "--quarantined") || Has(words, "--restore")) return "a quarantine of an earlier run";
  return {};
}

TEST(CliExamples, EveryExampleIsTakenAsWrittenAndTheRunnableOnesRun) {
  const std::vector<Example> examples = Examples();
  ASSERT_GE(examples.size(), 20u);

  // The tree: the program with its library beside it, and each folder the
  // examples name, under a folder of the test's own.
  const fs::path root = fakes::FreshFolder("vkt-examples");
  fs::create_directories(root / "bin");
  fs::copy_file(fakes::ScanProgram(), root / "bin" / "vkt-scan");
  fakes::Write(root / "bin" / "VKT.dat", fakes::LibraryRecord({{"Trojan A", "", "TROJ", 4, 3}}));
  for (const char* folder : {"srv/share", "srv/upload", "mnt/win", "var/lib"}) fs::create_directories(root / folder);
  for (const char* file : {"srv/share/hit.exe", "mnt/win/Tools/nc.exe", "suspect.exe"})
    fakes::Write(root / file, "MZ TROJ");

  int ran = 0;
  for (const Example& example : examples) {
    SCOPED_TRACE(example.where + ": " + example.line);
    const std::vector<std::string> words = ProgramWords(example.line);
    const cli::ParsedCommandLine parsed = cli::ParseCommandLine(words);
    EXPECT_NE(parsed.action, cli::ParsedCommandLine::Action::kError) << parsed.error;
    if (!WhyNotRun(example.line, words).empty()) continue;

    // As written, but for each absolute folder, which lies in the tree.
    std::string line;
    std::istringstream parts(example.line);
    for (std::string part; parts >> part;) {
      if (part.size() > 1 && part[0] == '/') part = root.string() + part;
      line += (line.empty() ? "" : " ") + part;
    }
    fakes::Write(root / ".example.sh", line + "\n");
    const std::string command = "cd '" + root.string() + "' && PATH='" + (root / "bin").string() +
                                "':\"$PATH\" timeout 20 sh .example.sh >'" + (root / ".out").string() + "' 2>'" +
                                (root / ".err").string() + "'";
    const int status = std::system(command.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_TRUE(code == 0 || code == 1) << "exit " << code << ": " << fakes::Read(root / ".err");
    EXPECT_EQ(fakes::Read(root / ".err").find("usage:"), std::string::npos);
    ++ran;
    // A removal or move leaves the next example nothing to find: put it back.
    fakes::Write(root / "srv/share/hit.exe", "MZ TROJ");
  }
  EXPECT_GE(ran, 8);
  fs::remove_all(root);
}

}  // namespace
