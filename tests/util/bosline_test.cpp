// Reading lines from a text buffer: quotes, comments, line ends and over-long lines.
#include "platform/bosline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every line of the text, as bosgetbl gives them, until the end; over-long lines as "<-2:part>".
std::vector<std::string> lines(const std::string& text, std::uint32_t maxLen) {
  std::vector<std::string> out;
  std::uint32_t pos = 0;
  for (int guard = 0; guard < 100; ++guard) {
    std::vector<char> line(maxLen + 1, '#');
    std::int32_t len = 0;
    bosgetbl(text.c_str(), &pos, line.data(), maxLen, &len);
    if (len == BOS_LINE_END_OF_TEXT) break;
    if (len == BOS_LINE_TOO_LONG) {
      out.push_back("<-2:" + std::string(line.data()) + ">");
    } else {
      EXPECT_EQ(static_cast<std::size_t>(len), std::string(line.data()).size());
      out.push_back(line.data());
    }
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(BosGetbl, SplitsLinesOutsideQuotes) {
  const struct {
    std::string text;
    std::uint32_t maxLen;
    Lines expected;
  } cases[] = {
      {"a \"x\" ; b\n;c\n", 80, {"a \"x\" ; b", ";"}},
      {"one\r\ntwo\nthree", 80, {"one", "two", "three"}},
      {"q \"a\nb\" end\nnext\n", 80, {"q \"a\nb\" end", "next"}},
      {"q \"a 'b' c\" d\ne\n", 80, {"q \"a 'b' c\" d", "e"}},              // nested quote
      {"q \"a 'b\" c\n' d\" e\nf\n", 80, {"q \"a 'b\" c\n' d\" e", "f"}},  // only ' closes it
      {";comment \"open\nnext\n", 80, {";", "next"}},                      // quotes in comments
      {"stop\x1A"
       "after\n",
       80,
       {"stop"}},
      {"\n\nx\n", 80, {"", "", "x"}},
      {"abcdefgh\nok\n", 4, {"<-2:abcd>", "ok"}},  // skipped to its end
      {"abcd\n", 4, {"abcd"}},
      {"", 4, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines(c.text, c.maxLen), c.expected) << c.text;
}

TEST(BosGetbl, EndOfTextLeavesPositionAndTerminates) {
  const char text[] = "x\n";
  std::uint32_t pos = 2;
  char line[4] = "zzz";
  std::int32_t len = 0;
  bosgetbl(text, &pos, line, 3, &len);
  EXPECT_EQ(len, BOS_LINE_END_OF_TEXT);
  EXPECT_EQ(pos, 2u);
  EXPECT_STREQ(line, "");
}

}  // namespace
