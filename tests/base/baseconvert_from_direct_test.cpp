// The direct conversions of application values: for every case the direct path either declines,
// writing nothing, or gives exactly the bytes and length of the general path, which then posts
// nothing. The table also says which cases the direct path must take, so that it cannot quietly
// fall back for the values parameter arrays are made of, nor take a value that the general path
// rounds, cuts or refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "convert/baseconvert_from.h"
#include "convert_fixture.h"

namespace {

// The length that stands for "the value's own size".
constexpr SQLLEN kSize = -12345;

template <typename T>
std::string bytes(const T& v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

struct Outcome {
  bool direct = false;
  NxStatus status = NxFailure;
  std::string buffer;
  SQLLEN length = -99;
  std::vector<std::string> states;
};

class DirectCTest : public ConvertTest {
 protected:
  // The value through the direct path, and (when it declines: into a fresh target) through
  // the general one; `general` receives the general path's result either way.
  Outcome direct(SQLSMALLINT cType, const std::string& value, SQLLEN length,
                 const BaseColumnInfo& param, InternalType type, SQLLEN size, Outcome* general) {
    Outcome d;
    Guarded buffer(static_cast<std::size_t>(size));
    BaseInternalTarget target;
    target.type = type;
    target.buffer = buffer.data();
    target.size = size;
    target.length = &d.length;
    d.direct = BaseConvertCToInternalDirect(param, cType, value.data(), length, target);
    d.status = d.direct ? NxSuccess : NxFailure;
    EXPECT_TRUE(buffer.guardsIntact());
    d.buffer.assign(buffer.text(), static_cast<std::size_t>(size));
    d.states = takeStates();

    Guarded other(static_cast<std::size_t>(size));
    target.buffer = other.data();
    target.length = &general->length;
    general->status =
        BaseConvertCToInternal(param, cType, settings, value.data(), length, target, true);
    EXPECT_TRUE(other.guardsIntact());
    general->buffer.assign(other.text(), static_cast<std::size_t>(size));
    general->states = takeStates();
    return d;
  }

  // Checks the direct path against the general one for one value; true when it took it.
  bool agrees(SQLSMALLINT cType, const std::string& value, SQLLEN length,
              const BaseColumnInfo& param, InternalType type, SQLLEN size,
              const std::string& label) {
    Outcome general;
    const Outcome d = direct(cType, value, length, param, type, size, &general);
    EXPECT_TRUE(d.states.empty()) << label;
    if (!d.direct) {
      EXPECT_TRUE(holdsOnly(d.buffer, "")) << label << ": declined yet wrote";
      EXPECT_EQ(d.length, -99) << label;
      return false;
    }
    EXPECT_EQ(general.status, NxSuccess) << label;
    EXPECT_TRUE(general.states.empty()) << label;
    EXPECT_EQ(d.buffer, general.buffer) << label;
    EXPECT_EQ(d.length, general.length) << label;
    return true;
  }
};

TEST_F(DirectCTest, TakesPlainCopiesAndLeavesTheRestToTheGeneralPath) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* label;
    SQLSMALLINT cType;
    std::string value;
    SQLLEN length;  // kSize: the value's size
    BaseColumnInfo param;
    InternalType target;
    SQLLEN size;
    bool taken;
  };
  const DATE_STRUCT day{2024, 2, 29};
  const DATE_STRUCT noDay{2023, 2, 29};
  const DATE_STRUCT month13{2023, 13, 1};
  const TIMESTAMP_STRUCT stamp{2024, 2, 29, 13, 45, 59, 0};
  const TIMESTAMP_STRUCT fraction{2024, 2, 29, 13, 45, 7, 500000000};
  const TIMESTAMP_STRUCT hour24{2024, 2, 29, 24, 0, 0, 0};
  const TIMESTAMP_STRUCT second60{2024, 2, 29, 23, 59, 60, 0};
  const TIMESTAMP_STRUCT noDayStamp{2023, 2, 29, 0, 0, 0, 0};
  const BaseColumnInfo amount = column(SQL_DECIMAL, 10, 2);
  const Case cases[] = {
      {"text within the column", SQL_C_CHAR, "name 7", kSize, column(SQL_VARCHAR, 20), IT_TEXT, 21,
       true},
      {"text exactly the column", SQL_C_CHAR, "12345", kSize, column(SQL_CHAR, 5), IT_TEXT, 5,
       true},
      {"text one past the column", SQL_C_CHAR, "123456", kSize, column(SQL_VARCHAR, 5), IT_TEXT, 21,
       false},
      {"text one past the target", SQL_C_CHAR, "123456", kSize, column(SQL_VARCHAR, 20), IT_TEXT, 5,
       false},
      {"empty text", SQL_C_CHAR, "", 0, column(SQL_VARCHAR, 20), IT_TEXT, 4, true},
      {"terminated text", SQL_C_CHAR, std::string("abc\0", 4), SQL_NTS, column(SQL_VARCHAR, 20),
       IT_TEXT, 8, false},
      {"text into a wide target", SQL_C_CHAR, "abc", kSize, column(SQL_VARCHAR, 20), IT_WIDE, 8,
       false},
      {"text into a wide column", SQL_C_CHAR, "abc", kSize, column(SQL_WVARCHAR, 20), IT_TEXT, 8,
       false},
      {"text into a number", SQL_C_CHAR, "12", kSize, column(SQL_INTEGER, 10), IT_TEXT, 8, false},
      {"integer", SQL_C_SLONG, bytes(std::int32_t{-2147483647 - 1}), kSize, column(SQL_INTEGER, 10),
       IT_SINT32, 4, true},
      {"integer, target too small", SQL_C_SLONG, bytes(std::int32_t{5}), kSize,
       column(SQL_INTEGER, 10), IT_SINT32, 3, false},
      {"negative into unsigned", SQL_C_SLONG, bytes(std::int32_t{-1}), kSize,
       column(SQL_INTEGER, 10, 0, true), IT_SINT32, 4, false},
      {"integer into SMALLINT", SQL_C_SLONG, bytes(std::int32_t{70000}), kSize,
       column(SQL_SMALLINT, 5), IT_SINT32, 4, false},
      {"double", SQL_C_DOUBLE, bytes(0.1), kSize, column(SQL_DOUBLE, 15), IT_DOUBLE, 8, true},
      {"double NaN", SQL_C_DOUBLE, bytes(nan), kSize, column(SQL_DOUBLE, 15), IT_DOUBLE, 8, false},
      {"double infinite", SQL_C_DOUBLE, bytes(-inf), kSize, column(SQL_FLOAT, 15), IT_DOUBLE, 8,
       false},
      {"decimal of two places", SQL_C_DOUBLE, bytes(12345678.25), kSize, column(SQL_DECIMAL, 10, 2),
       IT_DOUBLE, 8, true},
      {"decimal, all precision", SQL_C_DOUBLE, bytes(-99999999.99), kSize,
       column(SQL_NUMERIC, 10, 2), IT_DOUBLE, 8, true},
      {"decimal one digit too many", SQL_C_DOUBLE, bytes(100000000.0), kSize,
       column(SQL_DECIMAL, 10, 2), IT_DOUBLE, 8, false},
      {"decimal with a third place", SQL_C_DOUBLE, bytes(0.125), kSize, column(SQL_DECIMAL, 10, 2),
       IT_DOUBLE, 8, false},
      {"decimal zero", SQL_C_DOUBLE, bytes(0.0), kSize, column(SQL_DECIMAL, 10, 2), IT_DOUBLE, 8,
       true},
      {"decimal negative zero", SQL_C_DOUBLE, bytes(-0.0), kSize, column(SQL_DECIMAL, 10, 2),
       IT_DOUBLE, 8, false},
      {"decimal beyond 15 digits", SQL_C_DOUBLE, bytes(1.5), kSize, column(SQL_DECIMAL, 16, 2),
       IT_DOUBLE, 8, false},
      {"decimal, negative scale", SQL_C_DOUBLE, bytes(100.0), kSize, column(SQL_DECIMAL, 10, -2),
       IT_DOUBLE, 8, false},
      {"decimal into digits", SQL_C_DOUBLE, bytes(1.5), kSize, column(SQL_DECIMAL, 10, 2),
       IT_DIGITS, 64, false},
      {"double into INTEGER", SQL_C_DOUBLE, bytes(1.0), kSize, column(SQL_INTEGER, 10), IT_DOUBLE,
       8, false},
      {"date", SQL_C_TYPE_DATE, bytes(day), kSize, column(SQL_TYPE_DATE, 10), IT_TIMESTAMP, 16,
       true},
      {"date that does not exist", SQL_C_TYPE_DATE, bytes(noDay), kSize, column(SQL_TYPE_DATE, 10),
       IT_TIMESTAMP, 16, false},
      {"date of month 13", SQL_C_TYPE_DATE, bytes(month13), kSize, column(SQL_TYPE_DATE, 10),
       IT_TIMESTAMP, 16, false},
      {"date, target one short", SQL_C_TYPE_DATE, bytes(day), kSize, column(SQL_TYPE_DATE, 10),
       IT_TIMESTAMP, 15, false},
      {"date into TIMESTAMP", SQL_C_TYPE_DATE, bytes(day), kSize, column(SQL_TYPE_TIMESTAMP, 19),
       IT_TIMESTAMP, 16, false},
      {"number text of the scale", SQL_C_CHAR, "1234.50", kSize, amount, IT_TEXT, 41, true},
      {"number text, one place short", SQL_C_CHAR, "12.5", kSize, amount, IT_TEXT, 41, true},
      {"number text without a point", SQL_C_CHAR, "12", kSize, amount, IT_TEXT, 41, true},
      {"number text zero", SQL_C_CHAR, "0", kSize, amount, IT_TEXT, 41, true},
      {"number text below one", SQL_C_CHAR, "0.05", kSize, amount, IT_TEXT, 41, true},
      {"negative number text", SQL_C_CHAR, "-0.05", kSize, amount, IT_TEXT, 41, true},
      {"number text, all precision", SQL_C_CHAR, "-99999999.99", kSize, amount, IT_TEXT, 41, true},
      {"number text, a whole digit too many", SQL_C_CHAR, "100000000", kSize, amount, IT_TEXT, 41,
       false},
      {"number text with a third place", SQL_C_CHAR, "1.234", kSize, amount, IT_TEXT, 41, false},
      {"number text negative zero", SQL_C_CHAR, "-0.00", kSize, amount, IT_TEXT, 41, false},
      {"number text minus zero", SQL_C_CHAR, "-0", kSize, amount, IT_TEXT, 41, false},
      {"number text with a plus", SQL_C_CHAR, "+1", kSize, amount, IT_TEXT, 41, false},
      {"number text with a blank", SQL_C_CHAR, " 1", kSize, amount, IT_TEXT, 41, false},
      {"number text, trailing blank", SQL_C_CHAR, "1 ", kSize, amount, IT_TEXT, 41, false},
      {"number text, leading zero", SQL_C_CHAR, "01", kSize, amount, IT_TEXT, 41, false},
      {"number text, point first", SQL_C_CHAR, ".5", kSize, amount, IT_TEXT, 41, false},
      {"number text, point last", SQL_C_CHAR, "5.", kSize, amount, IT_TEXT, 41, false},
      {"number text with an exponent", SQL_C_CHAR, "1e2", kSize, amount, IT_TEXT, 41, false},
      {"number text that is none", SQL_C_CHAR, "12a", kSize, amount, IT_TEXT, 41, false},
      {"number text, only a sign", SQL_C_CHAR, "-", kSize, amount, IT_TEXT, 41, false},
      {"number text empty", SQL_C_CHAR, "", 0, amount, IT_TEXT, 41, false},
      {"number text, exact fit", SQL_C_CHAR, "12.5", kSize, amount, IT_TEXT, 5, true},
      {"number text, one short", SQL_C_CHAR, "12.5", kSize, amount, IT_TEXT, 4, false},
      {"number text, every whole digit", SQL_C_CHAR, "99999999", kSize, amount, IT_TEXT, 41, true},
      {"number text, least negative", SQL_C_CHAR, "-0.01", kSize, amount, IT_TEXT, 41, true},
      {"number text, negative below one", SQL_C_CHAR, "-0.10", kSize, amount, IT_TEXT, 41, true},
      {"number text zero of the scale", SQL_C_CHAR, "0.00", kSize, amount, IT_TEXT, 41, true},
      {"number text, negative one zero place", SQL_C_CHAR, "-0.0", kSize, amount, IT_TEXT, 41,
       false},
      {"number text, whole added to fit", SQL_C_CHAR, "12", kSize, amount, IT_TEXT, 5, true},
      {"number text, whole added, one short", SQL_C_CHAR, "12", kSize, amount, IT_TEXT, 4, false},
      {"number text, only a fraction", SQL_C_CHAR, "0.5", kSize, column(SQL_DECIMAL, 2, 2), IT_TEXT,
       41, true},
      {"number text, whole with only a fraction", SQL_C_CHAR, "1.5", kSize,
       column(SQL_DECIMAL, 2, 2), IT_TEXT, 41, false},
      {"number text minus zero, scale 0", SQL_C_CHAR, "-0", kSize, column(SQL_NUMERIC, 10), IT_TEXT,
       41, false},
      {"number text, scale 0", SQL_C_CHAR, "-7", kSize, column(SQL_NUMERIC, 10), IT_TEXT, 41, true},
      {"number text, point at scale 0", SQL_C_CHAR, "7.0", kSize, column(SQL_NUMERIC, 10), IT_TEXT,
       41, false},
      {"number text of 38 digits", SQL_C_CHAR, std::string(38, '9'), kSize, column(SQL_NUMERIC, 38),
       IT_TEXT, 41, true},
      {"number text, precision 39", SQL_C_CHAR, "1", kSize, column(SQL_NUMERIC, 39), IT_TEXT, 41,
       false},
      {"number text, precision 0", SQL_C_CHAR, "1", kSize, column(SQL_NUMERIC, 0), IT_TEXT, 41,
       false},
      {"number text, wide target", SQL_C_CHAR, "1", kSize, amount, IT_WIDE, 41, false},
      {"timestamp", SQL_C_TYPE_TIMESTAMP, bytes(stamp), kSize, column(SQL_TYPE_TIMESTAMP, 19),
       IT_TIMESTAMP, 16, true},
      {"timestamp with a fraction", SQL_C_TYPE_TIMESTAMP, bytes(fraction), kSize,
       column(SQL_TYPE_TIMESTAMP, 19), IT_TIMESTAMP, 16, false},
      {"timestamp at hour 24", SQL_C_TYPE_TIMESTAMP, bytes(hour24), kSize,
       column(SQL_TYPE_TIMESTAMP, 19), IT_TIMESTAMP, 16, false},
      {"timestamp at second 60", SQL_C_TYPE_TIMESTAMP, bytes(second60), kSize,
       column(SQL_TYPE_TIMESTAMP, 19), IT_TIMESTAMP, 16, false},
      {"timestamp that does not exist", SQL_C_TYPE_TIMESTAMP, bytes(noDayStamp), kSize,
       column(SQL_TYPE_TIMESTAMP, 19), IT_TIMESTAMP, 16, false},
      {"timestamp, target one short", SQL_C_TYPE_TIMESTAMP, bytes(stamp), kSize,
       column(SQL_TYPE_TIMESTAMP, 19), IT_TIMESTAMP, 15, false},
      {"timestamp into DATE", SQL_C_TYPE_TIMESTAMP, bytes(stamp), kSize, column(SQL_TYPE_DATE, 10),
       IT_TIMESTAMP, 16, false},
      {"NULL", SQL_C_SLONG, bytes(std::int32_t{1}), SQL_NULL_DATA, column(SQL_INTEGER, 10),
       IT_SINT32, 4, false},
      {"default parameter", SQL_C_SLONG, bytes(std::int32_t{1}), SQL_DEFAULT_PARAM,
       column(SQL_INTEGER, 10), IT_SINT32, 4, false},
      {"C type not taken", SQL_C_SSHORT, bytes(std::int16_t{1}), kSize, column(SQL_INTEGER, 10),
       IT_SINT32, 4, false},
  };
  for (const Case& c : cases) {
    const SQLLEN length = c.length == kSize ? static_cast<SQLLEN>(c.value.size()) : c.length;
    EXPECT_EQ(agrees(c.cType, c.value, length, c.param, c.target, c.size, c.label), c.taken)
        << c.label;
  }
}

// Doubles of two decimal places, and near misses of them, into DECIMAL(10,2): whatever the
// direct path takes is what the general path makes of it, and every k/100 in double is taken.
// The neighbours one ulp away are no decimals of two places and are never taken.
TEST_F(DirectCTest, DecimalsOfTwoPlacesAgreeWithTheGeneralPath) {
  const BaseColumnInfo param = column(SQL_DECIMAL, 10, 2);
  for (int k = -100000; k <= 100000; k += 7) {
    const double exact = k / 100.0;
    EXPECT_TRUE(agrees(SQL_C_DOUBLE, bytes(exact), 8, param, IT_DOUBLE, 8, std::to_string(k))) << k;
    for (const double near :
         {std::nextafter(exact, 1e9), std::nextafter(exact, -1e9), exact + 0.001}) {
      EXPECT_FALSE(agrees(SQL_C_DOUBLE, bytes(near), 8, param, IT_DOUBLE, 8,
                          std::to_string(k) + " and a little"))
          << k;
    }
  }
}

// Number texts of every length up to past the longest the form has, read a word at a time:
// digits alone, a point at every position, a sign, and a byte that is no digit (those just
// below '0' and past '9', the digits with their top bit set, NUL, blank, DEL, 0xFF, an
// exponent, a plus) at every position. What is taken follows from the form alone (no more
// whole digits than precision - scale, one to `scale` fraction digits, no leading zero, no
// other byte) and agrees with the general path.
TEST_F(DirectCTest, NumberTextsOfEveryLengthAndByteAgreeWithTheGeneralPath) {
  const auto digits = [](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('1' + i % 9);
    return text;
  };
  const auto check = [&](const std::string& text, const BaseColumnInfo& param, bool taken,
                         const std::string& label) {
    EXPECT_EQ(agrees(SQL_C_CHAR, text, static_cast<SQLLEN>(text.size()), param, IT_TEXT, 96,
                     label + " \"" + text + "\""),
              taken)
        << label << " " << text;
  };
  const BaseColumnInfo whole = column(SQL_NUMERIC, 38);
  const BaseColumnInfo places = column(SQL_NUMERIC, 38, 20);
  const BaseColumnInfo fraction = column(SQL_NUMERIC, 38, 38);
  for (std::size_t n = 1; n <= 42; ++n) {
    check(digits(n), whole, n <= 38, "digits");
    check("-" + digits(n), whole, n <= 38, "negative digits");
    for (std::size_t at = 0; at < n; ++at) {
      // The point at `at`: whole digits before it, fraction digits after it.
      std::string text = digits(n);
      text[at] = '.';
      const std::size_t after = n - 1 - at;
      check(text, places, at >= 1 && at <= 18 && after >= 1 && after <= 20, "point");
      for (const char other : {'/', ':', ' ', '\0', '\xB0', '\xB9', '\x7F', '\xFF', 'e', '+'}) {
        text = digits(n);
        text[at] = other;
        check(text, whole, false, "byte " + std::to_string(static_cast<unsigned char>(other)));
      }
    }
  }
  // Below one: a negative zero is not the form whatever its length; a last digit of one is, up
  // to the longest text of the form (41 bytes).
  for (std::size_t n = 1; n <= 39; ++n) {
    check("-0." + std::string(n, '0'), fraction, false, "negative zero");
    check("-0." + std::string(n - 1, '0') + "1", fraction, n <= 38, "negative below one");
    check("0." + std::string(n - 1, '0') + "1", fraction, n <= 38, "below one");
  }
}

}  // namespace
