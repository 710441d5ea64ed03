// The trace writer: lines in the file (stamped, hex dumps), the trace window at its size limit,
// failures of the window and the file, and the trace's lock at process detach.
#include "extras/nxtrace.h"

#include <gtest/gtest.h>

#include <string>

#include "bos_fixture.h"
#include "drvutil_init.h"
#include "threads/mds.h"
#include "extras/nxtime.h"

namespace {

void clockAt090507042(os_time* out) { *out = os_time{1, 2, 2024, 9, 5, 7, 42}; }

const BosModule kOwner = &kOwner;

class NxTraceTest : public ::testing::Test {
 protected:
  void SetUp() override { mdsPerTaskInit(); }
  void TearDown() override {
    nxTimeSetClock(nullptr);
    nxTraceWindowTestFail(TRACE_STEP_COUNT);
    ramTestFailNth(0);
    mdsPerTaskTerm();
  }
  std::string file(const char* name) const { return dir / name; }

  bostest::TempDir dir;
  bostest::ErrorCollector errors;
};

TEST_F(NxTraceTest, StampedLinesInTheFile) {
  nxTimeSetClock(clockAt090507042);
  const std::string path = file("trace.txt");
  NxTrace trace;
  ASSERT_EQ(trace.initialize(kOwner, 0, path.c_str()), NxSuccess);
  trace.m_flags |= NxTrace::TimeStamps;
  EXPECT_EQ(trace.window(), nullptr);
  ASSERT_EQ(trace.writeLine("first"), NxSuccess);
  ASSERT_EQ(trace.writeLine("second"), NxSuccess);
  ASSERT_EQ(trace.writeString("one "), NxSuccess);
  ASSERT_EQ(trace.writeString(NxSubString("line", 4)), NxSuccess);
  ASSERT_EQ(trace.writeEol(), NxSuccess);
  ASSERT_EQ(trace.writeEol(), NxSuccess);  // a line of only the stamp
  trace.m_flags &= static_cast<std::uint8_t>(~NxTrace::TimeStamps);
  ASSERT_EQ(trace.writeLine("plain"), NxSuccess);
  EXPECT_EQ(trace.line().length(), 0u);
  EXPECT_EQ(bostest::readFile(path),
            "09:05:07.04 first\r\n09:05:07.04 second\r\n09:05:07.04 one line\r\n09:05:07.04 \r\n"
            "plain\r\n");
  EXPECT_TRUE(errors.empty());
}

TEST_F(NxTraceTest, HexDumpsTenBytesALine) {
  unsigned char bytes[25];
  for (int i = 0; i < 25; ++i) bytes[i] = static_cast<unsigned char>(i * 11);
  const std::string dump =
      "\r\n00 0B 16 21 2C 37 42 4D 58 63 "
      "\r\n6E 79 84 8F 9A A5 B0 BB C6 D1 "
      "\r\nDC E7 F2 FD 08 ";
  NxTrace direct;
  ASSERT_EQ(direct.writeHexString(bytes, 25), NxSuccess);
  EXPECT_EQ(std::string(direct.line().text(), direct.line().length()), dump);

  // In hex mode, text written as a string becomes a dump; the line end stays plain.
  const std::string path = file("hex.txt");
  NxTrace trace;
  ASSERT_EQ(trace.initialize(kOwner, 0, path.c_str()), NxSuccess);
  trace.m_flags |= NxTrace::HexMode;
  ASSERT_EQ(trace.writeString(reinterpret_cast<const char*>(bytes), 25), NxSuccess);
  ASSERT_EQ(trace.writeEol(), NxSuccess);
  ASSERT_EQ(trace.writeLine("AB"), NxSuccess);
  EXPECT_EQ(bostest::readFile(path), dump + "\r\n" + "\r\n41 42 \r\n");
  EXPECT_NE(trace.m_flags & NxTrace::HexMode, 0);
}

TEST_F(NxTraceTest, AnExistingFileIsReplaced) {
  const std::string path = file("old.txt");
  bostest::writeFile(path, "old contents that must go");
  NxTrace trace;
  ASSERT_EQ(trace.initialize(kOwner, 0, path.c_str()), NxSuccess);
  ASSERT_EQ(trace.writeLine("new"), NxSuccess);
  EXPECT_EQ(bostest::readFile(path), "new\r\n");
}

// A line of exactly `n` bytes with its CR LF, numbered.
std::string numberedLine(int number, std::size_t n) {
  std::string s = "L" + std::to_string(100000 + number).substr(1) + " ";
  s.resize(n - 2, 'x');
  return s + "\r\n";
}

TEST_F(NxTraceTest, TheWindowKeepsTheNewestTextAndCutsBlocksOfTenLines) {
  struct Case {
    const char* name;
    int lines;  // lines of lineLength written first
    std::size_t lineLength;
    std::size_t lastLength;  // the line written last
    bool cut;
    int firstLeft;  // number of the first line left afterwards (-1: only the last)
  };
  const Case cases[] = {
      // 327 lines of 100: 32700 characters; the next 100 reach 32800, and 10 lines go.
      {"ten lines", 327, 100, 100, true, 10},
      // A long line needs 20 lines cut (index of line 20 is the first at least as long).
      {"twenty lines", 327, 100, 1500, true, 20},
      // 32767 reached exactly: no cut; one more byte (32768): cut.
      {"exact fit", 327, 100, 67, false, 0},
      {"one over", 327, 100, 68, true, 10},
      // Fewer than 10 lines: everything goes.
      {"all of it", 5, 6000, 6000, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NxTrace trace;
    ASSERT_EQ(trace.initialize(kOwner, NxTrace::OptionWindow, nullptr), NxSuccess);
    ASSERT_NE(trace.window(), nullptr);
    WinEditControl* edit = trace.window()->edit();
    std::string expected;
    for (int i = 0; i < c.lines; ++i) {
      std::string line = numberedLine(i, c.lineLength);
      ASSERT_EQ(trace.writeString(line.c_str(), static_cast<std::uint32_t>(line.size() - 2)),
                NxSuccess);
      ASSERT_EQ(trace.writeEol(), NxSuccess);
      expected += line;
    }
    ASSERT_EQ(edit->textLength(), expected.size());
    std::string last = numberedLine(999, c.lastLength);
    ASSERT_EQ(trace.writeString(last.c_str(), static_cast<std::uint32_t>(last.size() - 2)),
              NxSuccess);
    ASSERT_EQ(trace.writeEol(), NxSuccess);
    if (c.firstLeft < 0) {
      expected = last;
    } else {
      expected = expected.substr(static_cast<std::size_t>(c.firstLeft) * c.lineLength) + last;
    }
    EXPECT_EQ(std::string(edit->text(), edit->textLength()), expected);
    EXPECT_EQ(trace.windowTextLength(), expected.size());
    EXPECT_LE(edit->textLength(), 0x7FFFu);
    EXPECT_EQ(edit->redrawOffCount(), c.cut ? 1u : 0u);
    EXPECT_TRUE(edit->redraw());
  }
}

TEST_F(NxTraceTest, TheWindowModelAsCreated) {
  NxTrace trace;
  ASSERT_EQ(trace.initialize(kOwner, NxTrace::OptionWindow, nullptr), NxSuccess);
  NxTraceWindow* window = trace.window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(NxTraceWindow::isClassRegistered());
  EXPECT_STREQ(window->title(), "N+X Trace Window");
  EXPECT_EQ(window->windowData(), &trace);
  EXPECT_EQ(window->owner(), kOwner);
  EXPECT_EQ(window->parent(), nullptr);
  EXPECT_TRUE(window->isShown());
  EXPECT_EQ(window->edit()->textLimit(), 0x7FFFu);
  EXPECT_EQ(window->edit()->parent(), window);
  EXPECT_EQ(window->edit()->clientWidth(), window->rect().width());
  ASSERT_NE(window->editMemory(), nullptr);
  for (std::uint32_t i = 0; i < NxTraceWindow::kEditMemorySize; ++i)
    ASSERT_EQ(window->editMemory()[i], 0) << i;
  window->onSize(300, 200);
  EXPECT_EQ(window->edit()->clientWidth(), 300);
  EXPECT_EQ(window->edit()->clientHeight(), 200);
  trace.setTopMost();
  EXPECT_TRUE(window->isTopMost());
  trace.resetTopMost();
  EXPECT_FALSE(window->isTopMost());
  EXPECT_EQ(window->rect().width(), NxTraceWindow::kDefaultRect.width());
}

TEST_F(NxTraceTest, EditControlLinesAndSelection) {
  WinEditControl edit(nullptr, WinRect{0, 0, 100, 100}, 0);
  edit.setTextLimit(12);
  std::uint32_t inserted = 0;
  EXPECT_EQ(edit.lineCount(), 1u);
  EXPECT_EQ(edit.lineIndex(0), 0);
  EXPECT_EQ(edit.lineIndex(1), -1);
  ASSERT_EQ(edit.replaceSelection("ab\r\ncd\r\n", 8, &inserted), NxSuccess);
  EXPECT_EQ(inserted, 8u);
  EXPECT_EQ(edit.lineCount(), 3u);
  EXPECT_EQ(edit.lineIndex(1), 4);
  EXPECT_EQ(edit.lineIndex(2), 8);
  EXPECT_EQ(edit.lineIndex(3), -1);
  // The limit takes only what fits.
  ASSERT_EQ(edit.replaceSelection("efghij", 6, &inserted), NxSuccess);
  EXPECT_EQ(inserted, 4u);
  EXPECT_STREQ(edit.text(), "ab\r\ncd\r\nefgh");
  edit.setSelection(9, 2);  // reversed
  EXPECT_EQ(edit.selectionStart(), 2u);
  EXPECT_EQ(edit.selectionEnd(), 9u);
  ASSERT_EQ(edit.replaceSelection("-", 1, &inserted), NxSuccess);
  EXPECT_STREQ(edit.text(), "ab-fgh");
  EXPECT_EQ(edit.selectionStart(), 3u);
}

TEST_F(NxTraceTest, AWindowThatCannotBeMadeFailsWith2719) {
  for (NxTraceWindowStep step : {TRACE_STEP_CREATE_WINDOW, TRACE_STEP_CREATE_EDIT}) {
    errors.clear();
    NxTrace trace;
    nxTraceWindowTestFail(step);
    EXPECT_EQ(trace.initialize(kOwner, NxTrace::OptionWindow, nullptr), NxFailure);
    EXPECT_EQ(trace.window(), nullptr);
    EXPECT_EQ(errors.only(), 2719);
    EXPECT_EQ(trace.m_flags & NxTrace::Initialised, 0);
    // The next attempt works.
    EXPECT_EQ(trace.setTraceToWindow(), NxSuccess);
    EXPECT_NE(trace.window(), nullptr);
    EXPECT_NE(trace.m_flags & NxTrace::ToWindow, 0);
  }
  // No memory for the edit memory block: the memory error, nothing left behind.
  errors.clear();
  NxTrace trace;
  ramTestFailNth(2);  // the window itself, then its edit memory
  EXPECT_EQ(trace.setTraceToWindow(), NxFailure);
  ramTestFailNth(0);
  EXPECT_EQ(trace.window(), nullptr);
  EXPECT_EQ(NxErrorKeeper::getLastErrorNumber(), ERR_OUT_OF_MEMORY);
}

TEST_F(NxTraceTest, AFileThatFailsStillLetsTheWindowHaveTheLine) {
  NxTrace trace;
  ASSERT_EQ(trace.initialize(kOwner, NxTrace::OptionWindow, "/dev/full"), NxSuccess);
  EXPECT_EQ(trace.writeLine("lost in the file"), NxFailure);
  EXPECT_FALSE(errors.empty());
  EXPECT_STREQ(trace.window()->edit()->text(), "lost in the file\r\n");
  EXPECT_EQ(trace.line().length(), 0u);  // the line is dropped either way
  const std::string missing = file("no/such/dir/trace.txt");
  errors.clear();
  EXPECT_EQ(trace.initialize(kOwner, 0, missing.c_str()), NxFailure);
  EXPECT_EQ(errors.only(), 1501);
  EXPECT_EQ(trace.file(), 0);
}

TEST_F(NxTraceTest, ASecondInitializeClosesWhatTheFirstOpened) {
  const std::string first = file("first.txt"), second = file("second.txt");
  NxTrace trace;
  ASSERT_EQ(trace.initialize(kOwner, NxTrace::OptionWindow, first.c_str()), NxSuccess);
  ASSERT_EQ(trace.writeLine("one"), NxSuccess);
  trace.m_flags |= NxTrace::TimeStamps | NxTrace::HexMode;
  ASSERT_EQ(trace.initialize(kOwner, 0, second.c_str()), NxSuccess);
  // Time stamps and hex mode are cleared; no window was asked for this time.
  EXPECT_EQ(trace.m_flags, NxTrace::Initialised | NxTrace::AtLineStart | NxTrace::FlushEachLine);
  EXPECT_EQ(trace.window(), nullptr);
  ASSERT_EQ(trace.writeLine("two"), NxSuccess);
  EXPECT_EQ(bostest::readFile(first), "one\r\n");
  EXPECT_EQ(bostest::readFile(second), "two\r\n");
  trace.resetTrace();
  EXPECT_EQ(trace.file(), 0);
  EXPECT_EQ(trace.m_flags & NxTrace::Initialised, 0);
}

// The detach deletes the lock registry of slot 11 and every lock in it. A trace must take its
// lock out of the registry when it goes, and a trace still alive at the detach finds its slot
// reset and makes a new lock afterwards. AddressSanitizer watches both orders.
TEST(NxTraceDetach, LocksOfDeadAndLiveTracesAtProcessDetach) {
  auto registryCount = [] {
    auto* info = static_cast<NxSemaphoreInfo*>(
        static_cast<NxObject*>(mdsGetPerTaskData(PTD_SEMAPHORE_INFO)));
    return info != nullptr ? info->m_live.lockedCount() : 0u;
  };
  const std::uint32_t before = registryCount();
  auto* gone = new NxTrace;
  auto* live = new NxTrace;
  ASSERT_EQ(gone->writeLine("a"), NxSuccess);  // no file, no window: only the lock is made
  ASSERT_EQ(live->writeLine("b"), NxSuccess);
  EXPECT_EQ(registryCount(), before + 2);
  delete gone;
  EXPECT_EQ(registryCount(), before + 1);

  drvutilTerm();
  ASSERT_EQ(drvutilInit(), NxSuccess);
  EXPECT_EQ(mdsGetPerTaskData(PTD_SEMAPHORE_INFO), nullptr);
  ASSERT_EQ(live->writeLine("c"), NxSuccess);  // a new lock in a new registry
  EXPECT_EQ(registryCount(), 1u);
  delete live;
  EXPECT_EQ(registryCount(), 0u);
}

}  // namespace
