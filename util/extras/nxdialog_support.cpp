/*
 * Prepares and draws dialog contents: texts with accelerator letters, paths cut to a control's
 * width, owner-drawn items and an icon animation. makeDialogText both reads the used-letter set
 * and adds to it, so passing one set through a dialog's texts gives the unmarked ones different
 * letters while free ones remain, and the order of calls decides which text gets which. Functions
 * that take a device context from a window release it before they return. The one state kept
 * between calls is the replaceable sleep function, an atomic so that one thread can set it while
 * another animates.
 */
#include "extras/nxdialog_support.h"

#include <cstring>

#include "platform/bostime.h"
#include "codepage/codepage.h"
#include "codepage/nxdbcs.h"

namespace {

std::atomic<NxDialogSleep> sleepFunction{nullptr};

// Plain char may be signed; without the cast a byte from 0x80 up could become a negative index
// into the 32-byte set.
inline unsigned char ub(char c) { return static_cast<unsigned char>(c); }

bool inSet(const unsigned char* set, unsigned char c) {
  return (set[c >> 3] & (1u << (c & 7))) != 0;
}

// The first character of text that is one of the markers (in the markers' order); null when
// none is.
const char* findMarker(const char* text, const char* markers) {
  // Marker order beats text position: with markers "&~", the text "a~b&c" yields the "&". Stepping
  // by whole characters keeps a trail byte from being taken for a marker.
  for (const char* m = markers; *m != '\0'; ++m) {
    for (const char* p = text; *p != '\0'; p += strCharLengthZ(p)) {
      if (*p == *m) return p;
    }
  }
  return nullptr;
}

// Expands the pattern into out[outSize]: the first "%s" becomes the argument, "%%" becomes "%".
bool expandPattern(const char* pattern, const char* argument, char* out, std::size_t outSize) {
  std::size_t n = 0;
  bool used = false;
  auto put = [&](const char* bytes, std::size_t count) {
    // Strictly less than the remaining space, which keeps one byte for the NUL: with outSize 4 and
    // n 0, three bytes go in and four are refused.
    if (count >= outSize - n) return false;
    std::memcpy(out + n, bytes, count);
    n += count;
    return true;
  };
  for (const char* p = pattern; *p != '\0';) {
    // Tested before "%s", so "%%s" gives a literal "%s" and leaves the argument for a later one.
    // Once the argument is used, further "%s" pairs are copied byte by byte.
    if (p[0] == '%' && p[1] == '%') {
      if (!put("%", 1)) return false;
      p += 2;
    } else if (p[0] == '%' && p[1] == 's' && !used) {
      if (!put(argument, std::strlen(argument))) return false;
      used = true;
      p += 2;
    } else {
      if (!put(p, 1)) return false;
      ++p;
    }
  }
  out[n] = '\0';
  return true;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The last separator before `end` (exclusive), or -1.
std::int64_t lastSeparatorBefore(const char* path, std::int64_t end) {
  for (std::int64_t i = end - 1; i >= 0; --i) {
    if (isSeparator(path[i])) return i;
  }
  return -1;
}

// Measures by length alone, as no text is passed to textExtent; fitPathInControl can therefore
// test a shortened length before it builds the string.
bool fits(WinTextWindow* window, WinDeviceContext* dc, std::size_t n) {
  std::int32_t width = 0;
  std::int32_t height = 0;
  dc->textExtent(static_cast<std::uint32_t>(n), &width, &height);
  return window->clientWidth() >= width;
}

void pause(std::uint32_t ms) {
  NxDialogSleep sleep = sleepFunction.load(std::memory_order_acquire);
  if (sleep != nullptr) {
    sleep(ms);
  } else {
    bossleep(static_cast<std::uint16_t>(ms));
  }
}

}  // namespace

void nxDialogSetSleep(NxDialogSleep sleep) {
  sleepFunction.store(sleep, std::memory_order_release);
}

std::uint16_t isTrueStr(const char* text) {
  if (text == nullptr) return 0;
  // Only the beginning counts, so "ten" also gives 1. text[1] is read only after an "o", so an
  // empty text is not overrun.
  if (text[0] == '1' || text[0] == 't' || text[0] == 'T') return 1;
  if ((text[0] == 'o' || text[0] == 'O') && (text[1] == 'n' || text[1] == 'N')) return 1;
  return 0;
}

void getMenuAccelerator(char* out, std::size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  winGetString(out, outSize < NX_MARKER_BUFFER ? outSize : NX_MARKER_BUFFER,
               NX_TXT_ACCELERATOR_MARKERS);
}

void setAcceleratorKey(unsigned char* usedSet, const char* text) {
  if (usedSet == nullptr || text == nullptr) return;
  char markers[NX_MARKER_BUFFER];
  getMenuAccelerator(markers, sizeof markers);
  const char* marker = findMarker(text, markers);
  if (marker == nullptr || marker[1] == '\0') return;
  // Example: behind the marker, "F" becomes "f" (102), which is bit 6 of byte 12. For a multi-byte
  // character only the first byte is recorded, the same byte makeDialogText tests.
  const unsigned char letter = cpToLower(ub(marker[1]));
  usedSet[letter >> 3] = static_cast<unsigned char>(usedSet[letter >> 3] | (1u << (letter & 7)));
}

NxStatus makeDialogText(unsigned char* usedSet, char* text, std::size_t textSize,
                        const char* argument) {
  if (text == nullptr || usedSet == nullptr) return NxFailure;
  const std::size_t room = textSize < NX_DIALOG_TEXT_BUFFER ? textSize : NX_DIALOG_TEXT_BUFFER;
  if (room == 0) return NxFailure;
  // The text is built in this copy, so a failure return leaves both text and usedSet untouched.
  char work[NX_DIALOG_TEXT_BUFFER];
  if (argument != nullptr) {
    if (!expandPattern(text, argument, work, room)) return NxFailure;
  } else {
    const std::size_t n = std::strlen(text);
    if (n >= room) return NxFailure;
    std::memcpy(work, text, n + 1);
  }
  char markers[NX_MARKER_BUFFER];
  getMenuAccelerator(markers, sizeof markers);
  if (markers[0] != '\0' && findMarker(work, markers) == nullptr) {
    const std::size_t n = std::strlen(work);
    // Room for the marker and the NUL: with room 10, a text of 8 bytes still fits and one of 9
    // fails.
    if (n + 1 >= room) return NxFailure;
    const bool fullWidthSpaces = cpIsLeadByte(0x81);
    std::size_t at = 0;
    bool found = false;
    for (std::size_t i = 0; i < n; i += strCharLengthZ(work + i)) {
      const unsigned char c = ub(work[i]);
      if (cpIsSpace(c)) continue;
      if (fullWidthSpaces && c == 0x81 && ub(work[i + 1]) == 0x40) continue;
      // Example with marker "&": if "f" is taken and "i" is free, "File" stops at index 1 and
      // becomes "F&ile".
      if (inSet(usedSet, cpToLower(c))) continue;
      at = i;
      found = true;
      break;
    }
    // With no free letter the marker goes to the front, even if that letter is then shared. An
    // empty text becomes the marker alone, which setAcceleratorKey ignores.
    if (!found) at = 0;
    std::memmove(work + at + 1, work + at, n - at + 1);
    work[at] = markers[0];
  }
  std::memcpy(text, work, std::strlen(work) + 1);
  // Searches the finished text, so a letter whose marker was already in the text is recorded too,
  // not just one chosen here.
  setAcceleratorKey(usedSet, text);
  return NxSuccess;
}

int fitPathInControl(WinTextWindow* window, const char* path, NXFITPATHOPTION option) {
  if (window == nullptr || path == nullptr) return 0;
  const std::size_t n = std::strlen(path);
  if (n >= BOS_MAX_PATH) return 0;
  WinDeviceContext* dc = window->getDC();
  int result = 0;
  if (fits(window, dc, n)) {
    result = window->setText(path) == NxSuccess ? 1 : 0;
    window->releaseDC(dc);
    return result;
  }
  std::int64_t tail = lastSeparatorBefore(path, static_cast<std::int64_t>(n));
  // Moves the tail one separator to the left: for "C:\docs\work\a.txt" it grows from "\a.txt" to
  // "\work\a.txt".
  if (tail >= 0 && option == NX_FIT_LAST_DIRECTORY && tail > 0) {
    std::int64_t before = lastSeparatorBefore(path, tail);
    if (before >= 0) tail = before;
  }
  if (tail >= 0 && tail != 1) {
    const std::size_t tailLength = n - static_cast<std::size_t>(tail);
    for (std::int64_t sep = lastSeparatorBefore(path, tail); sep >= 0 && sep != 1;
         sep = lastSeparatorBefore(path, sep)) {
      // Example with option 0: "C:\docs\work\a.txt" has its tail at 12, 6 bytes long. Separator 7
      // gives 8 + 2 + 6 = 16 bytes, "C:\docs\..\a.txt"; if that is too wide, separator 2 gives 11
      // bytes, "C:\..\a.txt".
      const std::size_t prefix = static_cast<std::size_t>(sep) + 1;
      const std::size_t length = prefix + 2 + tailLength;
      if (!fits(window, dc, length)) continue;
      char* buffer = static_cast<char*>(ramAlloc(length + 1));
      if (buffer == nullptr) break;
      std::memcpy(buffer, path, prefix);
      std::memcpy(buffer + prefix, "..", 2);
      std::memcpy(buffer + prefix + 2, path + tail, tailLength + 1);
      result = window->setText(buffer, static_cast<std::uint32_t>(length)) == NxSuccess ? 1 : 0;
      ramFree(buffer);
      break;
    }
  }
  window->releaseDC(dc);
  return result;
}

int nxMeasureItem(WinTextWindow* window, WinMeasureItem* item, std::uint32_t extra) {
  if (item == nullptr) return 0;
  std::int32_t width = 0;
  std::int32_t height = WinTextWindow::kDefaultCharHeight;
  if (window != nullptr) {
    WinDeviceContext* dc = window->getDC();
    dc->textExtent(1, &width, &height);
    window->releaseDC(dc);
  }
  item->itemHeight = extra + static_cast<std::uint32_t>(height);
  return 1;
}

void nxOwnerDrawControl(BosModule module, const WinDrawItem* item, const char* text,
                        const char* iconName) {
  if (item == nullptr || item->dc == nullptr) return;
  WinDeviceContext* dc = item->dc;
  const bool selected = (item->itemState & WinDrawItem::StateSelected) != 0;
  // The fill comes first because it would cover the icon and text; the focus rectangle comes last
  // for the same reason.
  dc->fillRect(item->rect, winGetSysColor(selected ? WIN_COLOR_HIGHLIGHT : WIN_COLOR_WINDOW));
  const std::uint32_t oldColor =
      dc->setTextColor(winGetSysColor(selected ? WIN_COLOR_HIGHLIGHTTEXT : WIN_COLOR_WINDOWTEXT));
  if (WinIcon* icon = winLoadIcon(module, iconName)) {
    dc->drawIcon(item->rect.left + 4, item->rect.top + 3, icon);
    winDestroyIcon(icon);
  }
  const int oldMode = dc->setBkMode(WIN_BK_TRANSPARENT);
  // The left edge does not depend on the icon, so texts line up whether or not an icon was found.
  WinRect textRect{item->rect.left + 39, item->rect.top + 11, item->rect.right, item->rect.bottom};
  dc->drawText(text, textRect, 0);
  dc->setBkMode(oldMode);
  dc->setTextColor(oldColor);
  if ((item->itemState & WinDrawItem::StateFocus) != 0) dc->drawFocusRect(item->rect);
}

void nxPerformAnimation(NxAboutDlgAnimate* animate) {
  if (animate == nullptr || animate->window == nullptr) return;
  constexpr std::int32_t kX = 10;
  constexpr std::int32_t kTop = 15;
  constexpr std::int32_t kIconSpacing = 32;
  constexpr std::int32_t kColumn = 4 * kIconSpacing;  // 128 pixels: one full cycle
  constexpr std::int32_t kStep = 4;
  constexpr std::uint32_t kPause = 500;
  WinIcon* icons[4];
  for (int i = 0; i < 4; ++i)
    icons[i] = winLoadIcon(animate->module, static_cast<std::uint16_t>(animate->iconIds[i]));
  WinDeviceContext* dc = animate->window->getDC();
  dc->setClipRect(WinRect{kX, kTop, 50, kTop + kColumn});
  for (std::uint32_t frame = 0;; ++frame) {
    // The shift runs from 0 to 124; the next step would be 128, a full column, so returning to 0
    // shows no jump.
    const std::int32_t shift = kStep * static_cast<std::int32_t>(frame % 32);
    for (int i = 0; i < 4; ++i) {
      // The remainder of a negative number is negative in C++, hence the added kColumn: icon 0 at
      // shift 4 gives -4, then 124. It is drawn at y 139 and, since 124 exceeds 96, again at y 11,
      // where the clip hides the part above 15.
      const std::int32_t rel = ((kIconSpacing * i - shift) % kColumn + kColumn) % kColumn;
      dc->drawIcon(kX, kTop + rel, icons[i]);
      // An icon reaching past the bottom also shows at the top.
      if (rel > kColumn - kIconSpacing) dc->drawIcon(kX, kTop + rel - kColumn, icons[i]);
    }
    pause(kPause);
    // Tested after the pause, so at least one frame is drawn and a stop request may wait out a
    // whole pause.
    if (animate->stop.load(std::memory_order_acquire) != 0) break;
  }
  dc->clearClip();
  for (WinIcon* icon : icons) winDestroyIcon(icon);
  // animate is still read after the stop flag was seen, so the thread that sets the flag must keep
  // the structure alive until this function returns.
  animate->window->releaseDC(dc);
}
