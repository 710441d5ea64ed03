// Dialog support over the headless window model: accelerators, true-or-false texts, fitted
// paths, owner-drawn items, the about-box animation and property sheets.
#include "extras/nxdialog_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codepage/codepage.h"
#include "threads/mds.h"
#include "extras/nxpropsheet.h"

namespace {

// Checks the dialog helpers by what they leave behind: bits in a used-letter set, window texts,
// recorded drawing operations, and the calls that reach a scripted property sheet host. Each
// table-driven test runs its rows through one loop. Tests that need the accelerator marker or the
// sleep hook run on the fixture, which sets up per-task state before the body and undoes it
// afterwards. The module handle is the variable's own address, which gives a distinct non-null
// value without loading anything.
const BosModule kModule = &kModule;

// The accelerator marker is a text of the utility library's resource library.
class DialogSupportTest : public ::testing::Test {
 protected:
  void SetUp() override { mdsPerTaskInit(); }
  // Taking the sleep hook out matters: countFrames writes through a pointer to a local of the
  // animation test, which is gone by now.
  void TearDown() override {
    mdsPerTaskTerm();
    winClearIcons();
    nxDialogSetSleep(nullptr);
  }
  // One bit per byte value. The framework builds a new fixture object for each test, so every test
  // starts with no letter taken.
  unsigned char used[NX_USED_SET_SIZE] = {};
};

// Byte c / 8, bit c % 8: 'x' is 120, so bit 0 of byte 15. The unsigned parameter keeps bytes above
// 127 from giving a negative index.
bool isUsed(const unsigned char* set, unsigned char c) { return (set[c >> 3] >> (c & 7)) & 1; }

// Only the start of the text decides: a '1', a 't' or the pair "on", in either case, so "10" and
// "oN!" count as true. Leading blanks are not skipped, and a null text is false.
TEST(DialogSupport, TrueTexts) {
  struct Case {
    const char* text;
    std::uint16_t expected;
  };
  const Case cases[] = {{"1", 1},  {"10", 1},  {"t", 1},  {"True", 1}, {"TRUE", 1}, {"on", 1},
                        {"ON", 1}, {"oN!", 1}, {"y", 0},  {"yes", 0},  {"0", 0},    {"off", 0},
                        {"o", 0},  {"", 0},    {" 1", 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(isTrueStr(c.text), c.expected) << (c.text != nullptr ? c.text : "(null)");
  }
}

TEST_F(DialogSupportTest, TheMarkerComesFromTheResourceLibrary) {
  // The "x" put in beforehand would show up if the lookup wrote nothing.
  char markers[NX_MARKER_BUFFER] = "x";
  getMenuAccelerator(markers, sizeof markers);
  EXPECT_STREQ(markers, "&");
  setAcceleratorKey(used, "Save &As");
  EXPECT_TRUE(isUsed(used, 'a'));  // lower-cased: 'a' is bit 1 of byte 12
  EXPECT_EQ(used[12], 0x02);
  setAcceleratorKey(used, "no marker");
  // The byte after this marker is the terminating NUL, which must not enter the set as a letter.
  // The bit count over the whole set below covers this text and the one without a marker.
  setAcceleratorKey(used, "marker at the end&");
  int bits = 0;
  for (unsigned char b : used) bits += __builtin_popcount(b);
  EXPECT_EQ(bits, 1);
}

// The order of the rows is part of the test. "Format" and "Open" depend on letters taken before
// them, and "fox" works only once f, o and x are all gone, the x coming from the marker already in
// "E&xit".
TEST_F(DialogSupportTest, DialogTextsGetTheFirstFreeLetter) {
  struct Case {
    const char* text;
    const char* argument;
    const char* expected;
    char letter;  // joins the used set
  };
  // One used set for all rows, as in one dialog.
  const Case cases[] = {
      {"File", nullptr, "&File", 'f'},
      {"Format", nullptr, "F&ormat", 'o'},         // f is taken: the second letter
      {"E&xit", nullptr, "E&xit", 'x'},            // a marker already there stays
      {"  save", nullptr, "  &save", 's'},         // white space is passed over
      {"Open %s", "Report", "O&pen Report", 'p'},  // o is taken
      {"100%% of %s", "x", "&100% of x", '1'},
      // Only the first %s takes the argument; other % sequences are text, never a format.
      {"%n%s%x%s", "a", "&%na%x%s", '%'},
      {"fox", nullptr, "&fox", 'f'},  // every letter taken: the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char text[NX_DIALOG_TEXT_BUFFER];
    // The text is rewritten in place, so each row needs a writable copy with room to grow.
    std::strcpy(text, c.text);
    ASSERT_EQ(makeDialogText(used, text, sizeof text, c.argument), NxSuccess);
    EXPECT_STREQ(text, c.expected);
    EXPECT_TRUE(isUsed(used, static_cast<unsigned char>(c.letter)));
  }
}

TEST_F(DialogSupportTest, DialogTextsThatDoNotFitAreLeftAlone) {
  char text[8] = "Cancel";  // 6 bytes: room for the marker and the NUL exactly
  ASSERT_EQ(makeDialogText(used, text, sizeof text, nullptr), NxSuccess);
  EXPECT_STREQ(text, "&Cancel");
  unsigned char fresh[NX_USED_SET_SIZE] = {};
  char tight[7] = "Cancel";  // one byte short
  EXPECT_EQ(makeDialogText(fresh, tight, sizeof tight, nullptr), NxFailure);
  EXPECT_STREQ(tight, "Cancel");
  // A refused text must not reserve a letter either, or later controls would lose it for nothing.
  for (unsigned char b : fresh) EXPECT_EQ(b, 0);
  // "Go far away" is 11 bytes and fits these 12 with its NUL, but the marker would make it 13. The
  // failure must therefore come before the expansion is written back.
  char expanded[12] = "Go %s";
  EXPECT_EQ(makeDialogText(fresh, expanded, sizeof expanded, "far away"), NxFailure);
  EXPECT_STREQ(expanded, "Go %s");
  // 254 bytes take the marker within 256; 255 do not.
  std::string longest(254, 'z'), tooLong(255, 'z');
  std::vector<char> a(longest.begin(), longest.end()), b(tooLong.begin(), tooLong.end());
  // The buffers are far larger than 256, so the limit met here is the function's own and not the
  // size passed in. The zero fill also terminates the texts.
  a.resize(400, '\0');
  b.resize(400, '\0');
  EXPECT_EQ(makeDialogText(fresh, a.data(), a.size(), nullptr), NxSuccess);
  EXPECT_EQ(std::strlen(a.data()), 255u);
  EXPECT_EQ(makeDialogText(fresh, b.data(), b.size(), nullptr), NxFailure);
  EXPECT_EQ(makeDialogText(fresh, nullptr, 10, nullptr), NxFailure);
}

#if DRV_TEST_HOOKS
TEST_F(DialogSupportTest, TheDoubleByteSpaceIsPassedOver) {
  cpTestSetCodePage(932);
  // The trail byte 0x40 is '@' on its own, so a bytewise scan would stop at one of these two
  // bytes. The 'N' also ends the hex escape; a name starting with a to f would be read as part of
  // it.
  char text[NX_DIALOG_TEXT_BUFFER] = "\x81\x40Name";
  EXPECT_EQ(makeDialogText(used, text, sizeof text, nullptr), NxSuccess);
  // The call above is checked with EXPECT, not ASSERT, so this reset is reached even when it
  // fails.
  cpTestSetCodePage(0);
  EXPECT_STREQ(text, "\x81\x40&Name");
}
#endif

// The tail stays whole while directories before it give way to "..", from the right, until the
// text fits. The 24-character path at width 23 becomes "/home/user/../file.txt" (22). Width 17
// takes "/home/../file.txt" exactly, and 16 falls back to "/../file.txt" (12), so 11 fails.
TEST(DialogSupport, PathsFittedToTheControl) {
  struct Case {
    const char* path;
    int widthInChars;  // the client width, in characters of 8 pixels
    // NX_FIT_LAST_DIRECTORY counts the last directory as part of the tail: at width 20
    // "/home/../docs/file.txt" (22) is too long, so "/../docs/file.txt" (17) is taken.
    NXFITPATHOPTION option;
    int result;
    const char* text;  // the window's text afterwards ("keep" when unchanged)
  };
  const Case cases[] = {
      {"/a/b.txt", 8, NX_FIT_FILE_NAME, 1, "/a/b.txt"},  // exact fit
      {"/home/user/docs/file.txt", 24, NX_FIT_FILE_NAME, 1, "/home/user/docs/file.txt"},
      {"/home/user/docs/file.txt", 23, NX_FIT_FILE_NAME, 1, "/home/user/../file.txt"},
      {"/home/user/docs/file.txt", 17, NX_FIT_FILE_NAME, 1, "/home/../file.txt"},
      {"/home/user/docs/file.txt", 16, NX_FIT_FILE_NAME, 1, "/../file.txt"},
      {"/home/user/docs/file.txt", 11, NX_FIT_FILE_NAME, 0, "keep"},  // nothing fits
      {"/home/user/docs/file.txt", 20, NX_FIT_LAST_DIRECTORY, 1, "/../docs/file.txt"},
      {"/home/user/docs/file.txt", 22, NX_FIT_LAST_DIRECTORY, 1, "/home/../docs/file.txt"},
      {"C:\\dir\\sub\\name.ext", 18, NX_FIT_FILE_NAME, 1, "C:\\dir\\..\\name.ext"},
      {"C:\\dir\\sub\\name.ext", 17, NX_FIT_FILE_NAME, 1, "C:\\..\\name.ext"},
      // A separator that is the second character ends the search (the first is not tried).
      {"\\\\srv\\share\\file.txt", 16, NX_FIT_FILE_NAME, 0, "keep"},
      {"\\\\srv\\share\\file.txt", 17, NX_FIT_FILE_NAME, 1, "\\\\srv\\..\\file.txt"},
      // The tail starting at the second character: nothing to shorten.
      {"a/verylongname.txt", 10, NX_FIT_FILE_NAME, 0, "keep"},
      // No separator at all.
      {"averyveryverylongname", 10, NX_FIT_FILE_NAME, 0, "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + std::to_string(c.widthInChars));
    WinTextWindow window(nullptr, WinRect{0, 0, 400, 20});
    // The client width differs from the 400 pixels of the window rectangle, so measuring against
    // the wrong one would show.
    window.setClientSize(c.widthInChars * 8, 20);
    ASSERT_EQ(window.setText("keep"), NxSuccess);
    EXPECT_EQ(fitPathInControl(&window, c.path, c.option), c.result);
    EXPECT_STREQ(window.text(), c.text);
    // The device context must be given back on the failing rows as well.
    EXPECT_EQ(window.deviceContext().holders(), 0u);
  }
  EXPECT_EQ(fitPathInControl(nullptr, "/a", NX_FIT_FILE_NAME), 0);
}

// The height is the font height plus the extra argument: 20 + 4 = 24. Without a window the default
// character height stands in; without an item there is nowhere to store a result, so the answer is
// 0.
TEST(DialogSupport, MeasuredItemHeights) {
  WinTextWindow window(nullptr, WinRect{0, 0, 100, 100});
  window.setFontMetrics(7, 20);
  WinMeasureItem item;
  EXPECT_EQ(nxMeasureItem(&window, nullptr, 4), 0);
  EXPECT_EQ(nxMeasureItem(&window, &item, 4), 1);
  EXPECT_EQ(item.itemHeight, 24u);
  EXPECT_EQ(nxMeasureItem(nullptr, &item, 0), 1);
  EXPECT_EQ(item.itemHeight, static_cast<std::uint32_t>(WinTextWindow::kDefaultCharHeight));
}

TEST(DialogSupport, OwnerDrawnItems) {
  ASSERT_EQ(winRegisterIcon(kModule, "ITEMICON"), NxSuccess);
  // Selection alone picks the colours; focus only adds the rectangle. An icon that cannot be
  // loaded is left out and the text is still drawn.
  struct Case {
    std::uint32_t state;
    const char* icon;
    std::uint32_t fill, textColor;
    bool iconDrawn, focus;
  };
  const Case cases[] = {
      {WinDrawItem::StateSelected | WinDrawItem::StateFocus, "ITEMICON",
       winGetSysColor(WIN_COLOR_HIGHLIGHT), winGetSysColor(WIN_COLOR_HIGHLIGHTTEXT), true, true},
      {0, "ITEMICON", winGetSysColor(WIN_COLOR_WINDOW), winGetSysColor(WIN_COLOR_WINDOWTEXT), true,
       false},
      {WinDrawItem::StateFocus, "MISSING", winGetSysColor(WIN_COLOR_WINDOW),
       winGetSysColor(WIN_COLOR_WINDOWTEXT), false, true},
  };
  for (const Case& c : cases) {
    WinDeviceContext dc(8, 16);
    // Unusual values, so that the checks at the end can tell restored settings from ones merely
    // left at a default.
    dc.setTextColor(0x123456);
    dc.setBkMode(WIN_BK_OPAQUE);
    WinDrawItem item;
    item.itemState = c.state;
    item.dc = &dc;
    item.rect = WinRect{5, 50, 205, 90};
    const std::uint32_t icons = winLiveIcons();
    nxOwnerDrawControl(kModule, &item, "Oracle", c.icon);
    EXPECT_EQ(winLiveIcons(), icons);  // loaded and destroyed again
    // Walks the recorded operations in drawing order, advancing past each one expected. The final
    // comparison with opCount() then proves that nothing else was drawn.
    std::uint32_t i = 0;
    ASSERT_GE(dc.opCount(), 2u);
    EXPECT_EQ(dc.op(i).kind, WinDrawOp::FillRect);
    EXPECT_EQ(dc.op(i).rect.left, 5);
    EXPECT_EQ(dc.op(i).rect.bottom, 90);
    EXPECT_EQ(dc.op(i++).color, c.fill);
    if (c.iconDrawn) {
      ASSERT_EQ(dc.op(i).kind, WinDrawOp::DrawIcon);
      EXPECT_EQ(dc.op(i).x, 9);
      EXPECT_EQ(dc.op(i).y, 53);
      EXPECT_STREQ(dc.op(i++).iconName, "ITEMICON");
    }
    ASSERT_EQ(dc.op(i).kind, WinDrawOp::DrawText);
    EXPECT_EQ(std::string(dc.op(i).text.text()), "Oracle");
    // The text starts 39 right of and 11 below the item's corner (5, 50) and runs to its right and
    // bottom edges. The position is the same in the row without an icon.
    EXPECT_EQ(dc.op(i).rect.left, 44);
    EXPECT_EQ(dc.op(i).rect.top, 61);
    EXPECT_EQ(dc.op(i).rect.right, 205);
    EXPECT_EQ(dc.op(i).rect.bottom, 90);
    EXPECT_EQ(dc.op(i).color, c.textColor);
    EXPECT_EQ(dc.op(i).flags, 0u);
    EXPECT_EQ(dc.op(i++).bkMode, WIN_BK_TRANSPARENT);
    if (c.focus) {
      ASSERT_LT(i, dc.opCount());
      EXPECT_EQ(dc.op(i).kind, WinDrawOp::FocusRect);
      EXPECT_EQ(dc.op(i++).rect.top, 50);
    }
    EXPECT_EQ(dc.opCount(), i);
    EXPECT_EQ(dc.textColor(), 0x123456u);  // restored
    EXPECT_EQ(dc.bkMode(), WIN_BK_OPAQUE);
  }
  nxOwnerDrawControl(kModule, nullptr, "x", "ITEMICON");  // nothing to draw into
}

// The sleep hook is a plain function without a context argument, so the test shares its state with
// it through these variables.
NxAboutDlgAnimate* animation = nullptr;
std::uint32_t framesLeft = 0;
std::vector<std::uint32_t> pauses;
// Stands in for the pause between frames and ends the animation from inside it. framesLeft must
// start above zero, since zero would wrap around and the loop would run on.
void countFrames(std::uint32_t ms) {
  pauses.push_back(ms);
  if (--framesLeft == 0) animation->stop = 1;
}

TEST_F(DialogSupportTest, TheAnimationMovesTheIconsUpAColumn) {
  for (std::uint16_t id = 101; id <= 104; ++id) ASSERT_EQ(winRegisterIcon(kModule, id), NxSuccess);
  WinTextWindow window(nullptr, WinRect{0, 0, 200, 200});
  NxAboutDlgAnimate animate;
  animate.module = kModule;
  animate.window = &window;
  for (int i = 0; i < 4; ++i) animate.iconIds[i] = 101 + i;
  animation = &animate;
  // One full cycle of 32 frames and one more to see it start again.
  framesLeft = 33;
  pauses.clear();
  nxDialogSetSleep(countFrames);
  nxPerformAnimation(&animate);

  EXPECT_EQ(pauses, std::vector<std::uint32_t>(33, 500));
  WinDeviceContext& dc = window.deviceContext();
  EXPECT_EQ(dc.holders(), 0u);
  EXPECT_EQ(winLiveIcons(), 0u);
  ASSERT_GE(dc.opCount(), 2u);
  EXPECT_EQ(dc.op(0).kind, WinDrawOp::ClipRect);
  EXPECT_EQ(dc.op(0).rect.left, 10);
  EXPECT_EQ(dc.op(0).rect.top, 15);
  EXPECT_EQ(dc.op(0).rect.right, 50);
  // The clip is 40 wide and 128 high, which is four icons at a spacing of 32.
  EXPECT_EQ(dc.op(0).rect.bottom, 143);
  EXPECT_EQ(dc.op(dc.opCount() - 1).kind, WinDrawOp::ClipOff);

  // The icons of each frame, as (id, y) in drawing order.
  std::vector<std::vector<std::pair<int, int>>> frames;
  for (std::uint32_t i = 1; i + 1 < dc.opCount(); ++i) {
    const WinDrawOp& op = dc.op(i);
    ASSERT_EQ(op.kind, WinDrawOp::DrawIcon);
    EXPECT_EQ(op.x, 10);
    // An icon leaving at the top is drawn twice, so a second 101 does not always begin a frame.
    // Frame 1 opens with 101 at 139; the 101 at 11 finds just one entry there and joins it.
    if (op.iconId == 101 &&
        (frames.empty() || frames.back().front().first != 101 || frames.back().size() > 1))
      frames.emplace_back();
    frames.back().emplace_back(op.iconId, op.y);
  }
  ASSERT_EQ(frames.size(), 33u);
  using F = std::vector<std::pair<int, int>>;
  EXPECT_EQ(frames[0], (F{{101, 15}, {102, 47}, {103, 79}, {104, 111}}));
  // Each frame moves the column up by 4: 101 goes from 15 to 11, and its copy enters 128 lower, at
  // 139.
  EXPECT_EQ(frames[1], (F{{101, 139}, {101, 11}, {102, 43}, {103, 75}, {104, 107}}));
  EXPECT_EQ(frames[7], (F{{101, 115}, {101, -13}, {102, 19}, {103, 51}, {104, 83}}));
  // After 8 steps 101 would be at 15 - 32 = -17, wholly above the clip, so only the copy at 111 is
  // drawn.
  EXPECT_EQ(frames[8], (F{{101, 111}, {102, 15}, {103, 47}, {104, 79}}));
  EXPECT_EQ(frames[32], frames[0]);  // the cycle repeats after 32 frames
}

// A sheet host that hands out numbered pages and answers with a chosen value.
class ScriptedSheet : public WinPropertySheetHost {
 public:
  void* createPage(const WinPropSheetPageSpec& page) override {
    specs.push_back(page);
    // The spec is recorded first, so failAt counts calls from 1, and 0 means no failure. The
    // handles are made-up numbers that are compared but never dereferenced.
    if (failAt != 0 && specs.size() == failAt) return nullptr;
    return reinterpret_cast<void*>(0x1000 + specs.size());
  }
  void destroyPage(void* page) override { destroyed.push_back(page); }
  std::intptr_t run(const WinPropSheetHeader& h) override {
    ++runs;
    header = h;
    // Copied so the test can compare the handles after the call, whatever becomes of the header's
    // array.
    shownPages.assign(h.pages, h.pages + h.pageCount);
    return answer;
  }

  std::intptr_t answer = 1;
  std::size_t failAt = 0;
  int runs = 0;
  std::vector<WinPropSheetPageSpec> specs;
  std::vector<void*> destroyed, shownPages;
  WinPropSheetHeader header;
};

std::intptr_t pageProc(WinWindow*, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

TEST(DialogSupport, PropertySheetsThroughTheHost) {
  NxPropertySheetPage pages[2];
  pages[0].title = "General";
  pages[0].templateId = 0x12345;  // the low 16 bits are the template
  pages[0].dialogProc = pageProc;
  pages[0].appValue = -7;
  pages[0].flags = 0x20;
  pages[1].title = "Advanced";
  pages[1].templateId = 7;
  NxPropertySheetInfo info;
  info.caption = "Settings";
  info.module = kModule;
  info.headerFlags = 0x80;
  info.pageCount = 2;
  info.pages = pages;
  NxPropertySheet sheet(&info);

  EXPECT_EQ(sheet.CreatePropertySheet(), NxFailure);  // the default host shows nothing

  for (std::intptr_t answer : {1, 2, 0, -1}) {
    ScriptedSheet host;
    host.answer = answer;
    // The host is a local of this iteration, so the previous one is put back before it goes out of
    // scope.
    WinPropertySheetHost* previous = winSetPropertySheetHost(&host);
    EXPECT_EQ(sheet.CreatePropertySheet(), answer > 0 ? NxSuccess : NxFailure) << answer;
    winSetPropertySheetHost(previous);
    ASSERT_EQ(host.specs.size(), 2u);
    EXPECT_EQ(host.specs[0].templateId, 0x2345);
    EXPECT_STREQ(host.specs[0].title, "General");
    EXPECT_EQ(host.specs[0].dialogProc, &pageProc);
    EXPECT_EQ(host.specs[0].appValue, -7);
    EXPECT_EQ(host.specs[0].flags, 0x20u);
    EXPECT_EQ(host.specs[1].module, kModule);
    EXPECT_EQ(pages[0].pageHandle, reinterpret_cast<void*>(0x1001));
    EXPECT_EQ(pages[1].pageHandle, reinterpret_cast<void*>(0x1002));
    EXPECT_EQ(host.shownPages, (std::vector<void*>{pages[0].pageHandle, pages[1].pageHandle}));
    EXPECT_STREQ(host.header.caption, "Settings");
    EXPECT_EQ(host.header.flags, 0x80u);
    EXPECT_EQ(host.header.startPage, 0u);
    // Once the sheet has run, no page is released through the host, not even when the answer is 0
    // or -1.
    EXPECT_TRUE(host.destroyed.empty());
  }

  // A page that cannot be made: the ones made are released and nothing is shown.
  ScriptedSheet host;
  host.failAt = 2;
  WinPropertySheetHost* previous = winSetPropertySheetHost(&host);
  EXPECT_EQ(sheet.CreatePropertySheet(), NxFailure);
  winSetPropertySheetHost(previous);
  EXPECT_EQ(host.runs, 0);
  EXPECT_EQ(host.destroyed, (std::vector<void*>{reinterpret_cast<void*>(0x1001)}));
  // The loop above left 0x1002 here, so null shows that the failed creation overwrote the old
  // handle.
  EXPECT_EQ(pages[1].pageHandle, nullptr);
}

}  // namespace
