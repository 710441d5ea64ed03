// The XML writer's texts: the floating-point format (plain within digits + 2 characters, else
// the exponent form), the escapes of values and attribute values, the replacement of what XML
// 1.0 cannot hold, and column names made XML names that read back to the name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "diag_fixture.h"
#include "xml/xpst_convert.h"

namespace {

std::string floatText(double value, int digits) {
  char out[32];
  const std::size_t n = xpstFormatFloat(value, digits, out);
  EXPECT_EQ(n, std::strlen(out));
  return out;
}

TEST(XmlFloatFormat, PlainWithinDigitsPlusTwoCharactersElseExponent) {
  struct Case {
    double value;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {1234.5, 15, "1234.5"},
      {0.001, 15, ".001"},
      {0.5, 15, ".5"},
      {-0.5, 15, "-.5"},
      {100, 15, "100"},
      {0, 15, "0"},
      {-0.0, 15, "0"},
      {1e20, 15, "1E20"},
      {-1.5e-30, 15, "-1.5E-30"},
      // The plain form of 1E15 takes 16 characters, that of 1E16 17 and of 1E17 18 (one more
      // than 15 + 2).
      {1e15, 15, "1000000000000000"},
      {1e16, 15, "10000000000000000"},
      {1e17, 15, "1E17"},
      {-1e16, 15, "-1E16"},
      // The point and the zeros behind it count: 17 characters still plain, 18 not.
      {1e-16, 15, ".0000000000000001"},
      {1e-17, 15, "1E-17"},
      // Rounded to 15 digits, trailing zeros dropped.
      {0.1 + 0.2, 15, ".3"},
      {123456789012345678.0, 15, "1.23456789012346E17"},
      {1.0 / 3.0, 15, ".333333333333333"},
      {std::numeric_limits<double>::max(), 15, "1.79769313486232E308"},
      {std::numeric_limits<double>::denorm_min(), 15, "4.94065645841247E-324"},
      // REAL: 7 digits, limit 9 characters.
      {static_cast<double>(0.1f), 7, ".1"},
      {static_cast<double>(123456789.0f), 7, "123456800"},
      {static_cast<double>(1234567890.0f), 7, "1.234568E9"},
      {static_cast<double>(12345678.0f), 7, "12345680"},
      {static_cast<double>(-3.25f), 7, "-3.25"},
      {std::numeric_limits<double>::infinity(), 15, "INF"},
      {-std::numeric_limits<double>::infinity(), 15, "-INF"},
      {std::nan(""), 15, "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(floatText(c.value, c.digits), c.text) << c.value;
}

std::string escaped(const std::string& text, XPstPlace place, bool* replaced, std::size_t pad = 0) {
  XPstBuffer out;
  EXPECT_EQ(xpstAppendText(out, text.data(), text.size(), place, pad, replaced), NxSuccess);
  return std::string(out.data() != nullptr ? out.data() : "", out.length());
}

TEST(XmlText, MarkupBecomesReferencesAndWhatXmlCannotHoldBecomesTheReplacementCharacter) {
  struct Case {
    std::string text;
    XPstPlace place;
    std::string written;
    bool replaced;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"<a href=\"x\">&amp;</a>]]>", XPstPlace::Content,
       "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;]]&gt;", false},
      {"it's", XPstPlace::Content, "it&apos;s", false},
      // CR would reach a reader as LF; TAB and LF stay in content but not in attributes.
      {"a\r\nb\tc", XPstPlace::Content, "a&#13;\nb\tc", false},
      {"a\r\nb\tc", XPstPlace::Attribute, "a&#13;&#10;b&#9;c", false},
      {std::string("nul\0bell\x07vt\x0B", 12), XPstPlace::Content,
       "nul" + fffd + "bell" + fffd + "vt" + fffd, true},
      {"\x7F\xC2\x85", XPstPlace::Content, "\x7F\xC2\x85", false},  // allowed by XML 1.0
      {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", XPstPlace::Content,
       "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", false},
      // A pair in two three-byte sequences is joined; a lone half is replaced.
      {"\xED\xA0\xBD\xED\xB8\x80", XPstPlace::Content, "\xF0\x9F\x98\x80", false},
      {"x\xED\xA0\xBDy", XPstPlace::Content, "x" + fffd + "y", true},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", XPstPlace::Content, fffd + fffd, true},  // U+FFFE, U+FFFF
      // Bytes that are no UTF-8: a lone continuation, a cut sequence, an overlong form.
      {"a\x80z", XPstPlace::Content, "a" + fffd + "z", true},
      {"a\xE4\xB8", XPstPlace::Content, "a" + fffd + fffd, true},
      {"\xC0\xAF", XPstPlace::Content, fffd + fffd, true},
      {"", XPstPlace::Content, "", false},
  };
  for (const Case& c : cases) {
    bool replaced = false;
    EXPECT_EQ(escaped(c.text, c.place, &replaced), c.written) << c.text;
    EXPECT_EQ(replaced, c.replaced) << c.text;
  }
  // Padding counts characters, not bytes.
  bool replaced = false;
  EXPECT_EQ(escaped("\xC3\xA9&", XPstPlace::Content, &replaced, 4), "\xC3\xA9&amp;  ");
}

TEST(XmlNames, ColumnNamesBecomeXmlNamesThatReadBack) {
  struct Case {
    const char* name;
    std::uint16_t number;
    const char* written;
  };
  const Case cases[] = {
      {"AMOUNT", 1, "AMOUNT"},
      {"a_b-c.d9", 1, "a_b-c.d9"},
      {"COUNT(*)", 1, "COUNT_x0028__x002A__x0029_"},
      {"first name", 1, "first_x0020_name"},
      {"1st", 1, "_x0031_st"},
      {"-x", 1, "_x002D_x"},
      {"rs:id", 1, "rs_x003A_id"},
      {"_x0041_", 1, "_x005F_x0041_"},
      {"<&\">", 1, "_x003C__x0026__x0022__x003E_"},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       1, "Gr_x00F6__x00DF_e"},
      {"\xF0\x9F\x98\x80", 1, "_x01F600_"},
      {"", 7, "C7"},
      {nullptr, 12, "C12"},
  };
  for (const Case& c : cases) {
    XPstBuffer out;
    ASSERT_EQ(xpstAppendName(out, c.name, c.number), NxSuccess);
    EXPECT_EQ(std::string(out.data(), out.length()), c.written)
        << (c.name != nullptr ? c.name : "null");
  }
}

TEST(XmlValues, TheFormatsOfTheTypesAndValuesOfAWrongSize) {
  StubConnection connection;
  CurrentList list(&connection);
  BaseResources resources;
  auto format = [&](std::int32_t type, SQLULEN length, const std::string& bytes,
                    NxStatus expected) {
    XPstColumn column;
    column.sqlType = type;
    column.length = length;
    XPstBuffer out;
    bool replaced = false;
    EXPECT_EQ(xpstFormatValue(out, column, bytes.data(), static_cast<std::int64_t>(bytes.size()),
                              &replaced),
              expected)
        << type;
    return std::string(out.data() != nullptr ? out.data() : "", out.length());
  };
  EXPECT_EQ(format(SQL_CHAR, 5, "ab", NxSuccess), "ab   ");
  EXPECT_EQ(format(SQL_CHAR, 2, "abc", NxSuccess), "abc");
  EXPECT_EQ(format(SQL_CHAR, 4000000000u, "", NxSuccess), std::string(65535, ' '));
  EXPECT_EQ(format(SQL_BINARY, 3, "\x0A", NxSuccess), "0A0000");
  EXPECT_EQ(format(SQL_BINARY, 1, "\x0A\x0B", NxSuccess), "0A0B");
  EXPECT_EQ(format(SQL_VARBINARY, 9, "", NxSuccess), "");
  EXPECT_EQ(format(SQL_BIT, 0, std::string(1, '\0'), NxSuccess), "false");
  EXPECT_EQ(format(SQL_BIT, 0, "\x02", NxSuccess), "true");
  SQL_TIMESTAMP_STRUCT stamp{5, 1, 2, 3, 4, 5, 999999999};
  EXPECT_EQ(format(SQL_TYPE_TIMESTAMP, 0,
                   std::string(reinterpret_cast<const char*>(&stamp), sizeof stamp), NxSuccess),
            "0005-01-02T03:04:05");
  EXPECT_EQ(list.list.count(), 0u);
  // Sizes that do not fit the type, and a type the writer does not write.
  format(SQL_INTEGER, 0, "ab", NxFailure);
  format(SQL_DOUBLE, 0, "abcd", NxFailure);
  format(SQL_TYPE_DATE, 0, "ab", NxFailure);
  format(SQL_GUID, 0, "ab", NxFailure);
  ASSERT_EQ(list.list.count(), 4u);
  const std::uint16_t expected[] = {1026, 1027, 1028, 1023};
  for (std::uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(list.list.errorAt(i)->messageNumber(), expected[i]);
}

}  // namespace
