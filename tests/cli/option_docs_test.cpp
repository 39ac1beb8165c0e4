// The parser's options against what users read: --help, the manual page and
// the README name the same options, so none is taken but undocumented, and
// --help documents none the parser refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The option names ("--jobs", "-j") a line names.
std::set<std::string> NamesIn(const std::string& line) {
  static const std::regex option(R"((^|[\s,\[|(`])(--?[A-Za-z][A-Za-z-]*))");
  std::set<std::string> names;
  for (std::sregex_iterator at(line.begin(), line.end(), option), end; at != end; ++at) names.insert((*at)[2]);
  return names;
}

// --help: the names on each option's heading line ("  -j, --jobs N").
std::set<std::string> HelpHeadings() {
  std::set<std::string> names;
  for (const std::string& line : Lines(cli::HelpText()))
    if (line.rfind("  -", 0) == 0) names.merge(NamesIn(line.substr(0, line.find("  ", 2))));
  return names;
}

// The manual page: the tags (".TP" then the tag line) of its OPTIONS section,
// with roff's "\-" read as "-".
std::set<std::string> ManPageTags(const std::string& page) {
  std::set<std::string> names;
  bool in_options = false, tag_next = false;
  for (std::string line : Lines(page)) {
    for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
    if (line.rfind(".SH", 0) == 0) in_options = line == ".SH OPTIONS";
    if (in_options && tag_next) names.merge(NamesIn(line));
    tag_next = line == ".TP";
  }
  return names;
}

// The README: every name written as code ("`--jobs N`", "`-j`").
std::set<std::string> ReadmeCode(const std::string& readme) {
  std::set<std::string> names;
  static const std::regex code("`(--?[A-Za-z][A-Za-z-]*)");
  for (std::sregex_iterator at(readme.begin(), readme.end(), code), end; at != end; ++at) names.insert((*at)[1]);
  return names;
}

TEST(OptionDocs, HelpManPageAndReadmeNameEveryOptionOfTheParser) {
  std::set<std::string> parsed;
  for (const cli::OptionName& option : cli::OptionNames()) {
    parsed.insert(option.long_name);
    if (option.short_name != 0) parsed.insert(std::string("-") + option.short_name);
  }
  ASSERT_GT(parsed.size(), 20u);  // the table was read

  const std::string man_page = Read(VKT_SOURCE_DIR "/docs/man/vkt-scan.1");
  const std::string readme = Read(VKT_SOURCE_DIR "/README.md");
  ASSERT_FALSE(man_page.empty());
  ASSERT_FALSE(readme.empty());
  const struct {
    const char* document;
    std::set<std::string> names;
  } documents[] = {
      {"--help", HelpHeadings()},
      {"vkt-scan.1", ManPageTags(man_page)},
      {"README.md", ReadmeCode(readme)},
  };
  for (const auto& document : documents) {
    SCOPED_TRACE(document.document);
    std::vector<std::string> missing;
    for (const std::string& name : parsed)
      if (!document.names.count(name)) missing.push_back(name);
    EXPECT_EQ(missing, std::vector<std::string>{});
  }
  // What the help offers, the parser takes.
  std::vector<std::string> unknown;
  for (const std::string& name : HelpHeadings())
    if (!parsed.count(name)) unknown.push_back(name);
  EXPECT_EQ(unknown, std::vector<std::string>{});
}

TEST(OptionDocs, ManPageTagsAreReadAsTheyAreWritten) {
  // The reader the test above relies on, on the shapes the page uses.
  const std::string page =
      ".SH DESCRIPTION\n.TP\n.B \\-\\-hidden\n"
      ".SH OPTIONS\n.TP\n.BR \\-j \", \" \\-\\-jobs \" \\fIN\\fR\"\n.TP\n.BI \\-\\-library \" FILE\"\n"
      "Text naming \\-\\-other.\n.SH EXIT STATUS\n.TP\n.B \\-\\-late\n";
  EXPECT_EQ(ManPageTags(page), (std::set<std::string>{"-j", "--jobs", "--library"}));
}

}  // namespace
