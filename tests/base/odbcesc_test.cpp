// Escape clauses: every form of the ODBC grammar with the call its hook receives, literal checks,
// intervals, clauses in quotes and comments, nesting, marker counts, malformed clauses, the
// scalar-function table, function arguments for the hooks, and SQLNativeSql.
#include "sqltext/odbcesc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "connection/baseconn.h"
#include "convert/basestr.h"
#include "diag_fixture.h"
#include "memory/ram.h"
#include "testdriver/test_driver.h"

namespace {

// Kind and function are plain ints so that the tables below can give them as numbers: {3, 18,
// "(name)"} is function 18 of kind 3. The equality operator lets a test compare the whole list of
// calls at once, which also checks their number and order.
struct HookCall {
  int type;
  int function;
  std::string argument;
  bool operator==(const HookCall& other) const {
    return type == other.type && function == other.function && argument == other.argument;
  }
};

// GoogleTest picks this operator up to print a call in a failed comparison; without it a mismatch
// would show as raw bytes.
std::ostream& operator<<(std::ostream& out, const HookCall& call) {
  return out << "{" << call.type << ", " << call.function << ", \"" << call.argument << "\"}";
}

using Hook = std::function<NxStatus(NxReplaceString*, std::size_t, EscapeType, EscapeFunctionType)>;

// A connection whose hook records each call (kind, function, argument) and, unless the test
// installs a hook of its own, writes "<kind.function:argument>" and consumes the argument.
class EscapeConnection : public TestConnection {
 public:
  explicit EscapeConnection(BaseEnv* env) : TestConnection(env) {}

  NxStatus expandNativeEscape(NxReplaceString* writer, std::size_t length, EscapeType type,
                              EscapeFunctionType function) override {
    // The recorded argument is cut to the unread text the writer still has, so a length that is
    // too large shows up as a wrong argument and not as a read past the end.
    const std::size_t n = std::min<std::size_t>(length, writer->length());
    // Recording comes before the test's own hook runs, so calls whose hook fails or rewrites the
    // text are counted too.
    calls.push_back({type, function, std::string(writer->text(), n)});
    if (hook) return hook(writer, length, type, function);
    return record(writer, length, type, function);
  }
  // Builds the default replacement, for example <3.18:(name)> for a scalar function and
  // <1:2001-12-31> for a date, where the function number is left out. The argument is written back
  // unchanged, so clauses nested in it are still there for the expansion to find.
  static NxStatus record(NxReplaceString* writer, std::size_t length, EscapeType type,
                         EscapeFunctionType function) {
    std::string out = "<" + std::to_string(type);
    if (function != EscapeFnNone) out += "." + std::to_string(function);
    out += ":" + std::string(writer->text(), length) + ">";
    if (writer->concat(out.data(), static_cast<std::uint32_t>(out.size())) != NxSuccess) {
      return NxFailure;
    }
    // Writing does not consume anything. Without this step the argument would follow its own
    // replacement in the result.
    writer->skip(static_cast<std::uint32_t>(length));
    return NxSuccess;
  }

  std::vector<HookCall> calls;
  Hook hook;
};

// Everything one expansion hands back, gathered so that a test can look at it after the input
// buffer is gone.
struct Expanded {
  NxStatus status;
  std::string text;
  std::uint32_t markers;
  std::uint32_t returnMarker;
  std::uint32_t callKind;
};

class EscapeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(resources.loaded); }

  // Expands a copy of `input` held in a buffer of exactly its size (the sanitizer sees any read
  // behind it) and checks that the buffer was not written.
  Expanded expand(const std::string& input, std::uint32_t native = 0) {
    // Records and calls of an earlier expansion are dropped first; message() accepts one record at
    // most, and the tests compare the complete call list.
    current.list.clear();
    conn.calls.clear();
    // At least one byte is requested because malloc(0) may return null, which memcpy must not be
    // given even for a length of zero.
    char* exact = static_cast<char*>(std::malloc(std::max<std::size_t>(input.size(), 1)));
    std::memcpy(exact, input.data(), input.size());
    BaseInString in(reinterpret_cast<SQLCHAR*>(exact), static_cast<SQLINTEGER>(input.size()));
    // The values 77 are markers: the expansion must store its own results over them, or a row that
    // expects 0 fails.
    Expanded e{NxFailure, "", 77, 0, 77};
    e.status = conn.expandEscapes(&in, native, &e.markers, &e.returnMarker, 0, &e.callKind);
    // The result is copied while the buffer still exists, so it does not matter whether the string
    // object still points into it.
    e.text.assign(in.text(), in.length());
    EXPECT_EQ(std::memcmp(exact, input.data(), input.size()), 0) << "the caller's text changed";
    std::free(exact);
    return e;
  }
  // The message number of the only record posted (0 when none), with its state index 51.
  std::uint16_t message() {
    // Zero stands for an empty list, which lets a table use 0 for the rows that must succeed. More
    // than one record fails the test here, so a second, follow-up error cannot pass unnoticed.
    if (current.list.count() == 0) return 0;
    EXPECT_EQ(current.list.count(), 1u);
    auto* record = static_cast<BaseError*>(current.list.errorAt(0));
    EXPECT_EQ(record->stateIndex(), 51);
    return record->messageNumber();
  }

  // The order of these members matters, as they are constructed from top to bottom and destroyed
  // in reverse: the connection keeps to an environment that must be there first. Errors posted
  // during an expansion land in the current list.
  BaseResources resources;
  CurrentList current{nullptr};
  BaseEnv env{OdbcDriverOracle};
  EscapeConnection conn{&env};
};

// Each row holds a single clause and demands a single call. Quotes around date, time, timestamp
// and binary literals are taken off, while functions keep their parentheses and the escape and
// interval clauses keep their quotes. One blank precedes the hook's text, which is why SELECT {d
// ...} comes out with two blanks.
TEST_F(EscapeTest, EveryFormReachesTheHookWithItsArgument) {
  struct Case {
    const char* text;
    HookCall call;
    const char* expanded;
  };
  const Case cases[] = {
      {"{d '2001-12-31'}", {1, 0, "2001-12-31"}, " <1:2001-12-31>"},
      {"{d 2001-12-31}", {1, 0, "2001-12-31"}, " <1:2001-12-31>"},
      {"--(*vendor(Microsoft),product(ODBC) d '2001-12-31'*)--",
       {1, 0, "2001-12-31"},
       " <1:2001-12-31>"},
      {"--(*VENDOR ( microsoft ) , Product(odbc) D '2001-12-31' *)--",
       {1, 0, "2001-12-31"},
       " <1:2001-12-31>"},
      {"{t '12:30:00'}", {0, 0, "12:30:00"}, " <0:12:30:00>"},
      {"{ts '2001-12-31 12:30:00'}", {2, 0, "2001-12-31 12:30:00"}, " <2:2001-12-31 12:30:00>"},
      {"{TS '2001-12-31 12:30:00.123'}",
       {2, 0, "2001-12-31 12:30:00.123"},
       " <2:2001-12-31 12:30:00.123>"},
      {"{fn ucase(name)}", {3, 18, "(name)"}, " <3.18:(name)>"},
      {"{FN LTrim ( x )}", {3, 8, "( x )"}, " <3.8:( x )>"},
      {"{fn Seconds_Since_Midnight()}", {3, 65, "()"}, " <3.65:()>"},
      {"{oj a LEFT OUTER JOIN b ON a.x = b.y}",
       {4, 0, "a LEFT OUTER JOIN b ON a.x = b.y"},
       " <4:a LEFT OUTER JOIN b ON a.x = b.y>"},
      {"{escape '\\'}", {5, 0, "'\\'"}, " <5:'\\'>"},
      {"{call p(1, 'a')}", {6, 0, "p(1, 'a')"}, " <6:p(1, 'a')>"},
      {"{interval '1-2' year to month}",
       {14, 0, "'1-2' year to month"},
       " <14:'1-2' year to month>"},
      {"{b '0A1B'}", {21, 0, "0A1B"}, " <21:0A1B>"},
      {"{l 1}", {22, 0, "1"}, " <22:1>"},
      {"{  d   '2001-12-31'   }", {1, 0, "2001-12-31"}, " <1:2001-12-31>"},
      {"SELECT {d '2001-12-31'} FROM t", {1, 0, "2001-12-31"}, "SELECT  <1:2001-12-31> FROM t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Expanded e = expand(c.text);
    EXPECT_EQ(e.status, NxSuccess);
    EXPECT_EQ(message(), 0);
    EXPECT_EQ(conn.calls, (std::vector<HookCall>{c.call}));
    EXPECT_EQ(e.text, c.expanded);
  }
}

// A leading "?=" can go two ways. If neither the native argument nor the connection flag is set,
// the hook sees an ordinary call, the return marker leaves the text, and its position, 1, is
// reported. Otherwise the hook gets the return call and the position is 0. The call kind is 3 in
// both cases, against 1 for a call without a return value and 0 for no call.
TEST_F(EscapeTest, ProcedureCallsReportTheirKindAndTheReturnMarker) {
  struct Case {
    const char* text;
    std::uint32_t native;
    bool driverTakesReturnCall;
    int type;
    std::uint32_t returnMarker;
    std::uint32_t callKind;
  };
  const Case cases[] = {
      {"{call p(?)}", 0, false, EscapeCall, 0, 1},
      {"{?= call p(?)}", 0, false, EscapeCall, 1, 3},
      {"{ ? = CALL p(?)}", 0, true, EscapeReturnCall, 0, 3},
      {"{?=call p(?)}", 1, false, EscapeReturnCall, 0, 3},
      {"SELECT 1", 0, false, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Assigned for each row, not just set when wanted, because the connection is shared by the
    // whole loop.
    conn.m_flags1 = c.driverTakesReturnCall ? BaseConnFlags1::DriverTakesReturnCall : 0;
    Expanded e = expand(c.text, c.native);
    ASSERT_EQ(e.status, NxSuccess);
    // A type of -1 marks the row without a clause, for which neither a call nor a marker count is
    // checked.
    if (c.type >= 0) {
      EXPECT_EQ(conn.calls, (std::vector<HookCall>{{c.type, 0, "p(?)"}}));
      EXPECT_EQ(e.markers, 1u);  // the call's own marker, expanded from the hook's text
    }
    EXPECT_EQ(e.returnMarker, c.returnMarker);
    EXPECT_EQ(e.callKind, c.callKind);
  }
  // The last call counts.
  conn.m_flags1 = 0;
  // Kind 3 of the first call gives way to kind 1 of the second.
  EXPECT_EQ(expand("{?= call p} {call q}").callKind, 1u);
}

// The length is checked as well as the digits: 10 bytes for a date, 8 for a time, and 19 or 21 to
// 29 for a timestamp, so a point without a fraction, 20 bytes, fails. The slashes in 2001/12/31
// pass, so a date's separators are not held to the hyphen. An empty binary literal is accepted.
TEST_F(EscapeTest, LiteralsAreCheckedBeforeTheHookSeesThem) {
  struct Case {
    const char* text;
    std::uint16_t message;  // 0: reaches the hook
  };
  const Case cases[] = {
      {"{d '2001-12-31'}", 0},
      {"{d '2001-12-3'}", 6029},
      {"{d '2001-12-311'}", 6029},
      {"{d '2001-1a-31'}", 6029},
      {"{d '2001/12/31'}", 0},
      {"{d ''}", 6029},
      {"{d}", 6029},
      {"{t '12:30:00'}", 0},
      {"{t '1:30:00'}", 6030},
      {"{t '12:30:0x'}", 6030},
      {"{t '12:30:001'}", 6030},  // 9 bytes
      {"{ts '2001-12-31 12:30:00'}", 0},
      {"{ts '2001-12-31 12:30:00.'}", 6031},            // 20 bytes
      {"{ts '2001-12-31 12:30:00.1'}", 0},              // 21
      {"{ts '2001-12-31 12:30:00.123456789'}", 0},      // 29
      {"{ts '2001-12-31 12:30:00.1234567890'}", 6031},  // 30
      {"{ts '2001-12-31 12:30:00.12x'}", 6031},
      {"{ts '2001-12-31'}", 6031},
      {"{b ''}", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Expanded e = expand(c.text);
    EXPECT_EQ(e.status, c.message == 0 ? NxSuccess : NxFailure);
    EXPECT_EQ(message(), c.message);
    // A refused literal must not reach the hook at all; a good one reaches it once.
    EXPECT_EQ(conn.calls.size(), c.message == 0 ? 1u : 0u);
  }
}

// Single fields give the types 8 to 13 and ranges 14 to 20. The qualifier is read without regard
// to case, and a precision in parentheses does not count: year(4) to month is 14, just like YEAR
// TO MONTH.
TEST_F(EscapeTest, IntervalTypesFollowTheirQualifier) {
  struct Case {
    const char* qualifier;
    int type;
  };
  const Case cases[] = {
      {"YEAR", 8},
      {"MONTH", 9},
      {"DAY", 10},
      {"HOUR", 11},
      {"MINUTE", 12},
      {"SECOND", 13},
      {"YEAR TO MONTH", 14},
      {"DAY TO HOUR", 15},
      {"DAY TO MINUTE", 16},
      {"DAY TO SECOND", 17},
      {"HOUR TO MINUTE", 18},
      {"HOUR TO SECOND", 19},
      {"MINUTE TO SECOND", 20},
      {"year(4) to month", 14},
      {"second(2,3)", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qualifier);
    // The hook gets the literal and its qualifier together, precision included, so it can write
    // both in the form of its database.
    const std::string argument = std::string("'5' ") + c.qualifier;
    Expanded e = expand("{INTERVAL " + argument + "}");
    ASSERT_EQ(e.status, NxSuccess);
    EXPECT_EQ(conn.calls, (std::vector<HookCall>{{c.type, 0, argument}}));
  }
  // Without a qualifier word the interval has no type: a syntax error.
  EXPECT_EQ(expand("{interval '5'}").status, NxFailure);
  EXPECT_EQ(message(), 6005);
}

// An unknown word after the brace is no error: the clause stays in the text with its braces. This
// differs from an unknown function after fn, which is refused in a later test.
TEST_F(EscapeTest, ClausesInQuotesAndCommentsAndUnknownClausesAreLeftAlone) {
  const char* unchanged[] = {
      "SELECT '{d 2001-12-31}' FROM t",
      "SELECT \"{fn x}\", `{oj y}` FROM t",
      "SELECT 'it''s {d 1}' FROM t",
      "SELECT 1 -- {d x\nFROM t",
      "SELECT /* {fn x} */ 1 FROM t",
      "SELECT '{' FROM t",
      "SELECT 'no end {",  // an open quote hides the rest
      "{ x }",
      "{}",
      "",
  };
  for (const char* text : unchanged) {
    SCOPED_TRACE(text);
    Expanded e = expand(text);
    EXPECT_EQ(e.status, NxSuccess);
    EXPECT_EQ(e.text, text);
    EXPECT_TRUE(conn.calls.empty());
  }
  // A clause behind an unknown one is still expanded, also inside it.
  Expanded e = expand("{ x {d '2001-12-31'} } {t '12:30:00'}");
  ASSERT_EQ(e.status, NxSuccess);
  // The braces of the unknown clause remain, and each expanded clause brings its own leading
  // blank, hence the two blanks after x and before the time.
  EXPECT_EQ(e.text, "{ x  <1:2001-12-31> }  <0:12:30:00>");
}

// The outer hook runs first and receives the inner clause as raw text. UCASE is called with ({fn
// LTRIM(x)}), writes it back between its angle brackets, and the search then goes into that text
// and calls LTRIM with (x). A hook must therefore keep nested clauses intact if they are to be
// expanded.
TEST_F(EscapeTest, NestedClausesAreExpandedAfterTheOuterHooksText) {
  Expanded e = expand("SELECT {fn UCASE({fn LTRIM(x)})} FROM t");
  ASSERT_EQ(e.status, NxSuccess);
  EXPECT_EQ(conn.calls, (std::vector<HookCall>{{3, 18, "({fn LTRIM(x)})"}, {3, 8, "(x)"}}));
  EXPECT_EQ(e.text, "SELECT  <3.18:( <3.8:(x)>)> FROM t");

  // The end of an outer clause is found across nested clauses of both forms.
  e = expand(
      "{fn CONCAT({d '2001-12-31'}, --(*vendor(Microsoft),product(ODBC) fn LCASE('}')*)--)}");
  ASSERT_EQ(e.status, NxSuccess);
  // The brace inside the quoted '}' does not close anything, and the inner clause in the long form
  // ends at its own closing mark.
  EXPECT_EQ(e.text, " <3.3:( <1:2001-12-31>,  <3.6:('}')>)>");

  // Literals are final: a hook's text for them is not expanded again.
  conn.hook = [](NxReplaceString* w, std::size_t n, EscapeType, EscapeFunctionType) {
    // The argument is consumed before the replacement is written here, the reverse of record();
    // both orders give the same result. The 16 is the length of the clause that follows it.
    w->skip(static_cast<std::uint32_t>(n));
    return w->concat("{d '2001-12-31'}", 16);
  };
  e = expand("{t '12:30:00'}");
  ASSERT_EQ(e.status, NxSuccess);
  EXPECT_EQ(e.text, " {d '2001-12-31'}");
  // One call, for the time. Had the hook's text been searched again, the date clause in it would
  // have caused a second.
  EXPECT_EQ(conn.calls.size(), 1u);
}

// The count is taken from the expanded text. In the second row two markers stand in quotes, one
// behind the dashes and one in a block comment, which leaves the two compared with a and b. The
// backslashes in the binary row keep the compiler from reading the question marks and the quote as
// a trigraph.
TEST_F(EscapeTest, MarkersAreCountedOutsideQuotesCommentsAndClauses) {
  struct Case {
    const char* text;
    std::uint32_t markers;
  };
  const Case cases[] = {
      {"SELECT ? FROM t WHERE c = {fn UCASE(?)}", 2},  // the hook's text keeps the "?"
      {"SELECT '?', \"?\" FROM t WHERE a = ? -- ?\n AND b = ? /* ? */", 2},
      {"{d '2001-12-31'} = ?", 1},
      {"{b '\?\?'}", 0},  // a literal's text is not read again
      {"INSERT INTO t VALUES (?, ?, ?)", 3},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Expanded e = expand(c.text);
    ASSERT_EQ(e.status, NxSuccess);
    EXPECT_EQ(e.markers, c.markers);
  }
}

// The message tells what went wrong: 6021 for a clause that is not closed, 6028 for a long form
// without the expected vendor and product, 6027 for an unknown function, 6049 for no function
// name, and 6005 for other syntax errors. In each row the fault is found before a hook is called.
TEST_F(EscapeTest, MalformedClausesAreSyntaxErrors) {
  struct Case {
    const char* text;
    std::uint16_t message;
  };
  const Case cases[] = {
      {"{fn UCASE(name)", 6021},
      {"SELECT {d '2001-12-31'", 6021},
      {"{", 6021},
      {"{{d '2001-12-31'}", 6021},
      {"--(*vendor(Microsoft),product(ODBC) d '2001-12-31'", 6021},
      {"--(*vendor(Microsoft),product(ODBC) d '2001-12-31'*)", 6021},
      {"{fn x('}')", 6021},
      {"--(*d '2001-12-31'*)--", 6028},
      {"--(*vendor(Microsoft),product(Other) d '2001-12-31'*)--", 6028},
      {"--(*vendor(Microsoft),product(ODBC)*)--", 6005},
      {"--(*vendor(Microsoft),product(ODBC) nosuch 1*)--", 6005},
      {"{fn NOSUCH(x)}", 6027},
      {"{fn 'UCASE'(x)}", 6027},
      {"{fn}", 6049},
      {"{fn   }", 6049},
      {"{?}", 6005},
      {"{? call p}", 6005},
      {"{?= p}", 6005},
      {"{interval 5}", 6005},
      // The ODBC 3 additions are not in the framework's table.
      {"{fn CHAR_LENGTH(x)}", 6027},
      {"{fn CHARACTER_LENGTH(x)}", 6027},
      {"{fn BIT_LENGTH(x)}", 6027},
      {"{fn OCTET_LENGTH(x)}", 6027},
      {"{fn POSITION(x IN y)}", 6027},
      {"{fn CURRENT_DATE()}", 6027},
      {"{fn UCASEX(x)}", 6027},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Expanded e = expand(c.text);
    EXPECT_EQ(e.status, NxFailure);
    EXPECT_EQ(message(), c.message);
    EXPECT_EQ(stateOf(current.list, 1), "42000");
    EXPECT_TRUE(conn.calls.empty());
  }
  // The unknown function's name is in the message.
  expand("{fn NOSUCH(x)}");
  // The first record is read directly, as expand() has cleared the list of the records from the
  // loop.
  const std::string text = current.list.errorAt(0)->getErrorText();
  EXPECT_NE(text.find("NOSUCH"), std::string::npos) << text;
}

TEST_F(EscapeTest, NestingIsLimitedTo256ClausesAndChangesNoResultBelow) {
  // Each clause's interior is searched again after its expansion: the limit bounds the work of
  // a text nested without end (200000 openers, or 100000 functions in a 1.2 MB text).
  const std::string open(200000, '{');
  // With none of the openers closed, an unlimited search would end in the "not closed" error; 6057
  // shows that the depth was noticed first.
  Expanded e = expand(open);
  EXPECT_EQ(e.status, NxFailure);
  EXPECT_EQ(message(), 6057);
  std::string functions;
  for (int i = 0; i < 100000; ++i) functions += "{fn UCASE(";
  functions += "'a'";
  for (int i = 0; i < 100000; ++i) functions += ")}";
  e = expand(functions);
  EXPECT_EQ(e.status, NxFailure);
  EXPECT_EQ(message(), 6057);
  // The limit is hit before the outermost function is handed to the hook, so a text nested too
  // deeply is not partly expanded.
  EXPECT_TRUE(conn.calls.empty());

  // Builds clauses with the unknown word x, which come back unchanged. Even these count towards
  // the depth: 256 pass and 257 fail.
  const auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{x ";
    return text + std::string(static_cast<std::size_t>(depth), '}');
  };
  e = expand(nested(256));
  EXPECT_EQ(e.status, NxSuccess);
  EXPECT_EQ(e.text, nested(256));
  e = expand(nested(257));
  EXPECT_EQ(e.status, NxFailure);
  EXPECT_EQ(message(), 6057);
  // Both forms count; clauses side by side do not.
  std::string mixed;
  // Each round opens two clauses, one of each form, so 128 rounds nest 256 deep, exactly the
  // limit.
  for (int i = 0; i < 128; ++i) mixed += "{fn UCASE(--(*vendor(Microsoft),product(ODBC) fn LCASE(";
  mixed += "x";
  for (int i = 0; i < 128; ++i) mixed += ")*)--)}";
  // Two such texts side by side hold 512 clauses at a depth of 256 and all of them are expanded.
  // One more function around a single text makes 257 and fails.
  e = expand(mixed + " " + mixed);
  EXPECT_EQ(e.status, NxSuccess) << current.list.count();
  EXPECT_EQ(conn.calls.size(), 512u);
  e = expand("{fn UCASE(" + mixed + ")}");
  EXPECT_EQ(e.status, NxFailure);
  EXPECT_EQ(message(), 6057);
}

TEST_F(EscapeTest, HookFailuresEndTheExpansionWithAReason) {
  // The framework's default hook handles nothing and says nothing: the expansion says why.
  TestConnection plain(&env);
  BaseInString in(reinterpret_cast<const SQLCHAR*>("SELECT {d '2001-12-31'}"), SQL_NTS);
  // Starts at 9 to show that the call kind is set to 0 even when the expansion fails.
  std::uint32_t callKind = 9;
  // The marker count and the return marker are optional: null is accepted for both.
  EXPECT_EQ(plain.expandEscapes(&in, 0, nullptr, nullptr, 0, &callKind), NxFailure);
  EXPECT_EQ(message(), 6022);
  EXPECT_EQ(callKind, 0u);

  // A hook that posts its own record keeps it alone.
  conn.hook = [](NxReplaceString*, std::size_t, EscapeType, EscapeFunctionType) {
    addOdbcError(51, 6045) << "BLOB";
    return NxFailure;
  };
  EXPECT_EQ(expand("{fn CONVERT(x, SQL_BLOB)}").status, NxFailure);
  // Still a single record: the general message 6022, posted for a silent hook, is not added to the
  // hook's own.
  EXPECT_EQ(message(), 6045);

  // A hook that writes its own clause back would expand forever: the expansion gives up.
  conn.hook = [](NxReplaceString* w, std::size_t n, EscapeType, EscapeFunctionType) {
    w->skip(static_cast<std::uint32_t>(n));
    // The 13 bytes are the very clause being replaced, so the next search finds it again and calls
    // the hook once more.
    return w->concat("{fn UCASE(x)}", 13);
  };
  Expanded e = expand("SELECT {fn UCASE(x)} FROM t");
  EXPECT_EQ(e.status, NxFailure);
  ASSERT_EQ(current.list.count(), 1u);
  EXPECT_EQ(stateOf(current.list, 1), "HY000");
  // The exact number of attempts is left open; the bound only proves that the expansion stops by
  // itself.
  EXPECT_LT(conn.calls.size(), 200u);
}

// Makes the first allocation fail, then the second, and so on, so that each failure point of the
// expansion is passed once. The loop ends when the failure counter no longer moves, because the
// expansion then needs fewer than n allocations, and that run must give the full result. That the
// input stays unchanged is checked inside expand().
TEST_F(EscapeTest, ExhaustedMemoryFailsWithoutTouchingTheCallersText) {
  const std::string text = "SELECT {fn UCASE({d '2001-12-31'})}, ? FROM t";
  for (std::uint32_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    const std::uint32_t before = ramTestFailures();
    ramTestFailNth(n);
    Expanded e = expand(text);
    // Switched off before the checks, whose own work must not run into the planned failure.
    ramTestFailNth(0);
    if (ramTestFailures() == before) {
      ASSERT_EQ(e.status, NxSuccess);
      EXPECT_EQ(e.text, "SELECT  <3.18:( <1:2001-12-31>)>, ? FROM t");
      break;
    }
    // A failed allocation need not fail the expansion, but then the text must be complete. Success
    // with a damaged text, or failure without a reason, is what must not happen.
    if (e.status == NxFailure) {
      EXPECT_GE(current.list.recordCount(), 1);  // the reason is there (memory or a record)
    } else {
      EXPECT_EQ(e.text, "SELECT  <3.18:( <1:2001-12-31>)>, ? FROM t");
    }
    // Keeps the loop from running without end should the counter move on each pass.
    ASSERT_LT(n, 200u);
  }
}

// Position and number are separate things: LTRIM has number 8 but stands tenth. Code that used a
// number as an index into the table would pick the wrong function.
TEST_F(EscapeTest, TheFunctionTableIsTheFrameworksOwn) {
  std::uint32_t count = 0;
  const EscapeFunctionEntry* table = escapeFunctionTable(&count);
  ASSERT_EQ(count, 66u);
  // Searched in this order, with the numbers as given (LTRIM 8 stands behind LENGTH 9, EXTRACT
  // 60 in front of TIMESTAMPADD 56).
  const char* order[] = {"ASCII", "CHAR", "CONCAT", "DIFFERENCE", "INSERT",
                         "LCASE", "LEFT", "LENGTH", "LOCATE",     "LTRIM"};
  const int numbers[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 8};
  for (int i = 0; i < 10; ++i) {
    EXPECT_STREQ(table[i].name, order[i]);
    EXPECT_EQ(table[i].number, numbers[i]);
  }
  EXPECT_STREQ(table[55].name, "EXTRACT");
  EXPECT_EQ(table[55].number, 60);
  EXPECT_STREQ(table[56].name, "TIMESTAMPADD");
  EXPECT_EQ(table[56].number, 56);
  EXPECT_STREQ(table[65].name, "JULIAN_DAY");
  EXPECT_EQ(table[65].number, 66);
  std::vector<int> seen;
  // Looks each name up again through the public search, which would expose a name listed twice
  // with different numbers.
  for (std::uint32_t i = 0; i < count; ++i) {
    seen.push_back(table[i].number);
    EXPECT_EQ(escapeFunctionByName(NxSubString(
                  table[i].name, static_cast<std::uint32_t>(std::strlen(table[i].name)))),
              table[i].number);
  }
  // Sorted, the 66 numbers must read 1 to 66, which rules out gaps and duplicates in one pass.
  std::sort(seen.begin(), seen.end());
  for (int i = 0; i < 66; ++i) EXPECT_EQ(seen[i], i + 1);  // every number once
  // The search ignores case but wants the entire name, so LOG1 finds nothing, and neither does an
  // empty name.
  EXPECT_EQ(escapeFunctionByName(NxSubString("database", 8)), EscapeFnDatabase);
  EXPECT_EQ(escapeFunctionByName(NxSubString("IfNull", 6)), EscapeFnIfnull);
  EXPECT_EQ(escapeFunctionByName(NxSubString("LOG1", 4)), EscapeFnNone);
  EXPECT_EQ(escapeFunctionByName(NxSubString("", 0)), EscapeFnNone);
}

// The unread text "(a, f(b, c), d) rest" with an argument length of 15.
class ArgumentTest : public EscapeTest {
 protected:
  // Keeps the status apart from the text and the remaining length, since a call changes the length
  // it is given.
  struct Result {
    NxStatus status;
    std::string text;  // written text, then what is left unread
    std::size_t length;
  };
  Result copy(std::uint16_t number, std::uint16_t flags,
              const std::string& unread = "(a, f(b, c), d) rest", std::size_t length = 15) {
    current.list.clear();
    NxString target;
    EXPECT_EQ(target.initialize(unread.data(), static_cast<std::uint32_t>(unread.size())),
              NxSuccess);
    Result r{NxFailure, "", length};
    {
      // The writer lives in a block of its own so that it is finished with the target before the
      // text is read.
      NxReplaceString writer(&target);
      r.status = conn.copyEscapeArgument(&writer, &r.length, number, flags);
    }
    r.text.assign(target.text(), target.length());
    return r;
  }
};

// The length returned is what remains of the argument list. Taking argument 2 moves " f(b, c)",
// blank included, to the front and leaves "(a,, d)", 7 bytes; its commas stay behind. Keep copies
// without removing, so 15 remain, and Last drops the rest of the list, so 0 remain. The comma
// inside f(b, c) does not separate arguments.
TEST_F(ArgumentTest, ArgumentsAreTakenByNumberWithTheirPunctuation) {
  using namespace EscapeArg;
  struct Case {
    std::uint16_t number;
    std::uint16_t flags;
    const char* text;
    std::size_t length;
  };
  const Case cases[] = {
      {1, 0, "a(, f(b, c), d) rest", 14},
      {2, 0, " f(b, c)(a,, d) rest", 7},
      {3, 0, " d(a, f(b, c),) rest", 13},
      {2, Parenthesised, "( f(b, c))(a,, d) rest", 7},
      {1, OpenFirst | CommaFirst, "(,a(, f(b, c), d) rest", 14},
      {3, CommaFirst | Keep, ", d(a, f(b, c), d) rest", 15},
      {1, Parenthesised | CloseAfter, "(a))(, f(b, c), d) rest", 14},
      {3, Last, " d rest", 0},
      {0, NoArgument | OpenFirst | CloseAfter, "()(a, f(b, c), d) rest", 15},
      {0, NoArgument | Last, " rest", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << "/" << c.flags);
    Result r = copy(c.number, c.flags);
    EXPECT_EQ(r.status, NxSuccess);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(message(), 0);
  }
  // Arguments taken one after another keep their numbers.
  current.list.clear();
  NxString target;
  ASSERT_EQ(target.initialize("(x, 'a,b', (y)) z"), NxSuccess);
  std::size_t length = 15;
  {
    NxReplaceString writer(&target);
    // Argument 3 is taken first, yet 1 and 2 are still found under their numbers, since the commas
    // left behind hold the places. The comma in the quoted 'a,b' does not count as one.
    ASSERT_EQ(conn.copyEscapeArgument(&writer, &length, 3, Parenthesised), NxSuccess);
    ASSERT_EQ(conn.copyEscapeArgument(&writer, &length, 1, CommaFirst), NxSuccess);
    ASSERT_EQ(conn.copyEscapeArgument(&writer, &length, 2, CommaFirst | Last), NxSuccess);
  }
  EXPECT_EQ(std::string(target.text(), target.length()), "( (y)),x, 'a,b' z");
  EXPECT_EQ(length, 0u);
}

// Message 6040 stands for an argument that cannot be found, which includes number 0 without
// NoArgument. Message 6041 comes with Last, when the list is not closed or more text follows it
// within the given length.
TEST_F(ArgumentTest, MissingArgumentsAndTextBehindTheListAreErrors) {
  EXPECT_EQ(copy(4, 0).status, NxFailure);
  EXPECT_EQ(message(), 6040);
  EXPECT_EQ(copy(0, 0).status, NxFailure);
  EXPECT_EQ(message(), 6040);
  EXPECT_EQ(copy(1, 0, "(a", 2).status, NxFailure);  // the list never ends
  EXPECT_EQ(message(), 6040);
  EXPECT_EQ(copy(1, 0, "", 0).status, NxFailure);
  EXPECT_EQ(message(), 6040);
  EXPECT_EQ(copy(1, EscapeArg::Last, "(a) x", 5).status, NxFailure);
  EXPECT_EQ(message(), 6041);
  EXPECT_EQ(copy(1, EscapeArg::Last, "(a, b", 5).status, NxFailure);
  EXPECT_EQ(message(), 6041);
  // The argument length limits the search even when more text follows.
  EXPECT_EQ(copy(2, 0, "(a, b) (c, d)", 6).status, NxSuccess);
  EXPECT_EQ(copy(3, 0, "(a, b) (c, d)", 6).status, NxFailure);
  EXPECT_EQ(message(), 6040);
}

TEST_F(ArgumentTest, AHookBuildsAFunctionFromItsArguments) {
  conn.hook = [this](NxReplaceString* w, std::size_t n, EscapeType, EscapeFunctionType f) {
    // A local copy, because each call to copyEscapeArgument lowers it to what is left, and the
    // next call needs that value.
    std::size_t length = n;
    if (f == EscapeFnUcase) {
      return w->concat("UPPER", 5) == NxSuccess
                 ? conn.copyEscapeArgument(w, &length, 1,
                                           EscapeArg::Parenthesised | EscapeArg::Last)
                 : NxFailure;
    }
    // LOCATE(a, b) becomes INSTR(b, a).
    return w->concat("INSTR", 5) == NxSuccess &&
                   conn.copyEscapeArgument(w, &length, 2, EscapeArg::OpenFirst) == NxSuccess &&
                   conn.copyEscapeArgument(
                       w, &length, 1,
                       EscapeArg::CommaFirst | EscapeArg::CloseAfter | EscapeArg::Last) == NxSuccess
               ? NxSuccess
               : NxFailure;
  };
  Expanded e = expand("SELECT {fn LOCATE('x', {fn UCASE(name)})} FROM t WHERE a = ?");
  ASSERT_EQ(e.status, NxSuccess);
  // The outer hook first gives INSTR( {fn UCASE(name)},'x'), with the arguments swapped. The inner
  // clause is expanded in its new place, so UPPER has two blanks before it: the argument's own and
  // the one from the expansion.
  EXPECT_EQ(e.text, "SELECT  INSTR(  UPPER(name),'x') FROM t WHERE a = ?");
  EXPECT_EQ(e.markers, 1u);
}

// Outer joins through a hook that asks for one of the native forms; date literals become DATE.
class OuterJoinTest : public EscapeTest {
 protected:
  void SetUp() override {
    EscapeTest::SetUp();
    // The hook reads the style through the fixture at the time of the call, so a test may change
    // it between expansions without installing the hook again.
    conn.hook = [this](NxReplaceString* w, std::size_t n, EscapeType type, EscapeFunctionType) {
      if (type == EscapeOuterJoin) return conn.processOuterJoinEscape(w, n, style);
      w->skip(static_cast<std::uint32_t>(n));
      return w->concat("DATE", 4);
    };
  }
  BaseOuterJoinTypes style = OuterJoinPlusMarkers;
};

// The marker goes to the side that may lack rows: b in a LEFT join, a in a RIGHT one. Plus markers
// treat a FULL join like a RIGHT one, star equals like a LEFT one. The outer list has no mark in
// the condition and instead swaps the tables for a RIGHT join. A comparison with a constant stays
// unmarked.
TEST_F(OuterJoinTest, EachStyleRewritesEachJoin) {
  struct Case {
    BaseOuterJoinTypes style;
    const char* text;
    const char* expanded;
  };
  const char* left = "SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.y}";
  const char* right = "SELECT * FROM {oj a RIGHT OUTER JOIN b ON a.x = b.y}";
  const char* full = "SELECT * FROM {oj a FULL OUTER JOIN b ON a.x = b.y}";
  const Case cases[] = {
      {OuterJoinPlusMarkers, left, "SELECT * FROM  a , b  WHERE a.x = b.y (+) "},
      {OuterJoinPlusMarkers, right, "SELECT * FROM  a , b  WHERE a.x (+) = b.y "},
      {OuterJoinPlusMarkers, full, "SELECT * FROM  a , b  WHERE a.x (+) = b.y "},
      {OuterJoinStarEquals, left, "SELECT * FROM  a , b  WHERE a.x *= b.y "},
      {OuterJoinStarEquals, right, "SELECT * FROM  a , b  WHERE a.x =* b.y "},
      {OuterJoinStarEquals, full, "SELECT * FROM  a , b  WHERE a.x *= b.y "},
      {OuterJoinOuterList, left, "SELECT * FROM  a , OUTER ( b ) WHERE a.x = b.y "},
      {OuterJoinOuterList, right, "SELECT * FROM   b , OUTER (a ) WHERE a.x = b.y "},
      {OuterJoinFirstPlusMarker, left, "SELECT * FROM  a , b  WHERE a.x = b.y (+) "},
      // Every condition of a LEFT join, except constants; parentheses stay behind the mark.
      {OuterJoinPlusMarkers,
       "SELECT * FROM {oj a LEFT OUTER JOIN b ON (a.x = b.y) AND b.z = 'k' OR b.n = 5 AND "
       "a.q = \"b\".\"q\"}",
       "SELECT * FROM  a , b  WHERE (a.x = b.y (+)) AND b.z = 'k' OR b.n = 5 AND "
       "a.q = \"b\".\"q\" (+) "},
      {OuterJoinFirstPlusMarker,
       "SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.y AND a.z = b.w}",
       "SELECT * FROM  a , b  WHERE a.x = b.y (+) AND a.z = b.w "},
      {OuterJoinPlusMarkers,
       "SELECT * FROM {oj a RIGHT OUTER JOIN b ON a.x >= b.y AND (a.z) <> b.w}",
       "SELECT * FROM  a , b  WHERE a.x (+) >= b.y AND (a.z (+)) <> b.w "},
  };
  // Needed for the FULL rows; without this flag such a join is refused, as a later test shows.
  conn.m_flags1 = BaseConnFlags1::FullOuterJoin;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << ": " << c.text);
    style = c.style;
    Expanded e = expand(c.text);
    ASSERT_EQ(e.status, NxSuccess) << message();
    EXPECT_EQ(e.text, c.expanded);
  }
}

// The ON condition leaves the clause and goes into the WHERE clause of its own query. An existing
// condition is put in parentheses behind AND, so that an OR in it cannot loosen the join. Without
// a WHERE, one is inserted before ORDER BY, FOR UPDATE or UNION. Keywords inside a nested query do
// not count, as the ORDER BY in the IN list shows.
TEST_F(OuterJoinTest, TheConditionJoinsTheStatementsWhereClause) {
  struct Case {
    const char* text;
    const char* expanded;
  };
  const Case cases[] = {
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.y} ORDER BY 1",
       "SELECT * FROM  a , b   WHERE a.x = b.y (+) ORDER BY 1"},
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.y} WHERE a.z = 1 GROUP BY a.z",
       "SELECT * FROM  a , b  WHERE a.x = b.y (+) AND ( a.z = 1 )GROUP BY a.z"},
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.y} WHERE a.z IN (SELECT c FROM d "
       "ORDER BY 1) HAVING 1 = 1",
       "SELECT * FROM  a , b  WHERE a.x = b.y (+) AND ( a.z IN (SELECT c FROM d ORDER BY 1) )"
       "HAVING 1 = 1"},
      {"SELECT * FROM t WHERE k IN (SELECT a.k FROM {oj a LEFT OUTER JOIN b ON a.x = b.y})",
       "SELECT * FROM t WHERE k IN (SELECT a.k FROM  a , b  WHERE a.x = b.y (+) )"},
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.y} FOR UPDATE OF a.x",
       "SELECT * FROM  a , b   WHERE a.x = b.y (+) FOR UPDATE OF a.x"},
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.y} UNION SELECT * FROM c",
       "SELECT * FROM  a , b   WHERE a.x = b.y (+) UNION SELECT * FROM c"},
      {"SELECT * FROM --(*vendor(Microsoft),product(ODBC) oj a LEFT OUTER JOIN b ON a.x = b.y*)-- "
       "ORDER BY 1",
       "SELECT * FROM  a , b   WHERE a.x = b.y (+) ORDER BY 1"},
      // Two clauses: each condition goes into the WHERE clause in turn.
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.y}, {oj c LEFT OUTER JOIN d ON c.z = d.w} "
       "WHERE a.k = c.k",
       "SELECT * FROM  a , b ,  c , d  WHERE c.z = d.w (+) AND ( a.x = b.y (+) AND ( a.k = c.k))"},
      // Clauses in the condition and in the rest of the statement are expanded in their turn.
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.d = {d '2001-12-31'}} WHERE a.e > {d "
       "'2001-01-01'}",
       "SELECT * FROM  a , b  WHERE a.d =  DATE (+) AND ( a.e >  DATE)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Expanded e = expand(c.text);
    ASSERT_EQ(e.status, NxSuccess) << message();
    EXPECT_EQ(e.text, c.expanded);
  }
  // Keywords of the driver's own list end the WHERE clause too.
  conn.m_clauseKeywords = "CONNECT BY\0START WITH\0";
  // The keyword list set above is a run of zero-terminated strings; the literal's own terminator
  // adds the empty one at its end. CONNECT BY is thus recognised, and the new WHERE goes in front
  // of it.
  Expanded e =
      expand("SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.y} CONNECT BY PRIOR a.x = a.p");
  ASSERT_EQ(e.status, NxSuccess);
  EXPECT_EQ(e.text, "SELECT * FROM  a , b   WHERE a.x = b.y (+) CONNECT BY PRIOR a.x = a.p");
}

// The inner join is written first, with its condition b.z = c.w, and the outer condition then
// joins it in parentheses behind AND.
TEST_F(OuterJoinTest, NestedJoinsAreRewrittenUnlessOnlyTheFirstIsAsked) {
  const char* text =
      "SELECT * FROM {oj a LEFT OUTER JOIN b LEFT OUTER JOIN c ON b.z = c.w ON a.x = b.y}";
  Expanded e = expand(text);
  ASSERT_EQ(e.status, NxSuccess) << message();
  EXPECT_EQ(e.text, "SELECT * FROM  a , b , c  WHERE b.z = c.w (+)  AND ( a.x = b.y (+) )");

  // With this bit set only the outermost join is rewritten, and the inner one stays in the text as
  // it was.
  conn.m_workArounds = 0x40000;
  e = expand(text);
  ASSERT_EQ(e.status, NxSuccess);
  EXPECT_EQ(e.text, "SELECT * FROM  a , b LEFT OUTER JOIN c ON b.z = c.w  WHERE a.x = b.y (+) ");
}

// A FULL join needs the connection flag, and the outer list refuses it even then, both with 6022.
// Text in which no outer join is found at the top level gives 6046, also when the join is wrapped
// in parentheses; a join without its ON gives 6047, and an empty condition 6005.
TEST_F(OuterJoinTest, JoinsTheDriverCannotWriteAreErrors) {
  struct Case {
    BaseOuterJoinTypes style;
    std::uint32_t flags1;
    const char* text;
    std::uint16_t message;
  };
  const Case cases[] = {
      {OuterJoinPlusMarkers, 0, "{oj a FULL OUTER JOIN b ON a.x = b.y}", 6022},
      {OuterJoinOuterList, BaseConnFlags1::FullOuterJoin, "{oj a FULL OUTER JOIN b ON a.x = b.y}",
       6022},
      {OuterJoinPlusMarkers, 0, "{oj a, b}", 6046},
      {OuterJoinPlusMarkers, 0, "{oj a INNER JOIN b ON a.x = b.y}", 6046},
      {OuterJoinPlusMarkers, 0, "{oj (a LEFT OUTER JOIN b ON a.x = b.y)}", 6046},
      {OuterJoinPlusMarkers, 0, "{oj a LEFT OUTER JOIN b}", 6047},
      {OuterJoinPlusMarkers, 0, "{oj a LEFT OUTER JOIN b LEFT OUTER JOIN c ON x}", 6047},
      {OuterJoinPlusMarkers, 0, "{oj a LEFT OUTER JOIN b ON }", 6005},
      {OuterJoinPlusMarkers, 0, "{oj}", 6046},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    style = c.style;
    // Set in each row, since the flag of the second row would otherwise carry over to those after
    // it.
    conn.m_flags1 = c.flags1;
    Expanded e = expand(c.text);
    EXPECT_EQ(e.status, NxFailure);
    EXPECT_EQ(message(), c.message);
  }
}

// SQLNativeSql on a connection whose hook writes dates as DATE literals.
class NativeSqlTest : public EscapeTest {
 protected:
  void SetUp() override {
    EscapeTest::SetUp();
    conn.hook = [](NxReplaceString* w, std::size_t n, EscapeType type, EscapeFunctionType) {
      // Other kinds are refused without a record, which leaves it to the expansion to report them.
      if (type != EscapeDate && type != EscapeReturnCall) return NxFailure;
      if (w->concat(type == EscapeDate ? "DATE '" : "? = CALL ", type == EscapeDate ? 6 : 9) !=
          NxSuccess) {
        return NxFailure;
      }
      // Copies the argument to the output and consumes it in one step. A date arrives without its
      // quotes, so they are written around it: the opening one with DATE, the closing one below.
      w->passThrough(static_cast<std::uint32_t>(n));
      return type == EscapeDate ? w->concat("'", 1) : NxSuccess;
    };
  }
  // SQLNativeSql leaves its records in the connection's own list, not in the fixture's current
  // one.
  std::string stateOfConnection() { return stateOf(conn.m_errorList, 1); }
};

// The buffer size includes the terminator: 33 bytes hold the 32 of the text, while 32 bytes get 31
// and the warning 01004. Having no buffer at all is a plain success, which lets an application ask
// for the length first.
TEST_F(NativeSqlTest, ReturnsTheExpandedTextWithODBCsLengthRules) {
  const char* text = "SELECT {d '2001-12-31'} FROM t";
  const std::string native = "SELECT  DATE '2001-12-31' FROM t";  // 32 bytes
  struct Case {
    SQLINTEGER room;  // -1: no buffer
    SQLRETURN rc;
    std::string written;
  };
  const Case cases[] = {
      {64, SQL_SUCCESS, native},
      {33, SQL_SUCCESS, native},                          // exact fit with the terminator
      {32, SQL_SUCCESS_WITH_INFO, native.substr(0, 31)},  // one short
      {1, SQL_SUCCESS_WITH_INFO, ""},
      {-1, SQL_SUCCESS, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    Guarded out(64);
    SQLINTEGER length = -7;
    SQLCHAR* buffer = c.room >= 0 ? out.data() : nullptr;
    EXPECT_EQ(conn.SQLNativeSql(reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)), SQL_NTS,
                                buffer, c.room >= 0 ? c.room : 0, &length),
              c.rc);
    // The full length is reported in each case, also when the text was cut or not written.
    EXPECT_EQ(length, 32);
    if (c.room >= 0) {
      EXPECT_EQ(std::string(out.text()), c.written);
      // With room for 64 the whole buffer is allowed, so there is nothing behind it to check
      // except the guards.
      if (c.room < 64) {
        EXPECT_TRUE(out.untouched(static_cast<std::size_t>(c.room)));
      }
    }
    EXPECT_TRUE(out.guardsIntact());
    if (c.rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ(stateOfConnection(), "01004");
    }
  }
  // A counted text: only its bytes are read; a {?= call} clause keeps its return marker.
  SQLCHAR result[64];
  SQLINTEGER length = 0;
  const char* call = "{?= call p(?)}tail";
  // The 14 bytes end at the closing brace, so "tail" must not appear. The hook accepts no ordinary
  // call, so success also shows that it was given the return call although the connection flag is
  // not set.
  EXPECT_EQ(conn.SQLNativeSql(reinterpret_cast<SQLCHAR*>(const_cast<char*>(call)), 14, result,
                              sizeof result, &length),
            SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(result), " ? = CALL p(?)");
  EXPECT_EQ(length, 14);
}

TEST_F(NativeSqlTest, BadArgumentsAndBadClausesAreErrors) {
  SQLCHAR out[32];
  SQLINTEGER length = 0;
  auto call = [&](const char* text, SQLINTEGER inLength, SQLINTEGER outMax) {
    return conn.SQLNativeSql(reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)), inLength, out,
                             outMax, &length);
  };
  EXPECT_EQ(call("{fn UCASE(x)", SQL_NTS, sizeof out), SQL_ERROR);
  EXPECT_EQ(stateOfConnection(), "42000");
  SQLCHAR odbc2State[6] = {};
  SQLINTEGER native = 0;
  // Reads the record of the failed clause with the older states asked for, so this must come
  // before the next call.
  ASSERT_EQ(conn.m_errorList.SQLError(true, odbc2State, &native, nullptr, 0, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(odbc2State), "37000");  // what an ODBC 2 application reads
  EXPECT_EQ(call("{t '12:00:00'}", SQL_NTS, sizeof out), SQL_ERROR);  // the hook refuses times
  EXPECT_EQ(stateOfConnection(), "42000");
  // A negative length is an error unless it is SQL_NTS.
  EXPECT_EQ(call("SELECT 1", -5, sizeof out), SQL_ERROR);
  EXPECT_EQ(stateOfConnection(), "HY090");
  EXPECT_EQ(call("SELECT 1", SQL_NTS, -1), SQL_ERROR);
  EXPECT_EQ(stateOfConnection(), "HY090");
  EXPECT_EQ(conn.SQLNativeSql(nullptr, SQL_NTS, out, sizeof out, &length), SQL_ERROR);
  EXPECT_EQ(stateOfConnection(), "HY009");
  // Unlike a null pointer, an empty text is valid: it gives length 0 and a buffer holding just the
  // terminator.
  EXPECT_EQ(call("", SQL_NTS, sizeof out), SQL_SUCCESS);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(out[0], '\0');
}

}  // namespace
