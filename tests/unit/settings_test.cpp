/*
 * Exercises the option store: the integer parser, loading from and saving to an ini file, and how
 * failures surface as settings::Error. Fields and SetFields walk settings::kOptionKeys, so each
 * vector of 15 numbers here is in that table's order. Save writes sections and keys in the same
 * order: Scan, then Time, then Other. The Settings fixture points LoadOptions and SaveOptions at
 * Option.ini in the fake system's folder, and ErrorOf turns a thrown error into its message.
 * FailingIniFiles wraps the real ini store to cut a save off after a set number of writes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/FakeOs.h"
#include "settings/Options.h"

namespace {

using settings::Options;

std::vector<int> Fields(const Options& options) {
  std::vector<int> values;
  // Member pointers from the table; each field is atomic and read with load().
  for (const settings::OptionKey& key : settings::kOptionKeys) values.push_back((options.*key.field).load());
  return values;
}

void SetFields(Options& options, const std::vector<int>& values) {
  // Values narrow to int16 and index the table, so the vector must not be longer than kOptionKeys.
  for (std::size_t i = 0; i < values.size(); ++i)
    (options.*settings::kOptionKeys[i].field).store(static_cast<std::int16_t>(values[i]));
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Values for a missing file, in table order; for example, index 2 (Found) is 2 and index 6 (Scan
// of Time) is 0.
const std::vector<int> kDefaults = {1, 1, 2, 1, 1, 0, 0, 1, 1, 1, 0, 2, 1, 0, 0};

class Settings : public ::testing::Test {
 public:
  fakes::FakeSystem system;
  std::filesystem::path ini_path = system.Folder() / "Option.ini";
  // A separate string, so a test can point Load and Save elsewhere while ini_path stays the usual
  // file.
  std::string path = ini_path.string();
  Options options;

  void Load() { settings::LoadOptions(options, system.ini, path); }
  void Save() { settings::SaveOptions(options, system.ini, path); }
  // Only settings::Error is caught; any other exception passes out of the test.
  std::string ErrorOf(void (Settings::*action)()) {
    try {
      (this->*action)();
    } catch (const settings::Error& error) {
      return error.what();
    }
    return "no error";
  }
};

TEST(StrToInt, ConvertsSignedDecimalsAndRefusesTheRest) {
  const std::vector<std::pair<std::string, int>> good = {
      {"0", 0}, {"-1", -1}, {"+5", 5}, {"  12", 12}, {"007", 7},
      {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}};
  for (const auto& [text, value] : good) EXPECT_EQ(settings::StrToInt(text), value) << text;
  // Leading spaces and a sign are accepted but a trailing space is not. Values outside the 32-bit
  // range are refused, not wrapped.
  for (const std::string text : {"", "-", "+", " ", "12 ", "1.5", "abc", "1e3", "0x10", "--1",
                                 "2147483648", "-2147483649", "99999999999999999999999"}) {
    try {
      settings::StrToInt(text);
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const settings::Error& error) {
      EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid integer value");
    }
  }
}

TEST_F(Settings, MissingFileGivesTheDefaultsAndCreatesNothing) {
  Load();
  EXPECT_EQ(Fields(options), kDefaults);
  // Loading never creates the file.
  EXPECT_FALSE(std::filesystem::exists(ini_path));
}

TEST_F(Settings, TimeScanIsKeyScanOfSectionTime) {
  WriteBytes(ini_path, "[Time]\r\nScan=3\r\n");
  Load();
  std::vector<int> expected = kDefaults;
  // Index 6 is key Scan of section Time; Scan is also a section name, so this checks the key is
  // not looked up there.
  expected[6] = 3;
  EXPECT_EQ(Fields(options), expected);
}

TEST_F(Settings, SaveWritesAFreshFileInTableOrderAndLoadsBack) {
  const std::vector<int> values = {2, 4, 3, 0, 0, 1, 2, 7, 31, 23, 59, 3, 0, 1, -1};
  SetFields(options, values);
  Save();
  EXPECT_EQ(ReadBytes(ini_path),
            "[Scan]\r\nScanFileType=2\r\nScanOver=4\r\nFound=3\r\nAutoRun=0\r\nSpyMem=0\r\n"
            "SpyWebPage=1\r\n[Time]\r\nScan=2\r\nScanWeek=7\r\nScanDate=31\r\nScanTime1=23\r\n"
            "ScanTime2=59\r\n[Other]\r\nAutoUpdate=3\r\nSound=0\r\nLog=1\r\nTips=-1\r\n");
  Options again;
  settings::LoadOptions(again, system.ini, path);
  EXPECT_EQ(Fields(again), values);
}

TEST_F(Settings, KeepsOnlyTheLow16Bits) {
  // 65537 keeps 1 once 65536 is removed, -32769 becomes 32767, and 2147483647 keeps 0xFFFF, which
  // reads back as -1.
  WriteBytes(ini_path, "[Scan]\r\nScanOver=65537\r\nFound=-32769\r\n[Other]\r\nTips=2147483647\r\n");
  Load();
  EXPECT_EQ(options.ScanOver.load(), 1);
  EXPECT_EQ(options.Found.load(), 32767);
  EXPECT_EQ(options.Tips.load(), -1);
}

TEST_F(Settings, ForeignKeysSectionsAndTipsSurviveLoadAndSave) {
  const std::string before =
      "; made by hand\r\n[Other]\r\nTips=7\r\nColour=blue\r\n\r\n[Mine]\r\nx = 1\r\n";
  WriteBytes(ini_path, before);
  for (int round = 0; round < 3; ++round) {
    Load();
    Save();
  }
  EXPECT_EQ(options.Tips.load(), 7);
  // Missing keys of Other are added after its existing keys and before the blank line. Missing
  // sections go at the end, and three rounds write nothing twice.
  EXPECT_EQ(ReadBytes(ini_path),
            "; made by hand\r\n[Other]\r\nTips=7\r\nColour=blue\r\nAutoUpdate=2\r\nSound=1\r\n"
            "Log=0\r\n\r\n[Mine]\r\nx = 1\r\n"
            "[Scan]\r\nScanFileType=1\r\nScanOver=1\r\nFound=2\r\nAutoRun=1\r\nSpyMem=1\r\n"
            "SpyWebPage=0\r\n[Time]\r\nScan=0\r\nScanWeek=1\r\nScanDate=1\r\nScanTime1=1\r\n"
            "ScanTime2=0\r\n");
}

TEST_F(Settings, BadValueStopsTheLoadAtItsKey) {
  WriteBytes(ini_path, "[Scan]\r\nScanFileType=2\r\nScanOver=3\r\nFound=\r\nAutoRun=0\r\n"
                       "[Other]\r\nTips=5\r\n");
  SetFields(options, std::vector<int>(15, 99));
  // Keys load in table order: ScanFileType and ScanOver are stored before the empty Found throws,
  // and every later field, Tips included, keeps 99.
  EXPECT_EQ(ErrorOf(&Settings::Load), "'' is not a valid integer value");
  std::vector<int> expected(15, 99);
  expected[0] = 2;
  expected[1] = 3;
  EXPECT_EQ(Fields(options), expected);

  WriteBytes(ini_path, "[Time]\r\nScanDate= 1.5 \r\n");
  // The spaces around the value are gone by the time it is parsed.
  EXPECT_EQ(ErrorOf(&Settings::Load), "'1.5' is not a valid integer value");
}

TEST_F(Settings, FailedWriteNamesTheFullPath) {
  // A folder that does not exist, a read-only file, a read-only folder.
  path = (system.Folder() / "gone" / "Option.ini").string();
  EXPECT_EQ(ErrorOf(&Settings::Save), "Unable to write to " + path);

  path = ini_path.string();
  WriteBytes(ini_path, "[Scan]\r\nScanOver=1\r\n");
  std::filesystem::permissions(ini_path, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read);
  options.ScanOver = 3;
  EXPECT_EQ(ErrorOf(&Settings::Save), "Unable to write to " + path);
  // A refused write leaves the old content as it was.
  EXPECT_EQ(ReadBytes(ini_path), "[Scan]\r\nScanOver=1\r\n");

  std::filesystem::remove(ini_path);
  std::filesystem::permissions(system.Folder(), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_exec);
  EXPECT_EQ(ErrorOf(&Settings::Save), "Unable to write to " + path);
  // With the folder read-only, the file is not created.
  EXPECT_FALSE(std::filesystem::exists(ini_path));
}

// Lets a number of writes through, then refuses every one.
class FailingIniFiles : public os::IniFiles {
 public:
  FailingIniFiles(os::IniFiles& real, int allowed) : real_(real), allowed_(allowed) {}
  std::unique_ptr<os::IniFile> Open(const std::string& path) override {
    class File : public os::IniFile {
     public:
      File(std::unique_ptr<os::IniFile> real, int& allowed) : real_(std::move(real)), allowed_(allowed) {}
      std::string ReadString(const std::string& s, const std::string& k, const std::string& d) override {
        return real_->ReadString(s, k, d);
      }
      bool WriteString(const std::string& s, const std::string& k, const std::string& v) override {
        // Post-decrement: with 2 allowed, the first two writes pass and every later one fails
        // without reaching the real file.
        return allowed_-- > 0 && real_->WriteString(s, k, v);
      }

     private:
      std::unique_ptr<os::IniFile> real_;
      // A reference to the wrapper's counter, shared by every file it opens, so a File must not
      // outlive its FailingIniFiles.
      int& allowed_;
    };
    return std::make_unique<File>(real_.Open(path), allowed_);
  }

 private:
  os::IniFiles& real_;
  int allowed_;
};

TEST_F(Settings, InterruptedSaveKeepsTheEarlierKeys) {
  FailingIniFiles failing(system.ini, 2);
  SetFields(options, std::vector<int>(15, 4));
  try {
    settings::SaveOptions(options, failing, path);
    ADD_FAILURE() << "no error";
  } catch (const settings::Error& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
  }
  // The two writes made before the failure stay; the save does not undo them.
  EXPECT_EQ(ReadBytes(ini_path), "[Scan]\r\nScanFileType=4\r\nScanOver=4\r\n");
}

}  // namespace
