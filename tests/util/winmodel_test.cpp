// Centring windows and window pointers of the headless window model.
#include "ui/winmodel.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowModel, CenterPositionArithmetic) {
  struct Case {
    const char* what;
    std::int32_t w, h;
    WinRect reference;
    std::int32_t screenW, screenH;
    std::int32_t x, y;
  } cases[] = {
      {"centred on the screen", 200, 100, {0, 0, 1024, 768}, 1024, 768, 412, 334},
      {"centred on a parent", 100, 50, {100, 100, 301, 201}, 1024, 768, 150, 125},
      {"wider and taller than the screen", 1100, 800, {0, 0, 1024, 768}, 1024, 768, 0, 0},
      {"would start left of and above the screen",
       300,
       300,
       {-500, -500, -300, -300},
       1024,
       768,
       0,
       0},
      {"would pass the right and bottom edge",
       200,
       200,
       {900, 700, 1100, 900},
       1024,
       768,
       824,
       568},
      {"negative half rounds towards zero", 3, 3, {10, 10, 10, 10}, 1024, 768, 9, 9},
  };
  for (const Case& c : cases) {
    std::int32_t x = -1;
    std::int32_t y = -1;
    winCenterPosition(c.w, c.h, c.reference, c.screenW, c.screenH, &x, &y);
    EXPECT_EQ(x, c.x) << c.what;
    EXPECT_EQ(y, c.y) << c.what;
  }
}

TEST(WindowModel, CenterBoxChoosesItsReference) {
  winSetScreenSize(1000, 800);
  WinWindow top(nullptr, {0, 0, 400, 300});
  WinWindow owner(&top, {100, 100, 300, 300});
  WinWindow dialog(&owner, {0, 0, 100, 50});

  winCenterBox(&dialog);  // over its direct parent
  EXPECT_EQ(dialog.rect().left, 150);
  EXPECT_EQ(dialog.rect().top, 175);
  EXPECT_EQ(dialog.rect().width(), 100);
  EXPECT_EQ(dialog.rect().height(), 50);

  top.setStyle(WinWindow::StyleMinimized);  // minimised top-level owner: over the screen
  winCenterBox(&dialog);
  EXPECT_EQ(dialog.rect().left, 450);
  EXPECT_EQ(dialog.rect().top, 375);

  WinWindow alone(nullptr, {5, 5, 1205, 105});  // no parent, wider than the screen
  winCenterBox(&alone);
  EXPECT_EQ(alone.rect().left, 0);
  EXPECT_EQ(alone.rect().top, 350);
  winSetScreenSize(1024, 768);
}

TEST(WindowModel, WindowPointers) {
  WinWindow window(nullptr, {0, 0, 10, 10});
  int a = 0;
  int b = 0;
  EXPECT_EQ(nxGetWinPointer(&window), nullptr);
  ASSERT_EQ(nxSetWinPointer(&window, &a), NxSuccess);
  ASSERT_EQ(nxSetWinPointer(&window, &b, 7), NxSuccess);
  EXPECT_EQ(nxGetWinPointer(&window), &a);
  EXPECT_EQ(nxGetWinPointer(&window, 1), &b);  // the number is not used
  EXPECT_EQ(window.getProperty("Handle"), &a);
  EXPECT_EQ(window.getProperty("ScaleH"), &b);
  EXPECT_EQ(nxRemoveWinPointer(&window), &a);
  EXPECT_EQ(nxGetWinPointer(&window), nullptr);
  EXPECT_EQ(nxGetWinPointer(&window, 0), &b);
  EXPECT_EQ(nxRemoveWinPointer(&window, 0), &b);
  EXPECT_EQ(nxRemoveWinPointer(&window, 0), nullptr);

  // Property places are limited; a full window refuses new names but replaces old values.
  char names[WinWindow::MaxProperties][4] = {};
  for (int i = 0; i < WinWindow::MaxProperties; ++i) {
    names[i][0] = static_cast<char>('a' + i);
    ASSERT_EQ(window.setProperty(names[i], &a), NxSuccess);
  }
  EXPECT_EQ(window.setProperty("extra", &a), NxFailure);
  EXPECT_EQ(window.setProperty("a", &b), NxSuccess);
  EXPECT_EQ(window.getProperty("a"), &b);
  EXPECT_EQ(window.setProperty("", &a), NxFailure);
}

}  // namespace
