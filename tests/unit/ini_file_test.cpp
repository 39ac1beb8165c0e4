/*
 * Tests the profile functions that read and rewrite ini text held in a string, then the POSIX ini
 * accessor that puts that text on disk. Read takes the whole text, a section, a key and a fallback
 * and returns the value; Write returns the new text. Each table lists one case per row, and
 * SCOPED_TRACE names any failing row. The accessor tests show that opening and reading create no
 * file and that every write lands on disk at once. They also show that a folder at the path yields
 * the fallback and a failed write.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/FakeOs.h"
#include "os/posix/PosixIniFile.h"

namespace {

struct ReadCase {
  const char* what;
  std::string contents;
  std::string section, key;
  // Every case reads with "dflt" as the fallback, so an expected "dflt" means the key counts as
  // absent.
  std::string expected;  // with the fallback "dflt"
};

TEST(ProfileRead, AnswersAsTheProfileFunctions) {
  const std::string long_value(3000, 'v');
  // Per the table, sections and keys match regardless of letter case and surrounding blanks, and
  // the first matching line wins. A value is trimmed and loses one matching pair of quotes. A line
  // without '=' does not count as the key, and a value is cut to its first 2047 bytes.
  const std::vector<ReadCase> cases = {
      {"plain", "[Scan]\r\nFound=2\r\n", "Scan", "Found", "2"},
      {"letter case of section and key", "[sCaN]\r\nfOUND=2\r\n", "SCAN", "found", "2"},
      {"blanks around key and value", "[Scan]\r\n \t Found \t=  2 x \t\r\n", "Scan", "Found", "2 x"},
      {"blanks around the looked-up names", "[Scan]\r\nFound=2\r\n", " Scan ", " Found\t", "2"},
      {"LF line ends", "[Scan]\nFound=2\n", "Scan", "Found", "2"},
      {"no final line end", "[Scan]\r\nFound=2", "Scan", "Found", "2"},
      {"indented section", "  [Scan]\r\nFound=2\r\n", "Scan", "Found", "2"},
      {"blanks inside the brackets", "[ Scan\t]\r\nFound=2\r\n", "Scan", "Found", "2"},
      {"empty value is empty, not the fallback", "[Scan]\r\nFound=\r\n", "Scan", "Found", ""},
      {"blank value", "[Scan]\r\nFound=   \r\n", "Scan", "Found", ""},
      {"key without '=' gives the fallback", "[Scan]\r\nFound\r\n", "Scan", "Found", "dflt"},
      {"missing key", "[Scan]\r\nOther=1\r\n", "Scan", "Found", "dflt"},
      {"missing section", "[Time]\r\nFound=1\r\n", "Scan", "Found", "dflt"},
      {"empty file", "", "Scan", "Found", "dflt"},
      {"key before any section", "Found=1\r\n[Scan]\r\n", "Scan", "Found", "dflt"},
      {"key of another section", "[Scan]\r\n[Time]\r\nFound=1\r\n", "Scan", "Found", "dflt"},
      {"double quotes removed", "[S]\r\nk=\" a b \"\r\n", "S", "k", " a b "},
      {"single quotes removed", "[S]\r\nk='x'\r\n", "S", "k", "x"},
      {"only one pair removed", "[S]\r\nk=\"\"x\"\"\r\n", "S", "k", "\"x\""},
      {"unmatched quote kept", "[S]\r\nk=\"x\r\n", "S", "k", "\"x"},
      {"mixed quotes kept", "[S]\r\nk=\"x'\r\n", "S", "k", "\"x'"},
      {"lone quote kept", "[S]\r\nk=\"\r\n", "S", "k", "\""},
      {"empty quotes", "[S]\r\nk=\"\"\r\n", "S", "k", ""},
      {"'=' inside the value", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
      {"first of two equal keys", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "1"},
      {"value cut at 2047", "[S]\r\nk=" + long_value + "\r\n", "S", "k", std::string(2047, 'v')},
      {"section name up to the last ']'", "[a]b]\r\nk=1\r\n", "a]b", "k", "1"},
      {"text after the section", "[S] ; note\r\nk=1\r\n", "S", "k", "1"},
      {"high bytes kept", "[S]\r\nk=\xE9t\xE9\r\n", "S", "k", "\xE9t\xE9"},
  };
  // Read works on the text alone, so no file or fake system is needed here.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(os::profile::Read(c.contents, c.section, c.key, "dflt"), c.expected);
  }
  // The fallback loses its trailing blanks only.
  EXPECT_EQ(os::profile::Read("", "S", "k", "  a b  "), "  a b");
}

struct WriteCase {
  const char* what;
  std::string before;
  std::string section, key, value;
  std::string after;
};

TEST(ProfileWrite, ChangesOnlyWhatItMust) {
  // Per the table, a found line is rewritten as key=value, keeping the file's own spelling of the
  // key and its line end. A new key goes after the section's last non-blank line, ahead of blank
  // lines and the next section. A new section is appended at the end. A last line without a line
  // end first gets CR LF.
  const std::vector<WriteCase> cases = {
      {"new file", "", "Scan", "Found", "2", "[Scan]\r\nFound=2\r\n"},
      {"value replaced in place", "[A]\r\nx=1\r\n  K = old  \r\ny=3\r\n", "a", "k", "new",
       "[A]\r\nx=1\r\nK=new\r\ny=3\r\n"},
      {"LF line end kept", "[A]\nk=1\nz=2\n", "A", "k", "9", "[A]\nk=9\nz=2\n"},
      {"new key after the section's last line", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "k", "v",
       "[A]\r\nx=1\r\nk=v\r\n\r\n[B]\r\ny=2\r\n"},
      {"new key in an empty section", "[A]\r\n[B]\r\n", "A", "k", "v", "[A]\r\nk=v\r\n[B]\r\n"},
      {"new key after a last line without line end", "[A]\r\nx=1", "A", "k", "v",
       "[A]\r\nx=1\r\nk=v\r\n"},
      {"new section at the end", "[A]\r\nx=1\r\n", "B", "k", "v", "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
      {"new section after a line without line end", "[A]\r\nx=1", "B", "k", "v",
       "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
      {"only the first section of a name", "[A]\r\nx=1\r\n[A]\r\nk=2\r\n", "A", "k", "v",
       "[A]\r\nx=1\r\nk=v\r\n[A]\r\nk=2\r\n"},
      {"key without '=' gets its value", "[A]\r\nk\r\n", "A", "k", "v", "[A]\r\nk=v\r\n"},
      {"empty value", "[A]\r\nk=1\r\n", "A", "k", "", "[A]\r\nk=\r\n"},
      {"names trimmed", "", " A ", " k ", "v", "[A]\r\nk=v\r\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(os::profile::Write(c.before, c.section, c.key, c.value), c.after);
  }
}

// Binary mode keeps every CR, so files compare byte for byte with the expected text.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(PosixIniFiles, EachWriteReachesTheFile) {
  fakes::FakeSystem system;
  // FolderText ends with a separator, so the file name is appended directly.
  const std::string path = system.FolderText() + "x.ini";
  auto file = system.ini.Open(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  // A read on an absent file returns the fallback and, as the next check shows, creates nothing.
  EXPECT_EQ(file->ReadString("S", "k", "d"), "d");
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(file->WriteString("S", "k", "1"));
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=1\r\n");
  // " 2 " is written with its blanks. The read below gets "2" because values are trimmed, and asks
  // with "t" and "K" because names match regardless of case.
  ASSERT_TRUE(file->WriteString("T", "k", " 2 "));
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=1\r\n[T]\r\nk= 2 \r\n");
  // Another accessor on the same file sees it at once.
  EXPECT_EQ(system.ini.Open(path)->ReadString("t", "K", "d"), "2");
}

TEST(PosixIniFiles, FolderInPlaceOfTheFile) {
  fakes::FakeSystem system;
  std::filesystem::create_directory(system.Folder() / "x.ini");
  auto file = system.ini.Open(system.FolderText() + "x.ini");
  EXPECT_EQ(file->ReadString("S", "k", "d"), "d");
  // WriteString reports the failure by returning false.
  EXPECT_FALSE(file->WriteString("S", "k", "1"));
}

}  // namespace
