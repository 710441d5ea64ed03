// Support functions for programs that build dialogs: accelerator letters of control texts,
// true-or-false texts, file paths shortened to fit a control, owner-drawn list items, and the
// icon animation of an about box. They work on the headless window model (wintext.h, wingdi.h).
//
// Accelerator marker: the characters that mark an accelerator letter are string 21800 of the
// utility library's resource library; its first character is the one inserted, any of them is
// recognised. Without that string no text has a marker.
//
// Used-letter set: a caller-owned 256-bit set (32 bytes) of the letters taken in one dialog;
// letter c (after lower-casing) is bit c & 7 of byte c >> 3.
//
// Texts are walked character by character (strCharLength): UTF-8 rules when the calling thread's
// connection works in UTF-8, else the lead-byte test of the ANSI code page.
//
// Nothing here posts errors; nothing locks. A window is used by one thread at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/bosres.h"
#include "extras/wintext.h"

constexpr std::size_t NX_USED_SET_SIZE = 32;
constexpr std::uint16_t NX_TXT_ACCELERATOR_MARKERS = 21800;
constexpr std::size_t NX_MARKER_BUFFER = 80;
constexpr std::size_t NX_DIALOG_TEXT_BUFFER = 256;

// 1 when the text begins with "1", with "t" or "T", or with "on" in any case; else 0 (also for
// null).
DRVUTIL_API std::uint16_t isTrueStr(const char* text);

// The marker characters into out[outSize] (at most 79 of them and a NUL); "" without them.
DRVUTIL_API void getMenuAccelerator(char* out, std::size_t outSize);

// When the text holds a marker character (the first marker, in the order of the markers, that
// occurs in it), the character behind it, lower-cased, joins the used set.
DRVUTIL_API void setAcceleratorKey(unsigned char* usedSet, const char* text);

// Builds a control text in text[textSize] and gives it an accelerator:
// 1. With an argument, text is a pattern in which the first "%s" stands for the argument and
//    "%%" for "%"; every other character, other "%" sequences included, is copied as it stands
//    (the pattern is never handed to printf). Without one, text is taken as it stands.
// 2. When the result holds a marker character it is kept as it is.
// 3. Otherwise the first marker character is inserted before the first character that is not
//    white space (nor the double-byte space 0x81 0x40 where 0x81 is a lead byte) and whose
//    lower-cased value is not in the used set; before the first character when none is free.
// 4. The chosen letter joins the used set (setAcceleratorKey).
// NxFailure, leaving text and set unchanged, when a null text is given or the result with its
// NUL would not fit in textSize bytes or in 256 bytes.
DRVUTIL_API NxStatus makeDialogText(unsigned char* usedSet, char* text, std::size_t textSize,
                                    const char* argument);

// How fitPathInControl shortens a path.
enum NXFITPATHOPTION : int {
  NX_FIT_FILE_NAME = 0,      // keep only the file name after the ".."
  NX_FIT_LAST_DIRECTORY = 1  // keep the last directory and the file name
};

// Sets the window's text to the path, or to a shortened form that fits its client width: a
// prefix of the path up to a separator, "..", and the tail (the file name from its separator
// on, or with option 1 the last directory and the file name). Separators are "/" and "\".
// Prefixes are tried from the longest to the shortest; a separator that is the second character
// of the path ends the search. 1 when a text was set; 0 when nothing fits (or the path has no
// separator, is longer than 4095 bytes, or the text cannot be stored), and the window's text
// then stays as it was.
DRVUTIL_API int fitPathInControl(WinTextWindow* window, const char* path, NXFITPATHOPTION option);

// What an owner-drawn list or menu asks for the height of an item.
struct WinMeasureItem {
  std::uint32_t ctlType = 0;
  std::uint32_t ctlId = 0;
  std::uint32_t itemId = 0;
  std::uint32_t itemWidth = 0;
  std::uint32_t itemHeight = 0;
  std::uintptr_t itemData = 0;
};

// Sets the item height to extra plus the height of "A" in the window's font (the default font
// without a window). 0 when no item is given, else 1.
DRVUTIL_API int nxMeasureItem(WinTextWindow* window, WinMeasureItem* item, std::uint32_t extra);

// What an owner-drawn item is to be drawn with.
struct WinDrawItem {
  static constexpr std::uint32_t StateSelected = 0x0001;
  static constexpr std::uint32_t StateFocus = 0x0010;

  std::uint32_t ctlType = 0;
  std::uint32_t ctlId = 0;
  std::uint32_t itemId = 0;
  std::uint32_t itemAction = 0;
  std::uint32_t itemState = 0;
  WinWindow* window = nullptr;
  WinDeviceContext* dc = nullptr;
  WinRect rect;
  std::uintptr_t itemData = 0;
};

// Draws one owner-drawn item into item->dc: the rectangle filled with the highlight colour when
// the item is selected, else with the window colour; the icon `iconName` of `module` (when it
// has one) at left + 4, top + 3; the text with a transparent background from left + 39,
// top + 11 to the rectangle's right and bottom, in the highlighted-text or window-text colour;
// the previous background mode and text colour restored; a focus rectangle around the item when
// it has the focus. Nothing happens without an item or a device context.
DRVUTIL_API void nxOwnerDrawControl(BosModule module, const WinDrawItem* item, const char* text,
                                    const char* iconName);

// The about box's animation: four icons of `module` (by id) moving up a column in `window`.
struct NxAboutDlgAnimate {
  BosModule module = nullptr;
  WinTextWindow* window = nullptr;
  std::uint32_t unused = 0;
  // Set (non-zero) by another thread to end the animation.
  std::atomic<std::uint32_t> stop{0};
  std::uint32_t iconIds[4] = {};
};

// Runs the animation until the stop flag is set: drawing clipped to (10, 15)-(50, 143); in frame
// k (from 0) icon i stands at x 10, y 15 + ((32 i - 4 k) mod 128), and again 128 pixels higher
// when it reaches past the bottom; the cycle repeats after 32 frames. Each frame is followed by
// a pause of 500 milliseconds, after which the stop flag is tested. At the end the clip, the
// icons and the device context are released.
DRVUTIL_API void nxPerformAnimation(NxAboutDlgAnimate* animate);

// The pause between frames: bossleep unless a test installs its own (null restores it).
using NxDialogSleep = void (*)(std::uint32_t milliseconds);
DRVUTIL_API void nxDialogSetSleep(NxDialogSleep sleep);
