// The line reader: one table of files read line by line (line ends, pieces of long lines,
// going back a line, repositioning, embedded NUL bytes, descrambling, blank lines), and the
// capacity limits and failures of opening.
#include "extras/filebyline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../bos_fixture.h"
#include "platform/boserror.h"
#include "extras/scramble.h"

namespace {

using bostest::ErrorCollector;
using bostest::TempDir;

enum class Op { Next, NonBlank, Unget, Reposition };

struct Step {
  Op op;
  std::string text;  // Next, NonBlank: the line handed out; Reposition: unused
  bool complete = true;
  bool eof = false;
  std::int64_t offset = 0;     // Next, NonBlank: its line offset; Reposition: the request
  std::int64_t furthest = -1;  // checked after the step unless -1
};

Step next(std::string text, std::int64_t offset, bool complete = true) {
  return {Op::Next, std::move(text), complete, false, offset};
}
Step end(std::int64_t offset) { return {Op::Next, "", true, true, offset}; }

struct Case {
  const char* name;
  std::string file;
  std::uint32_t capacity;
  std::uint32_t includeLineEnd;
  std::uint16_t descramble;
  std::vector<Step> steps;
};

std::string scrambledText(std::string plain) {
  encrypt(reinterpret_cast<unsigned char*>(plain.data()), plain.size(), SCRAMBLE_TEXT, nullptr);
  return plain;
}

const std::string kLong40 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";

// One row a case: its file, capacity, flags and steps.
// clang-format off
const Case kCases[] = {
    {"line with CR LF, then one without a line end",
     "one\r\ntwo",
     2048, 1, 0,
     {next("one\r\n", 0), next("two", 5), end(8), end(8)}},
    {"line ends left out",
     "one\r\n\r\ntwo\r\n",
     2048, 0, 0,
     {next("one", 0), next("", 5), next("two", 7), end(12)}},
    {"a lone CR or LF belongs to its line",
     "a\rb\nc\r\nd",
     2048, 1, 0,
     {next("a\rb\nc\r\n", 0), next("d", 7), end(8)}},
    {"40 bytes without a line end at capacity 16: pieces of 12",
     kLong40,
     16, 1, 0,
     {next(kLong40.substr(0, 12), 0, false), next(kLong40.substr(12, 12), 12, false),
      next(kLong40.substr(24, 12), 24, false), next(kLong40.substr(36), 36), end(40)}},
    {"CR LF split across the end of the buffer",
     "0123456789ABCDE\r\nz",
     16, 1, 0,
     {next("0123456789AB", 0, false), next("CDE\r\n", 12), next("z", 17), end(18)}},
    {"a line that exactly fills the buffer",
     "0123456789ABCD\r\nx\r\n",
     16, 1, 0,
     {next("0123456789ABCD\r\n", 0), next("x\r\n", 16), end(19)}},
    {"ungetLine hands out the same line again and takes back the furthest offset",
     "l1\r\nl2\r\nl3\r\nl4\r\n",
     2048, 1, 0,
     {next("l1\r\n", 0), next("l2\r\n", 4), {Op::Next, "l3\r\n", true, false, 8, 12},
      {Op::Unget, "", true, false, 0, 8}, {Op::Next, "l3\r\n", true, false, 8, 12},
      next("l4\r\n", 12), end(16)}},
    {"repositioning back to a line already passed, inside the buffer",
     "l1\r\nl2\r\nl3\r\n",
     2048, 1, 0,
     {next("l1\r\n", 0), next("l2\r\n", 4), next("l3\r\n", 8), {Op::Reposition, "", true, false, 4},
      {Op::Next, "l2\r\n", true, false, 4, 12}, next("l3\r\n", 8)}},
    {"repositioning outside the buffer refills there",
     "line0\r\nline1\r\nline2\r\nline3\r\n",
     16, 1, 0,
     {next("line0\r\n", 0), next("line1\r\n", 7), next("line2\r\n", 14), next("line3\r\n", 21),
      {Op::Reposition, "", true, false, 0}, next("line0\r\n", 0), next("line1\r\n", 7),
      {Op::Reposition, "", true, false, 21}, next("line3\r\n", 21), end(28)}},
    {"a NUL byte does not end the search for the line end",
     std::string("a\0b\r\nc\0\r\nd", 10),
     2048, 1, 0,
     {next(std::string("a\0b\r\n", 5), 0), next(std::string("c\0\r\n", 4), 5), next("d", 9),
      end(10)}},
    {"descrambling mode 2 (a NUL byte scrambles to 0xFF and back)",
     scrambledText(std::string("one\r\nt\0o\r\nend", 13)),
     2048, 1, SCRAMBLE_TEXT,
     {next("one\r\n", 0), next(std::string("t\0o\r\n", 5), 5), next("end", 10), end(13)}},
    {"non-blank lines skip blank ones and stop at the end",
     "\r\n   \r\n\t\r\nx\r\n \r\n",
     2048, 1, 0,
     {{Op::NonBlank, "x\r\n", true, false, 10}, {Op::NonBlank, "", true, true, 16}}},
    {"an empty file",
     "",
     16, 1, 0,
     {end(0), {Op::NonBlank, "", true, true, 0}}},
};
// clang-format on

class FileByLine : public ::testing::Test {
 protected:
  TempDir dir;
  ErrorCollector errors;
};

TEST_F(FileByLine, ReadsTheTableOfFiles) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "lines.txt";
    bostest::writeFile(path, c.file);
    NxFileByLine reader;
    ASSERT_EQ(reader.openFile(path.c_str(), c.capacity), NxSuccess);
    reader.m_includeLineEnd = c.includeLineEnd;
    reader.m_descramble = c.descramble;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      NxSubString line;
      switch (s.op) {
        case Op::Unget:
          reader.ungetLine();
          break;
        case Op::Reposition:
          reader.m_reposition = s.offset;
          break;
        case Op::Next:
        case Op::NonBlank:
          ASSERT_EQ(s.op == Op::Next ? reader.getNextLine(line) : reader.getNextNonBlankLine(line),
                    NxSuccess);
          EXPECT_EQ(std::string(line.text(), line.length()), s.text);
          EXPECT_EQ(reader.lineComplete(), s.complete);
          EXPECT_EQ(reader.endOfFile(), s.eof);
          EXPECT_EQ(reader.lineOffset(), s.offset);
          break;
      }
      if (s.furthest >= 0) {
        EXPECT_EQ(reader.furthestOffset(), s.furthest);
      }
    }
    EXPECT_EQ(reader.closeFile(), NxSuccess);
    EXPECT_FALSE(reader.isOpen());
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(FileByLine, CapacityOutsideItsLimitsIsRefused) {
  const std::string path = dir / "f.txt";
  bostest::writeFile(path, "0123456789ABCDEFGHIJ\r\n");
  NxFileByLine reader;
  for (std::uint32_t capacity :
       {0u, 1u, 4u, 5u, 15u, NxFileByLine::kMaxCapacity + 1, 0xFFFFFFFFu}) {
    SCOPED_TRACE(capacity);
    errors.clear();
    EXPECT_EQ(reader.openFile(path.c_str(), capacity), NxFailure);
    EXPECT_EQ(errors.only(), FBL_MSG_BAD_CAPACITY);
    EXPECT_FALSE(reader.isOpen());
  }
  // The smallest capacity still makes progress: pieces of 12 bytes.
  errors.clear();
  ASSERT_EQ(reader.openFile(path.c_str(), NxFileByLine::kMinCapacity), NxSuccess);
  NxSubString line;
  ASSERT_EQ(reader.getNextLine(line), NxSuccess);
  EXPECT_EQ(std::string(line.text(), line.length()), "0123456789AB");
  ASSERT_EQ(reader.getNextLine(line), NxSuccess);
  EXPECT_EQ(std::string(line.text(), line.length()), "CDEFGHIJ\r\n");
  EXPECT_TRUE(errors.empty());
}

TEST_F(FileByLine, OpenAndReadFailuresAreReported) {
  NxFileByLine reader;
  EXPECT_EQ(reader.openFile((dir / "absent").c_str(), 2048), NxFailure);
  EXPECT_EQ(errors.only(), BOS_MSG_OPEN_FAILED);
  EXPECT_FALSE(reader.isOpen());
  errors.clear();
  NxSubString line("x", 1);
  EXPECT_EQ(reader.getNextLine(line), NxFailure);  // nothing open
  EXPECT_EQ(line.length(), 0u);
  EXPECT_EQ(errors.only(), BOS_MSG_BAD_HANDLE);
  // A second open of the same reader replaces the first file.
  bostest::writeFile(dir / "a", "first\r\n");
  bostest::writeFile(dir / "b", "second\r\n");
  errors.clear();
  ASSERT_EQ(reader.openFile((dir / "a").c_str(), 64), NxSuccess);
  ASSERT_EQ(reader.getNextLine(line), NxSuccess);
  ASSERT_EQ(reader.openFile((dir / "b").c_str(), 64), NxSuccess);
  EXPECT_STREQ(reader.fileName(), (dir / "b").c_str());
  ASSERT_EQ(reader.getNextLine(line), NxSuccess);
  EXPECT_EQ(std::string(line.text(), line.length()), "second\r\n");
  EXPECT_EQ(reader.lineOffset(), 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
