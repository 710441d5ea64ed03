// Names spliced into generated SQL: quoted with embedded quotes doubled, written bare only where
// that cannot change what the SQL says, refused where neither is possible.
#include "sqltext/baseidentifier.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Identifier, EveryNameReadsBackAsItself) {
  struct Case {
    std::string name;
    char quote;
    BaseIdentifierForm form;
    const char* written;  // null: the name cannot be written
  };
  const Case cases[] = {
      {"ID", '"', BaseQuoteAlways, "\"ID\""},
      {"we\"ird", '"', BaseQuoteAlways, "\"we\"\"ird\""},
      {"\"", '"', BaseQuoteAlways, "\"\"\"\""},
      {"a) OR (1=1", '"', BaseQuoteAlways, "\"a) OR (1=1\""},
      {"it's", '`', BaseQuoteAlways, "`it's`"},
      {"x`y", '`', BaseQuoteAlways, "`x``y`"},
      // A UTF-8 name keeps its characters.
      {"\xC3\xA9t\xC3\xA9", '"', BaseQuoteAlways, "\"\xC3\xA9t\xC3\xA9\""},
      // Only where needed: plain identifiers stay bare.
      {"SQL_CUR78563412", '"', BaseQuoteWhenNeeded, "SQL_CUR78563412"},
      {"c1$#_", '"', BaseQuoteWhenNeeded, "c1$#_"},
      {"my cur", '"', BaseQuoteWhenNeeded, "\"my cur\""},
      {"1abc", '"', BaseQuoteWhenNeeded, "\"1abc\""},
      {"_x", '"', BaseQuoteWhenNeeded, "\"_x\""},
      {"my\"cur", '"', BaseQuoteWhenNeeded, "\"my\"\"cur\""},
      // Without quoted identifiers (a blank or no quote character) only plain names.
      {"ID", ' ', BaseQuoteAlways, "ID"},
      {"ID", '\0', BaseQuoteAlways, "ID"},
      {"we\"ird", ' ', BaseQuoteAlways, nullptr},
      {"a b", ' ', BaseQuoteWhenNeeded, nullptr},
      {"a-b", '\0', BaseQuoteAlways, nullptr},
      // Never: an empty name, a NUL inside.
      {"", '"', BaseQuoteAlways, nullptr},
      {std::string("a\0b", 3), '"', BaseQuoteAlways, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " quote " + std::to_string(c.quote));
    const auto length = static_cast<std::uint32_t>(c.name.size());
    EXPECT_EQ(baseCanWriteIdentifier(c.name.data(), length, c.quote), c.written != nullptr);
    NxString out;
    ASSERT_EQ(out.initialize("("), NxSuccess);
    const NxStatus status = baseAppendIdentifier(&out, c.name.data(), length, c.quote, c.form);
    if (c.written == nullptr) {
      EXPECT_EQ(status, NxFailure);
      EXPECT_EQ(std::string(out.text(), out.length()), "(");  // nothing appended
    } else {
      ASSERT_EQ(status, NxSuccess);
      EXPECT_EQ(std::string(out.text(), out.length()), std::string("(") + c.written);
    }
  }
  EXPECT_FALSE(baseCanWriteIdentifier(nullptr, 0, '"'));
}

}  // namespace
