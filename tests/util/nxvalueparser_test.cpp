#include "parse/nxvalueparser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/bosres.h"
#include "text/nxparams.h"
#include "text_fixture.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

std::string str(const NxSubString* s) {
  return s == nullptr ? "(null)" : std::string(s->text() ? s->text() : "", s->length());
}

Attributes attributesOf(NxValueParser& parser) {
  Attributes list;
  for (std::uint32_t i = 0; parser.getAttributeKey(i) != nullptr; ++i) {
    NxSubString* key = parser.getAttributeKey(i);
    list.emplace_back(str(key), str(parser.getAttributeValue(*key)));
  }
  return list;
}

// A message of the utility library with its parameters filled (the texts are not ours to test):
// numbers as std::uint32_t, texts as C strings.
template <typename... Params>
std::string message(std::uint16_t id, Params... params) {
  char text[ERR_MESSAGE_BUFFER];
  bosGetString(bosUtilResources(), id, text, sizeof text);
  NxParamString p;
  p.initialize(text);
  (p << ... << params);
  return p.cText();
}

class ValueParserTest : public TextTest {
 protected:
  // The message texts come from the utility library's resource library.
  void SetUp() override {
    TextTest::SetUp();
    ASSERT_EQ(bosLoadUtilResources(), NxSuccess);
  }
  void TearDown() override {
    bosFreeUtilResources();
    TextTest::TearDown();
  }
  // The last error's number and text; the list is cleared.
  std::pair<std::uint16_t, std::string> takeError() {
    NxError* e = NxErrorKeeper::getLastError();
    std::pair<std::uint16_t, std::string> result{0, ""};
    if (e != nullptr) result = {e->messageNumber(), e->getErrorText()};
    takeLastError();
    return result;
  }
};

constexpr int kNoError = -1;

TEST_F(ValueParserTest, ParsesAttributesOrReportsTheSyntaxError) {
  struct Case {
    std::string text;
    bool repeats;
    bool quotesOff;  // as SQLDriverConnect parses
    Attributes attributes;
    int errorPosition;     // kNoError, or the byte position of the syntax error
    std::string appended;  // the text appended to the syntax error
  } cases[] = {
      {"DSN=a;;UID=b", true, true, {{"DSN", "a"}, {"UID", "b"}}, kNoError, ""},
      {"DSN=a;", true, true, {{"DSN", "a"}}, kNoError, ""},
      {";;", true, true, {}, kNoError, ""},
      {"ODBC;DSN=a", true, true, {{"DSN", "a"}}, kNoError, ""},
      {"ODBC=x;DSN=a", true, true, {}, 4, ""},
      {"DSN==a", true, true, {{"DSN", "=a"}}, kNoError, ""},
      {"dsn=a;DSN=b", false, true, {}, 9, message(2706, "=")},
      {"dsn=a;DSN=b", true, true, {{"dsn", "a"}}, kNoError, ""},
      {"Driver=x;Driver=y", false, true, {{"Driver", "x"}}, kNoError, ""},
      {"DSN", true, true, {}, 3, ""},
      {"1=x", true, true, {}, 0, ""},
      {"DSN=a b", true, true, {{"DSN", "a b"}}, kNoError, ""},
      {"Data Source = my db ; UID=u",
       true,
       true,
       {{"Data Source", "my db"}, {"UID", "u"}},
       kNoError,
       ""},
      {"A=;B=", true, true, {{"A", ""}, {"B", ""}}, kNoError, ""},
      // ODBC braces, in both quoting modes.
      {"Driver={X Y};PWD={a;b}}c}; UID=x",
       true,
       true,
       {{"Driver", "X Y"}, {"PWD", "a;b}c"}, {"UID", "x"}},
       kNoError,
       ""},
      {"PWD= {'x'=} ;UID=y", true, false, {{"PWD", "'x'="}, {"UID", "y"}}, kNoError, ""},
      {"PWD={}", true, true, {{"PWD", ""}}, kNoError, ""},
      {"PWD={a;b", true, true, {}, 4, ""},
      {"PWD={x}y;UID=z", true, true, {}, 7, ""},
      // Quote characters: part of the value, and with quoting on they hide separators.
      {"PWD='a;b';UID=x", true, false, {{"PWD", "'a;b'"}, {"UID", "x"}}, kNoError, ""},
      {"PWD='a;b';UID=x", true, true, {}, 8, ""},
      // Repeated keys keep their first value, braced or not; empty values; keys of several
      // words; white space of every kind around keys, values and braces.
      {"Driver={a}}b};driver={c};DRIVER=d", true, true, {{"Driver", "a}b"}}, kNoError, ""},
      {"UID=;PWD= ;DSN=\t", true, true, {{"UID", ""}, {"PWD", ""}, {"DSN", ""}}, kNoError, ""},
      {"FILEDSN=f.dsn;DSN=d;Colour=blue",
       true,
       true,
       {{"FILEDSN", "f.dsn"}, {"DSN", "d"}, {"Colour", "blue"}},
       kNoError,
       ""},
      {"Data \t Source\t=\tx\r\n;\tK9_=v",
       true,
       true,
       {{"Data \t Source", "x"}, {"K9_", "v"}},
       kNoError,
       ""},
      {"A= \t{ x };B={}}} \t;;", true, true, {{"A", " x "}, {"B", "}"}}, kNoError, ""},
      {"ODBC ; DSN=a", true, true, {{"DSN", "a"}}, kNoError, ""},
      {"DSN=a;ODBC=b", true, true, {}, 10, ""},
      {"A={x} B=1", true, true, {}, 6, ""},
      {"A={x}}", true, true, {}, 2, ""},
      {"A ;B=1", true, true, {}, 2, ""},
      {"A=1;=2", true, true, {}, 4, ""},
      // Bytes above 0x7F, by the rules of code page 1252: 0xA0 is white space, 0xC4 a letter.
      {"A=x\xA0;B=\xE4;\xC4=1",
       true,
       true,
       {{"A", "x"}, {"B", "\xE4"}, {"\xC4", "1"}},
       kNoError,
       ""},
      {"A=\xA0{\xE4;};B=2", true, true, {{"A", "\xE4;"}, {"B", "2"}}, kNoError, ""},
      // In a long value too, read eight bytes at a time: white space 0xA0 (cut by the code page's
      // rules, which only the general reader knows) as a group's first byte, its last, and after
      // whole groups.
      {"A=\xA0ghijklmnopqrstu;B=2",
       true,
       true,
       {{"A", "ghijklmnopqrstu"}, {"B", "2"}},
       kNoError,
       ""},
      {"A=abcdefg\xA0;B=2", true, true, {{"A", "abcdefg"}, {"B", "2"}}, kNoError, ""},
      {"A=abcdefghijklmnop\xA0;B=2",
       true,
       true,
       {{"A", "abcdefghijklmnop"}, {"B", "2"}},
       kNoError,
       ""},
  };
  ASSERT_FALSE(message(2704, 0u).empty());  // the texts are there to compare with
  for (const Case& c : cases) {
    SCOPED_TRACE("text: " + c.text);
    NxSubString text(c.text.data(), static_cast<std::uint32_t>(c.text.size()));
    NxValueParser parser(&text, ';', nullptr, c.repeats);
    if (c.quotesOff) parser.setQuotingChars(0, 0, 0);
    NxStatus status = parser.initialize();
    if (c.errorPosition == kNoError) {
      ASSERT_EQ(status, NxSuccess);
      EXPECT_EQ(attributesOf(parser), c.attributes);
      EXPECT_EQ(takeError().first, 0);
    } else {
      ASSERT_EQ(status, NxFailure);
      auto [number, errorText] = takeError();
      EXPECT_EQ(number, 2704);
      EXPECT_EQ(errorText, message(2704, static_cast<std::uint32_t>(c.errorPosition)) + c.appended);
    }
  }
}

// Many attributes, the other separator and added key characters read as few do.
TEST_F(ValueParserTest, ReadsManyAttributesOtherSeparatorsAndAddedKeyCharacters) {
  for (std::uint32_t count : {31u, 32u, 33u, 40u}) {
    SCOPED_TRACE(count);
    std::string text;
    Attributes expected;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      text += "K" + n + (i % 2 == 0 ? "=v" + n : "={v;" + n + "}") + ";";
      expected.emplace_back("K" + n, i % 2 == 0 ? "v" + n : "v;" + n);
    }
    text += "k0=again";
    NxSubString view(text.data(), static_cast<std::uint32_t>(text.size()));
    NxValueParser parser(&view, ';', nullptr, true);
    parser.setQuotingChars(0, 0, 0);
    ASSERT_EQ(parser.initialize(), NxSuccess);
    EXPECT_EQ(attributesOf(parser), expected);
    EXPECT_EQ(parser.getUnusedCount(), 0u);
    // Attributes read from the text are removed, replaced and added to like any others.
    parser.removeAttribute("K0");
    parser.removeAttribute("K9");
    ASSERT_EQ(parser.addAttribute("K1", "new", nullptr), NxSuccess);
    ASSERT_EQ(parser.addAttribute("Last", "x}", nullptr), NxSuccess);
    expected.erase(expected.begin() + 9);
    expected.erase(expected.begin());
    expected[0].second = "new";
    expected.emplace_back("Last", "x}");
    EXPECT_EQ(attributesOf(parser), expected);
  }
  const struct {
    const char* text;
    char separator;
    const char* validChars;
    Attributes attributes;
    int errorPosition;
  } cases[] = {
      {"A=x;y,B=2", ',', nullptr, {{"A", "x;y"}, {"B", "2"}}, kNoError},
      {"A=1;B=2", ',', nullptr, {{"A", "1;B=2"}}, kNoError},
      {"Key.(1)=v; .x=1", ';', "_.()", {{"Key.(1)", "v"}, {".x", "1"}}, kNoError},
      {"Key.(1)=v", ';', nullptr, {}, 3},
      // A blank made a key character is part of the key and not skipped before a value.
      {"A B=1; C= x", ';', " ", {{"A B", "1"}, {" C", " x"}}, kNoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NxSubString view(c.text, static_cast<std::uint32_t>(std::strlen(c.text)));
    NxValueParser parser(&view, c.separator, nullptr, true);
    parser.setQuotingChars(0, 0, 0);
    if (c.validChars != nullptr) ASSERT_EQ(parser.setValidChars(c.validChars), NxSuccess);
    if (c.errorPosition == kNoError) {
      ASSERT_EQ(parser.initialize(), NxSuccess);
      EXPECT_EQ(attributesOf(parser), c.attributes);
    } else {
      ASSERT_EQ(parser.initialize(), NxFailure);
      EXPECT_EQ(takeError(),
                std::make_pair(std::uint16_t{2704},
                               message(2704, static_cast<std::uint32_t>(c.errorPosition))));
    }
  }
}

TEST_F(ValueParserTest, ContextTextAndValidKeyCharacters) {
  NxSubString text("Key.(1)=v;x-y=1", 15);
  NxValueParser parser(&text, ';', "ODBC.INI", true);
  ASSERT_EQ(parser.setValidChars("_.()"), NxSuccess);
  EXPECT_EQ(parser.initialize(), NxFailure);  // "-" is not a key character
  auto [number, errorText] = takeError();
  EXPECT_EQ(number, 2705);
  EXPECT_EQ(errorText, message(2705, 11u, "ODBC.INI"));
  EXPECT_EQ(str(parser.getAttributeValue("KEY.(1)")), "v");
}

TEST_F(ValueParserTest, LookupsMarkAttributesUsed) {
  NxSubString text("UID=u;PWD=p;DSN=d;LogonID=l", 27);
  NxValueParser parser(&text, ';', nullptr, true);
  ASSERT_EQ(parser.initialize(), NxSuccess);
  EXPECT_EQ(parser.getUnusedCount(), 4u);
  EXPECT_EQ(parser.isAttributeValue("pwd"), 1);  // does not mark
  EXPECT_EQ(parser.isAttributeValue("Server"), 0);
  EXPECT_EQ(str(parser.getAttributeValue("uid")), "u");
  EXPECT_EQ(parser.getUnusedCount(), 3u);
  EXPECT_EQ(parser.getAttributeValue("Server"), nullptr);

  NxSubString* value = nullptr;
  EXPECT_EQ(parser.getAttributeValue("DSN", "DataSourceName", &value), NxSuccess);
  EXPECT_EQ(str(value), "d");
  EXPECT_EQ(parser.getAttributeValue("Server", "SRV", &value), NxSuccess);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(parser.getAttributeValue("LogonID", "UID", &value), NxFailure);
  auto [number, errorText] = takeError();
  EXPECT_EQ(number, 2704);
  EXPECT_EQ(errorText, message(2704, 27u) + message(2707, "LogonID", "UID"));

  EXPECT_EQ(str(parser.getUnusedAttribute()), "PWD");
  EXPECT_EQ(parser.getUnusedAttribute(), nullptr);
  EXPECT_EQ(parser.getAttributeKey(4), nullptr);
  // Only the short name present, in another case: its value, and it counts as used.
  EXPECT_EQ(parser.getAttributeValue("Password", "pwd", &value), NxSuccess);
  EXPECT_EQ(str(value), "p");
  EXPECT_EQ(parser.getUnusedCount(), 0u);
}

// Keys match without regard to case whatever their first byte, also for keys added later, and
// after the code page changed.
TEST_F(ValueParserTest, KeysAreFoundWhateverTheirCaseAndFirstAndLastBytes) {
  useCodePage(1252);
  NxSubString text("Host=h;port=p;\xC4ra=a", 19);
  NxValueParser parser(&text, ';', nullptr, true);
  ASSERT_EQ(parser.initialize(), NxSuccess);
  ASSERT_EQ(parser.addAttribute("Extra", "e", nullptr), NxSuccess);
  NxSubString ascii("Host=h;Port=p", 13);
  NxValueParser asciiOnly(&ascii, ';', nullptr, true);
  ASSERT_EQ(asciiOnly.initialize(), NxSuccess);
  // Only a key that ends in a byte above 0x7F among 7-bit ones.
  NxSubString lastHigh("Ar\xF6=b;Host=h", 12);
  NxValueParser highEnd(&lastHigh, ';', nullptr, true);
  ASSERT_EQ(highEnd.initialize(), NxSuccess);
  const struct {
    NxValueParser* parser;
    const char* key;
    const char* value;
  } cases[] = {
      {&parser, "HOST", "h"},    {&parser, "Hosts", "(null)"},   {&parser, "PORT", "p"},
      {&parser, "\xE4RA", "a"},  {&parser, "eXtra", "e"},        {&parser, "Ghost", "(null)"},
      {&highEnd, "AR\xD6", "b"}, {&highEnd, "Ar", "(null)"},     {&highEnd, "hOSt", "h"},
      {&asciiOnly, "port", "p"}, {&asciiOnly, "\xE4", "(null)"}, {&asciiOnly, "", "(null)"},
  };
  for (std::uint32_t codePage : {1252u, 932u}) {
    useCodePage(codePage);
    for (const auto& c : cases) {
      // Under 932 the bytes 0xE4 and 0xF6 lead double-byte characters: they match only
      // themselves.
      const std::string key = c.key;
      const bool needs1252 =
          key.find_first_of("\xC4\xD6\xE4\xF6") != std::string::npos && c.value[0] != '(';
      SCOPED_TRACE(testing::Message() << codePage << " " << c.key);
      EXPECT_EQ(str(c.parser->getAttributeValue(c.key)),
                needs1252 && codePage != 1252 ? "(null)" : c.value);
    }
  }
}

TEST_F(ValueParserTest, RemovingAnAttributeMovesTheUsedFlagsWithIt) {
  NxSubString text("A=1;B=2;C=3;D=4", 15);
  NxValueParser parser(&text, ';', nullptr, true);
  ASSERT_EQ(parser.initialize(), NxSuccess);
  parser.getAttributeValue("B");
  parser.getAttributeValue("D");
  parser.removeAttribute("A");
  parser.removeAttribute("nothing");
  EXPECT_EQ(parser.getUnusedCount(), 1u);
  EXPECT_EQ(str(parser.getUnusedAttribute()), "C");
  EXPECT_EQ(parser.getUnusedAttribute(), nullptr);
  EXPECT_EQ(str(parser.getAttributeKey(0)), "B");
}

TEST_F(ValueParserTest, AddedAttributesReplaceOrAppendAndHaveNoFlagUntilReset) {
  NxSubString text("uid=u;Password=old", 18);
  NxValueParser parser(&text, ';', nullptr, true);
  ASSERT_EQ(parser.initialize(), NxSuccess);
  ASSERT_EQ(parser.addAttribute("UID", "v", "LogonID"), NxSuccess);
  ASSERT_EQ(parser.addAttribute("PWD", "a;b", "Password"), NxSuccess);  // found by the alternate
  ASSERT_EQ(parser.addAttribute("DSN", "d", nullptr), NxSuccess);
  ASSERT_EQ(parser.addAttribute("password", "a;b", nullptr), NxSuccess);  // the same value
  ASSERT_EQ(parser.addAttribute("dsn", "e", nullptr), NxSuccess);         // as long, not the same
  ASSERT_EQ(parser.addAttribute("DSN", "d", nullptr), NxSuccess);
  EXPECT_EQ(attributesOf(parser), (Attributes{{"uid", "v"}, {"Password", "a;b"}, {"DSN", "d"}}));
  // The lookups above marked the first two; DSN has no flag yet.
  EXPECT_EQ(parser.getUnusedCount(), 0u);
  EXPECT_EQ(parser.getUnusedAttribute(), nullptr);
  ASSERT_EQ(parser.resetUnused(), NxSuccess);
  EXPECT_EQ(parser.getUnusedCount(), 3u);

  NxString out;
  ASSERT_EQ(out.initialize("old text that is long"), NxSuccess);
  ASSERT_EQ(parser.buildString(&out), NxSuccess);
  EXPECT_EQ(str(&out), "uid=v;Password={a;b};DSN=d");
}

// What buildString writes parses back into the same attributes, whatever the values hold.
TEST_F(ValueParserTest, BuiltStringsReadBackAsTheSameAttributes) {
  const std::vector<std::string> values = {
      "plain",
      "",
      "a;b",
      "a;UID=evil",
      "x}y",
      "{x}",
      "}",
      "{",
      "}}{{",
      "a=b",
      "it's",
      "say \"hi\"",
      "`q`",
      " pad ",
      "\ttab",
      "p;w}d;{=",
      "a\x82\x7d"
      "b",
      "ends in a lead \x82",
      "\x82;x",
  };
  for (std::uint32_t codePage : {1252u, 932u}) {
    useCodePage(codePage);
    for (bool quotesOff : {true, false}) {
      SCOPED_TRACE(testing::Message() << "code page " << codePage << ", quotes off " << quotesOff);
      NxValueParser built(nullptr, ';', nullptr, true);
      Attributes expected;
      for (std::size_t i = 0; i < values.size(); ++i) {
        std::string key = "K" + std::to_string(i);
        ASSERT_EQ(built.addAttribute(key.c_str(), values[i].c_str(), nullptr), NxSuccess);
        expected.emplace_back(key, values[i]);
      }
      NxString out;
      ASSERT_EQ(built.buildString(&out), NxSuccess);
      SCOPED_TRACE("built: " + str(&out));
      NxValueParser read(&out, ';', nullptr, false);
      if (quotesOff) read.setQuotingChars(0, 0, 0);
      ASSERT_EQ(read.initialize(), NxSuccess);
      EXPECT_EQ(attributesOf(read), expected);
      // And once more around: the text is stable.
      NxString again;
      ASSERT_EQ(read.buildString(&again), NxSuccess);
      EXPECT_EQ(str(&again), str(&out));
    }
  }
}

TEST_F(ValueParserTest, RunningOutOfMemoryFailsCleanly) {
  const std::string input = "A=1;B={2;x};C=3;A=4";
  for (bool quotesOff : {false, true}) {
    SCOPED_TRACE(quotesOff ? "quotes off" : "quotes on");
    for (std::uint32_t n = 1;; ++n) {
      ASSERT_LT(n, 100u);
      NxSubString text(input.data(), static_cast<std::uint32_t>(input.size()));
      NxValueParser parser(&text, ';', nullptr, true);
      if (quotesOff) parser.setQuotingChars(0, 0, 0);
      std::uint32_t before = ramTestFailures();
      ramTestFailNth(n);
      NxStatus status = parser.initialize();
      if (status == NxSuccess) status = parser.addAttribute("D", "{}", nullptr);
      NxString out;
      if (status == NxSuccess) status = parser.buildString(&out);
      bool injected = ramTestFailures() != before;
      ramTestFailNth(0);
      takeLastError();
      if (!injected) {
        ASSERT_EQ(status, NxSuccess);
        EXPECT_EQ(str(&out), "A=1;B={2;x};C=3;D={{}}}");
        break;
      }
      EXPECT_EQ(status, NxFailure);
    }
  }
}

}  // namespace
