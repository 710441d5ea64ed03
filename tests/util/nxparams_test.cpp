// Message texts with numbered parameters.
#include "text/nxparams.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using Value =
    std::variant<const char*, std::uint32_t, std::int32_t, std::string>;  // string: a view

void stream(NxParamString& text, const Value& value) {
  if (auto* s = std::get_if<const char*>(&value)) {
    text << *s;
  } else if (auto* u = std::get_if<std::uint32_t>(&value)) {
    text << *u;
  } else if (auto* i = std::get_if<std::int32_t>(&value)) {
    text << *i;
  } else {
    const std::string& bytes = std::get<std::string>(value);
    text << NxSubString(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
}

TEST(ParamString, FillsMarkersInOrder) {
  using namespace std::string_literals;
  struct Case {
    const char* text;
    std::vector<Value> values;
    std::string expected;
  } cases[] = {
      {"%s1 and %s1", {"A"}, "A and A"},
      {"%s1 %n2", {"x", std::int32_t{5}}, "x 5"},
      {"%n1 %n2",
       {std::int32_t{-2147483647 - 1}, std::uint32_t{4294967295u}},
       "-2147483648 4294967295"},
      {"no markers", {"a", std::uint32_t{1}}, "no markers"},
      {"%s2 %s1", {"one", "two"}, "two one"},
      // a value that carries the next marker is filled by the next parameter
      {"<%s1>", {"%s2", "B"}, "<B>"},
      // but not by its own parameter: the inserted text is not searched again
      {"%s1|%s1", {"%s1"}, "%s1|%s1"},
      // the tenth parameter has its own marker; %s1 is not a prefix of it
      {"%sx10 %s1 %s9", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "10 1 9"},
      {"%n1=%s2", {std::uint32_t{7}, "x"}, "7=x"},
      {"%s1", {nullptr}, ""},
      {"[%s1]", {"a\0b"s}, "[a\0b]"s},    // a view may hold NUL bytes
      {"%s1 %n1", {"kind"}, "kind %n1"},  // a marker of the other kind stays
  };
  for (const Case& c : cases) {
    NxParamString text;
    ASSERT_EQ(text.initialize(c.text), NxSuccess);
    for (const Value& v : c.values) stream(text, v);
    EXPECT_EQ(std::string(text.cText(), text.length()), c.expected) << c.text;
    EXPECT_EQ(text.paramCount(), c.values.size()) << c.text;
    EXPECT_FALSE(text.failed());
  }
}

TEST(ParamString, QuotedParameterAndReinitialize) {
  NxParamString text;
  ASSERT_EQ(text.initialize("name %s1"), NxSuccess);
  ASSERT_EQ(text.setQuotedParam("it's", '\''), NxSuccess);
  EXPECT_STREQ(text.cText(), "name 'it''s'");

  ASSERT_EQ(text.initialize("again %s1"), NxSuccess);  // the counter starts over
  EXPECT_EQ(text.paramCount(), 0u);
  text << "A";
  EXPECT_STREQ(text.cText(), "again A");
}

TEST(ParamString, OutOfMemoryStopsFurtherParameters) {
  NxParamString text;
  ASSERT_EQ(text.initialize("%s1 %s2"), NxSuccess);
  ramTestFailNth(1);  // the growth for the long first value
  text << "a value much longer than the text it goes into";
  ramTestFailNth(0);
  EXPECT_TRUE(text.failed());
  text << "B";  // ignored
  EXPECT_EQ(text.paramCount(), 1u);
  EXPECT_EQ(std::string(text.cText()).find('B'), std::string::npos);

  // A failed initialize leaves an empty text marked failed; a successful one clears the mark.
  ramTestFailNth(1);
  EXPECT_EQ(text.initialize("%s1"), NxFailure);
  ramTestFailNth(0);
  EXPECT_TRUE(text.failed());
  EXPECT_STREQ(text.cText(), "");
  ASSERT_EQ(text.initialize("%s1"), NxSuccess);
  EXPECT_FALSE(text.failed());
}

}  // namespace
