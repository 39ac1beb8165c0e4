// The library tool: source text to VKT.dat and back, through the program's
// own loader, and every source it must refuse.
#include <gtest/gtest.h>

#include <string>

#include "engine/HackerLibrary.h"
#include "vktlib/LibrarySource.h"

namespace {

// Fills a library from a raw image with the program's own FillImage, so bytes are checked as the
// loader reads them.
engine::HackerLibrary Load(const std::string& image) {
  engine::HackerLibrary library;
  engine::FillImage(library, image);
  return library;
}

// Returns the LibraryError message from parsing or building, or "(accepted)" when both pass; any
// other exception escapes and fails the test.
std::string Refusal(const std::string& source) {
  try {
    vktlib::BuildImage(vktlib::ParseSource(source));
  } catch (const vktlib::LibraryError& error) {
    return error.what();
  }
  return "(accepted)";
}

TEST(VktLib, SourceRoundTripsThroughTheProgramsLoader) {
  // The entries mix plain, indented and quoted values, hex and decimal numbers, and escapes; the
  // second name is quoted to keep its leading spaces.
  const std::string text =
      "# three entries, every way of writing a value\n"
      "name = Test file\n"
      "process = vkttest.exe\n"
      "signature = X5O!P%@A\n"
      "\n"
      "  name      = \"  Padded \\\"name\\\"\"\n"
      "  signature = A\\\\B\\xE9\n"
      "  process   = pad.exe\n"
      "  read      = 0x5\n"
      "  offset    = 0x10000\n"
      "name = Third\n"
      "process = third.exe\n"
      "signature = Z\n"
      "offset = 1024\n";

  const std::string image = vktlib::BuildImage(vktlib::ParseSource(text));
  // The image size is fixed: a source with no entries also builds 384 bytes.
  ASSERT_EQ(image.size(), 384u);
  // A few bytes at the places the record format fixes.
  EXPECT_EQ(image[76], 3);
  // Bytes 76 and 77 hold the count as a little-endian 16-bit value, which the listing test
  // confirms by reading 0xFF 0xFF as -1.
  EXPECT_EQ(image[77], 0);
  EXPECT_EQ(image.substr(103, 10), std::string("Test file\0", 10));
  EXPECT_EQ(image.substr(253, 12), std::string("vkttest.exe\0", 12));
  EXPECT_EQ(image.substr(313, 9), std::string("X5O!P%@A\0", 9));
  // The three read lengths 8, 5 and 1 as little-endian 16-bit values; 8 is the first signature's
  // length, since that entry gives no read.
  EXPECT_EQ(image.substr(360, 6), std::string("\x08\x00\x05\x00\x01\x00", 6));
  // The three offsets as little-endian 32-bit values: 0, then 0x00010000 = 65536, then 0x00000400
  // = 1024.
  EXPECT_EQ(image.substr(372, 12), std::string("\x00\x00\x00\x00\x00\x00\x01\x00\x00\x04\x00\x00", 12));

  const engine::HackerLibrary library = Load(image);
  ASSERT_EQ(library.EntryCount(), 3);
  const engine::HackerEntry second = library.Entry(2);
  EXPECT_EQ(second.Name, "  Padded \"name\"");
  EXPECT_EQ(second.ProcessName, "pad.exe");
  // Four bytes: A, a backslash, B and 0xE9, from the source's escapes for a backslash and for
  // 0xE9.
  EXPECT_EQ(second.Signature, "A\\B\xE9");
  EXPECT_EQ(second.ReadLength, 5);
  EXPECT_EQ(second.FileOffset, 0x10000u);
  EXPECT_EQ(library.Entry(3).ReadLength, 1);  // the signature's length

  // The listing writes read and offset for every entry in decimal, quotes the name with leading
  // spaces, and writes 0xE9 back as an escape.
  const std::string listed = vktlib::FormatSource(library);
  EXPECT_EQ(listed,
            "# VKT.dat: 3 entries\n"
            "\n"
            "name      = Test file\n"
            "process   = vkttest.exe\n"
            "signature = X5O!P%@A\n"
            "read      = 8\n"
            "offset    = 0\n"
            "\n"
            "name      = \"  Padded \\\"name\\\"\"\n"
            "process   = pad.exe\n"
            "signature = A\\\\B\\xE9\n"
            "read      = 5\n"
            "offset    = 65536\n"
            "\n"
            "name      = Third\n"
            "process   = third.exe\n"
            "signature = Z\n"
            "read      = 1\n"
            "offset    = 1024\n");
  // Parsing the listing gives back the same bytes, so listing and rebuilding leaves VKT.dat
  // unchanged even though the listing spells values differently from the first source.
  EXPECT_EQ(vktlib::BuildImage(vktlib::ParseSource(listed)), image);
}

TEST(VktLib, ListNotesAStoredCountOutsideTheUsableRange) {
  std::string image(384, '\0');
  // Only three entries are usable, so a stored 7 lists three while the header notes the stored
  // value.
  image[76] = 7;
  EXPECT_EQ(vktlib::FormatSource(Load(image)).substr(0, 41),
            "# VKT.dat: 3 entries (the record says 7)\n");
  // 0xFF 0xFF reads as the 16-bit count -1, which lists no entries.
  image[76] = '\xFF';
  image[77] = '\xFF';
  EXPECT_EQ(vktlib::FormatSource(Load(image)), "# VKT.dat: 0 entries (the record says -1)\n");
}

TEST(VktLib, RefusesWhatTheRecordCannotHold) {
  const std::string ok_tail = "process = p.exe\nsignature = SIG\n";
  const std::string entry = "name = E\n" + ok_tail;
  struct Case {
    std::string source;
    std::string message;
  };
  // Each size limit is tested one past the largest value accepted: a 25-byte name against 24, a
  // 15-byte process against 14, a 9-byte signature against 8, and read 9 against 8.
  const Case cases[] = {
      {entry + entry + entry + "name = Fourth\n" + ok_tail,
       "entry 4 \"Fourth\": VKT.dat holds at most 3 entries"},
      {"name = 1234567890123456789012345\n" + ok_tail,
       "entry 1 \"1234567890123456789012345\": name \"1234567890123456789012345\" is 25 bytes; at "
       "most 24 fit"},
      {"name = E\nprocess = abcdefghijk.exe\nsignature = SIG\n",
       "entry 1 \"E\": process \"abcdefghijk.exe\" is 15 bytes; at most 14 fit"},
      {"name = E\nprocess = p.exe\nsignature = 123456789\n",
       "entry 1 \"E\": signature \"123456789\" is 9 bytes; at most 8 fit"},
      {"name = E\nprocess = p.exe\nsignature = \"\"\n", "entry 1 \"E\": signature is empty"},
      {"name = E\nprocess = p.exe\n", "entry 1 \"E\": signature is empty"},
      {"name = E\nsignature = S\n", "entry 1 \"E\": process is empty"},
      {"name = E\nprocess = p.exe\nsignature = A\\x00B\n",
       "entry 1 \"E\": signature holds a NUL byte, which would end it"},
      {"name = E\n" + ok_tail + "read = 13\n",
       "entry 1 \"E\": read 13 is outside 0 to 8, the bytes the check can read"},
      {"name = E\n" + ok_tail + "read = 9\n",
       "entry 1 \"E\": read 9 is outside 0 to 8, the bytes the check can read"},
      {"name = E\n" + ok_tail + "read = -1\n",
       "entry 1 \"E\": read -1 is outside 0 to 8, the bytes the check can read"},
      {"name = E\n" + ok_tail + "read = 2\n",
       "entry 1 \"E\": read 2 is shorter than the signature (3 bytes), so the entry could never "
       "match"},
      {"name = E\n" + ok_tail + "offset = 26\n",
       "entry 1 \"E\": offset 26 holds the byte 0x1A, which ends VKT.dat when it is read"},
      {entry + "name = F\n" + ok_tail + "offset = 0x0D00\n",
       "entry 2 \"F\": offset 3328 holds the byte 0x0D, which is dropped when VKT.dat is read"},
      {"name = E\n" + ok_tail + "offset = 0x80000000\n",
       "entry 1 \"E\": offset 2147483648 is outside 0 to 2147483647"},
      {"name = Bad\\x0Dname\n" + ok_tail,
       "entry 1 \"Bad\\x0Dname\": name holds the byte 0x0D at position 4, which is dropped when "
       "VKT.dat is read"},
      {entry + entry + "name = G\nprocess = p.exe\nsignature = AB\\x1A\n",
       "entry 3 \"G\": signature holds the byte 0x1A at position 3, which ends VKT.dat when it is "
       "read"},
  };
  // Offset bytes are checked one by one: 26 has 0x1A as its low byte and 0x0D00 = 3328 has 0x0D as
  // its second, so both are refused; entry numbers count from 1 across the earlier entries.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(Refusal(c.source), c.message);
  }
}

TEST(VktLib, RefusesMalformedSourceNamingTheLine) {
  struct Case {
    std::string source;
    std::string message;
  };
  // 0x1FFFFFFFF does not fit in 32 bits, so it fails as a line error while parsing, whereas
  // 0x80000000 fits and is refused later as an entry error.
  const Case cases[] = {
      {"process = p.exe\n", "line 1: process comes before the first name"},
      {"# c\nname = E\ncolour = red\n", "line 3: unknown field \"colour\""},
      {"name = E\nprocess = a\nprocess = b\n", "line 3: process given twice in entry 1"},
      {"name = E\njust words\n", "line 2: expected field = value, found \"just words\""},
      {"name = E\nread = 8x\n", "line 2: read \"8x\" is not a number"},
      {"name = E\noffset = 0x1FFFFFFFF\n", "line 2: offset 0x1FFFFFFFF is too large"},
      {"name = E\nsignature = \\q\n", "line 2: unknown escape \\q"},
      {"name = E\nsignature = A\\x4\n", "line 2: \\x needs two hexadecimal digits"},
      {"name = E\nsignature = A\\\n", "line 2: a lone \\ ends the value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(Refusal(c.source), c.message);
  }
}

// Each field sits at its bound: a 24-byte name, the 14-byte process abcdefghij.exe, an 8-byte
// signature with read 8, and offset 2147483647, the largest signed 32-bit value.
TEST(VktLib, AcceptsEveryFieldAtItsLimit) {
  EXPECT_EQ(Refusal("name = 123456789012345678901234\nprocess = abcdefghij.exe\n"
                    "signature = 12345678\nread = 8\noffset = 2147483647\n"),
            "(accepted)");
  // A source holding only a comment has no entries and builds 384 zero bytes, the count included.
  EXPECT_EQ(vktlib::BuildImage(vktlib::ParseSource("# nothing yet\n")), std::string(384, '\0'));
}

}  // namespace
