#include "platform/bosline.h"

#include "codepage/codepage.h"

namespace {

constexpr char kCtrlZ = 0x1A;

bool endsText(char c) { return c == '\0' || c == kCtrlZ; }

}  // namespace

void bosgetbl(const char* text, std::uint32_t* pos, char* lineOut, std::uint32_t maxLen,
              std::int32_t* lenOut) {
  const char* p = text + *pos;
  lineOut[0] = '\0';
  if (endsText(*p)) {
    *lenOut = BOS_LINE_END_OF_TEXT;
    return;
  }
  std::uint32_t n = 0;
  bool tooLong = false;
  auto put = [&](const char* from, std::uint32_t count) {
    if (tooLong || n + count > maxLen) {
      tooLong = true;
      return;
    }
    for (std::uint32_t i = 0; i < count; ++i) lineOut[n++] = from[i];
  };

  if (*p == ';') {
    put(p, 1);
    while (!endsText(*p) && *p != '\n') ++p;
  } else {
    // Quotes: `outer` is the quote character of the open stretch (0: none); inside it the
    // other quote character opens one nested stretch, in which only that character counts.
    char outer = 0;
    bool nested = false;
    while (!endsText(*p)) {
      const char c = *p;
      const bool quote = c == '"' || c == '\'';
      if (outer == 0) {
        if (c == '\n') break;
        if (c == '\r' && p[1] == '\n') {
          ++p;
          break;
        }
        if (quote) outer = c;
      } else if (quote) {
        if (nested) {
          nested = c == outer;  // only the nested stretch's own character closes it
        } else if (c == outer) {
          outer = 0;
        } else {
          nested = true;
        }
      }
      const std::uint32_t step =
          (cpIsLeadByte(static_cast<unsigned char>(c)) && !endsText(p[1]) && p[1] != '\n') ? 2 : 1;
      put(p, step);
      p += step;
    }
  }
  if (*p == '\n') ++p;
  lineOut[n] = '\0';
  *pos = static_cast<std::uint32_t>(p - text);
  *lenOut = tooLong ? BOS_LINE_TOO_LONG : static_cast<std::int32_t>(n);
}
