// Interval literals and conversion between interval kinds.
#include "convert/baseinterval.h"

#include <charconv>
#include <cstring>

#include "diagnostics/baseerr.h"
#include "text/but.h"
#include "codepage/nxdbcs.h"

namespace {

// Field bits of the codes 1 to 13.
constexpr std::uint32_t kFields[14] = {0, 32, 16, 8, 4, 2, 1, 48, 12, 14, 15, 6, 7, 3};

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Posts the state and gives the failure value, so that callers can leave in one statement.
NxStatus fail(std::uint16_t index) {
  addOdbcError(index);
  return NxFailure;
}

// The highest field bit of a set.
std::uint32_t leadingField(std::uint32_t fields) {
  // Walks down from YEAR, the highest bit. The set must not be empty, or the loop would never end;
  // codes 1 to 13 all have at least one field.
  std::uint32_t bit = BaseFieldYear;
  while ((fields & bit) == 0) bit >>= 1;
  return bit;
}

const char* fieldName(std::uint32_t bit) {
  switch (bit) {
    case BaseFieldYear:
      return "YEAR";
    case BaseFieldMonth:
      return "MONTH";
    case BaseFieldDay:
      return "DAY";
    case BaseFieldHour:
      return "HOUR";
    case BaseFieldMinute:
      return "MINUTE";
    default:
      return "SECOND";
  }
}

// Reads the fields of one literal; returns 0 or the state index of the flaw.
class LiteralReader {
 public:
  // The reader keeps its position and whether the leading field is still to come. Its methods must
  // be called in the order of the fields, highest first, and not again after a flaw.
  LiteralReader(const char* p, const char* end) : m_p(p), m_end(end) {}

  // One field: its separator (none for the leading field or when 0), the number and the
  // limit that binds every field but the leading one.
  std::uint16_t field(char separator, std::uint32_t limit, SQLUINTEGER* out) {
    // The leading field has no separator in front, even when the caller names one, so one call
    // serves MINUTE alone and HOUR TO MINUTE. A separator of 0 is for the hour after a day:
    // number() skips the blank itself.
    if (!m_leading && separator != 0) {
      m_p = strSkipSpace(m_p, m_end);
      if (m_p == m_end || *m_p != separator) return 41;
      ++m_p;
    }
    std::uint16_t flaw = number(out);
    if (flaw != 0) return flaw;
    // A trailing field has a natural limit, such as 23 hours, but the leading one may be any
    // 32-bit value: '90' is good as MINUTE alone and index 40 as the minute of HOUR TO MINUTE.
    if (!m_leading && *out > limit) return 40;
    m_leading = false;
    return 0;
  }

  // The seconds: as the leading field a "." may stand for zero seconds. Then the fraction.
  std::uint16_t seconds(SQLUINTEGER* second, SQLUINTEGER* fraction) {
    const char* q = strSkipSpace(m_p, m_end);
    // Only a leading second may be left out, as in '.5'. After a minute the colon and the digits
    // are required, which field() sees to.
    if (m_leading && q < m_end && *q == '.') {
      *second = 0;
      m_p = q;
      m_leading = false;
    } else {
      std::uint16_t flaw = field(':', 59, second);
      if (flaw != 0) return flaw;
    }
    if (m_p < m_end && *m_p == '.') {
      ++m_p;
      std::uint32_t value = 0;
      int digits = 0;
      for (; m_p < m_end && isDigit(*m_p); ++m_p, ++digits) {
        // A tenth digit is refused rather than dropped. Nine digits are at most 999999999, so
        // `value` cannot overflow.
        if (digits == 9) return 41;
        value = value * 10 + static_cast<std::uint32_t>(*m_p - '0');
      }
      // Scales to nanoseconds: ".25" gives 25 after two digits and 250000000 after seven more
      // steps.
      for (; digits < 9; ++digits) value *= 10;
      *fraction = value;
    }
    return 0;
  }

  std::uint16_t closingQuote() {
    m_p = strSkipSpace(m_p, m_end);
    // Digits or signs left over before the quote end up here as index 41. What follows the quote
    // is not read.
    return m_p < m_end && *m_p == '\'' ? 0 : 41;
  }

 private:
  std::uint16_t number(SQLUINTEGER* out) {
    const char* q = strSkipSpace(m_p, m_end);
    // Testing for a digit first leaves overflow as the only reason for a null result below, which
    // is how 41 and 40 are told apart.
    if (q == m_end || !isDigit(*q)) return 41;
    std::uint32_t value = 0;
    const char* after = getNumFromString(q, m_end, &value);
    if (after == nullptr) return 40;  // digits beyond 32 bits
    *out = value;
    m_p = after;
    return 0;
  }

  const char* m_p;
  const char* m_end;
  bool m_leading = true;
};

// Appends to a bounded local buffer.
class TextBuilder {
 public:
  void put(const char* text) {
    for (; *text != '\0'; ++text) put(*text);
  }
  void put(char ch) {
    // Characters beyond the buffer are dropped, so the length never exceeds its size. The text has
    // no terminator.
    if (m_length < sizeof m_text) m_text[m_length++] = ch;
  }
  void number(std::int64_t value) {
    // A 64-bit value takes at most 20 characters with its sign. std::to_chars writes no
    // terminator, so the loop runs to the returned end.
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (char* p = digits; p < end; ++p) put(*p);
  }
  void twoDigits(std::uint32_t value) {
    // The value must be below 100, which the range checks on trailing fields ensure.
    put(static_cast<char>('0' + value / 10));
    put(static_cast<char>('0' + value % 10));
  }
  const char* text() const { return m_text; }
  std::size_t length() const { return m_length; }

 private:
  char m_text[BaseIntervalTextSize];
  std::size_t m_length = 0;
};

std::int32_t digitCount(std::uint32_t value) {
  // Starts at 1 because zero is still written as one digit.
  std::int32_t n = 1;
  for (; value >= 10; value /= 10) ++n;
  return n;
}

}  // namespace

bool getMeaningfulIntervalFields(std::uint32_t code, int* intervalClass, std::uint32_t* fields) {
  // Code 0 has an entry in the table but no fields, so it is refused along with codes past 13.
  // Callers can rely on a set that is not empty. On false the outputs are left alone.
  if (code < 1 || code > 13) return false;
  *fields = kFields[code];
  *intervalClass = (kFields[code] & (BaseFieldYear | BaseFieldMonth)) != 0 ? BaseIntervalYearMonth
                                                                           : BaseIntervalDayTime;
  return true;
}

const char* getNumFromString(const char* text, const char* end, std::uint32_t* value) {
  const char* p = strSkipSpace(text, end);
  if (p == end || !isDigit(*p)) return nullptr;
  std::uint64_t v = 0;
  for (; p < end && isDigit(*p); ++p) {
    v = v * 10 + static_cast<std::uint64_t>(*p - '0');
    // Tested after each digit, so the 64-bit sum stays far from its own limit however long the
    // digits run. 4294967295 passes and 4294967296 gives null, with `value` not written.
    if (v > 4294967295ull) return nullptr;
  }
  *value = static_cast<std::uint32_t>(v);
  return p;
}

// Finds the opening quote, takes one optional sign, then lets the reader work through the fields
// the code names. The first flaw stops the later steps, and the result is built in a local
// structure, so the caller's stays as it was on failure.
NxStatus BaseConvertStringToInterval(std::uint32_t code, const char* text, std::uint32_t length,
                                     SQL_INTERVAL_STRUCT* interval) {
  int intervalClass = 0;
  std::uint32_t fields = 0;
  if (!getMeaningfulIntervalFields(code, &intervalClass, &fields)) return fail(17);
  const char* end = text + length;
  const char* p = text;
  while (p < end && *p != '\'') p += strCharLength(p, end);
  // The search moves by whole characters, so a quote byte inside a multi-byte character does not
  // count as the opening quote. Text without a quote is no literal.
  if (p == end) return fail(41);
  p = strSkipSpace(p + 1, end);
  bool negative = false;
  // The sign belongs to the whole interval: the fields hold magnitudes, and a second sign finds no
  // digit in number() and fails.
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';

  SQL_INTERVAL_STRUCT v{};
  LiteralReader reader(p, end);
  std::uint16_t flaw = 0;
  if (intervalClass == BaseIntervalYearMonth) {
    SQL_YEAR_MONTH_STRUCT& ym = v.intval.year_month;
    if ((fields & BaseFieldYear) != 0) flaw = reader.field(0, 0, &ym.year);
    if (flaw == 0 && (fields & BaseFieldMonth) != 0) flaw = reader.field('-', 11, &ym.month);
  } else {
    SQL_DAY_SECOND_STRUCT& ds = v.intval.day_second;
    if ((fields & BaseFieldDay) != 0) flaw = reader.field(0, 0, &ds.day);
    if (flaw == 0 && (fields & BaseFieldHour) != 0) flaw = reader.field(0, 23, &ds.hour);
    if (flaw == 0 && (fields & BaseFieldMinute) != 0) flaw = reader.field(':', 59, &ds.minute);
    if (flaw == 0 && (fields & BaseFieldSecond) != 0) {
      flaw = reader.seconds(&ds.second, &ds.fraction);
    }
  }
  if (flaw == 0) flaw = reader.closingQuote();
  if (flaw != 0) return fail(flaw);
  v.interval_type = static_cast<SQLINTERVAL>(code);
  v.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
  *interval = v;
  return NxSuccess;
}

// Checks all values against the column before composing anything, so a value that would lose
// digits fails instead of being rounded. The literal is built in a local buffer and copied only
// when it fits with its terminator.
NxStatus BaseConvertIntervalToString(std::uint32_t code, const SQL_INTERVAL_STRUCT* interval,
                                     char* text, std::size_t capacity, std::int32_t columnSize,
                                     std::int32_t fractionPrecision, std::uint32_t* length) {
  int intervalClass = 0;
  std::uint32_t fields = 0;
  if (!getMeaningfulIntervalFields(code, &intervalClass, &fields)) return fail(17);
  if (fractionPrecision < 0) return fail(40);
  const std::int32_t fractionDigits = fractionPrecision > 9 ? 9 : fractionPrecision;
  const std::uint32_t leading = leadingField(fields);
  const bool endsInSecond = (fields & BaseFieldSecond) != 0;
  const int trailing = __builtin_popcount(fields) - 1;
  // What the column size leaves for the leading field: each trailing field takes a separator and
  // two digits, and a fraction its point and digits. DAY TO SECOND with size 18 and six fraction
  // digits leaves 18 - 9 - 7 = 2. A size too small gives zero or less and fails the digit check
  // below.
  const std::int64_t leadingPrecision =
      static_cast<std::int64_t>(columnSize) - 3 * trailing -
      (endsInSecond && fractionDigits > 0 ? fractionDigits + 1 : 0);

  // The fields, leading first, with the limits of the trailing ones.
  std::uint32_t values[6] = {};
  std::uint32_t fraction = 0;
  if (intervalClass == BaseIntervalYearMonth) {
    values[0] = interval->intval.year_month.year;
    values[1] = interval->intval.year_month.month;
    if ((fields & BaseFieldYear) != 0 && (fields & BaseFieldMonth) != 0 && values[1] > 11) {
      return fail(40);
    }
  } else {
    const SQL_DAY_SECOND_STRUCT& ds = interval->intval.day_second;
    values[2] = ds.day;
    values[3] = ds.hour;
    values[4] = ds.minute;
    values[5] = ds.second;
    fraction = ds.fraction;
    // The leading field is exempt because it carries whatever the higher units would have held;
    // its bound is the precision. Fields outside the code are ignored.
    auto trailingOver = [&](std::uint32_t bit, std::uint32_t value, std::uint32_t limit) {
      return (fields & bit) != 0 && leading != bit && value > limit;
    };
    if (trailingOver(BaseFieldHour, values[3], 23) ||
        trailingOver(BaseFieldMinute, values[4], 59) ||
        trailingOver(BaseFieldSecond, values[5], 59)) {
      return fail(40);
    }
    if (endsInSecond) {
      std::uint32_t dropped = 1;
      // `dropped` is 10 to the number of digits not shown. With six digits it is 1000, so
      // 250000000 passes and 250000001 is index 40. With no digits it is 1000000000, so only a
      // zero fraction passes.
      for (std::int32_t i = fractionDigits; i < 9; ++i) dropped *= 10;
      if (fraction > 999999999 || fraction % dropped != 0) return fail(40);
    }
  }
  // Index of a field bit in `values`: YEAR 0 ... SECOND 5.
  auto slot = [](std::uint32_t bit) { return 5 - __builtin_ctz(bit); };
  if (digitCount(values[slot(leading)]) > leadingPrecision) return fail(40);

  TextBuilder out;
  out.put("INTERVAL '");
  if (interval->interval_sign == SQL_TRUE) out.put('-');
  out.number(values[slot(leading)]);
  std::uint32_t last = leading;
  // Goes down through the lower bits, skipping those not in the set, and leaves in `last` the
  // field to be named after TO. For DAY TO SECOND this gives a form such as "5 12:30:15".
  for (std::uint32_t bit = leading >> 1; bit != 0; bit >>= 1) {
    if ((fields & bit) == 0) continue;
    out.put(bit == BaseFieldMonth ? '-' : bit == BaseFieldHour ? ' ' : ':');
    out.twoDigits(values[slot(bit)]);
    last = bit;
  }
  if (endsInSecond && fractionDigits > 0) {
    char digits[9];
    std::uint32_t f = fraction;
    // All nine digits are made first, so that leading zeros of the fraction survive; the digits
    // not shown are known to be zeros.
    for (int i = 8; i >= 0; --i, f /= 10) digits[i] = static_cast<char>('0' + f % 10);
    out.put('.');
    for (std::int32_t i = 0; i < fractionDigits; ++i) out.put(digits[i]);
  }
  out.put("' ");
  out.put(fieldName(leading));
  out.put('(');
  out.number(leadingPrecision);
  // The qualifier has three shapes: "SECOND(2,6)" with both precisions together, "DAY(2)" for
  // another single field, and "DAY(2) TO SECOND(6)" or "DAY(2) TO MINUTE" for a range.
  if (leading == BaseFieldSecond) {
    out.put(',');
    out.number(fractionDigits);
  } else if (last != leading) {
    out.put(") TO ");
    out.put(fieldName(last));
    if (last == BaseFieldSecond) {
      out.put('(');
      out.number(fractionDigits);
    }
  }
  // A range that does not end in SECOND closed its parenthesis before TO, so it gets none here.
  if (leading == BaseFieldSecond || last == BaseFieldSecond || last == leading) out.put(')');

  if (text == nullptr || out.length() + 1 > capacity) return fail(34);
  std::memcpy(text, out.text(), out.length());
  text[out.length()] = '\0';
  if (length != nullptr) *length = static_cast<std::uint32_t>(out.length());
  return NxSuccess;
}

// Reduces the source to one total, months or seconds, and deals it out to the target's fields from
// the largest down. What no field can take is cut towards zero with a warning. Codes that are
// unknown or of different classes fail without a diagnostic, so the caller must report those.
NxStatus BaseConvertInterval(std::uint32_t sourceCode, const SQL_INTERVAL_STRUCT* source,
                             std::uint32_t targetCode, SQL_INTERVAL_STRUCT* target) {
  int sourceClass = 0;
  int targetClass = 0;
  std::uint32_t sourceFields = 0;
  std::uint32_t targetFields = 0;
  if (!getMeaningfulIntervalFields(sourceCode, &sourceClass, &sourceFields) ||
      !getMeaningfulIntervalFields(targetCode, &targetClass, &targetFields) ||
      sourceClass != targetClass) {
    return NxFailure;
  }
  // Reading from a copy and storing only at the end lets source and target be the same structure.
  const SQL_INTERVAL_STRUCT from = *source;
  SQL_INTERVAL_STRUCT to{};
  to.interval_type = static_cast<SQLINTERVAL>(targetCode);
  to.interval_sign = from.interval_sign;
  bool remainder = false;
  if (sourceClass == BaseIntervalYearMonth) {
    const SQL_YEAR_MONTH_STRUCT& ym = from.intval.year_month;
    // The multiplication is done in 64 bits, as a 32-bit year times 12 may not fit in 32. Fields
    // outside the source code are left out, whatever they hold.
    std::uint64_t total = ((sourceFields & BaseFieldYear) != 0 ? ym.year * 12ull : 0) +
                          ((sourceFields & BaseFieldMonth) != 0 ? ym.month : 0);
    if ((targetFields & BaseFieldYear) != 0) {
      to.intval.year_month.year = static_cast<SQLUINTEGER>(total / 12);
      // Only the months left over go on: 14 months become 1 year and 2 months, or for YEAR alone 1
      // year and a remainder of 2.
      total %= 12;
    }
    if ((targetFields & BaseFieldMonth) != 0) {
      if (total > 4294967295ull) return fail(40);
      to.intval.year_month.month = static_cast<SQLUINTEGER>(total);
      total = 0;
    }
    remainder = total != 0;
  } else {
    const SQL_DAY_SECOND_STRUCT& ds = from.intval.day_second;
    std::uint64_t total = ((sourceFields & BaseFieldDay) != 0 ? ds.day * 86400ull : 0) +
                          ((sourceFields & BaseFieldHour) != 0 ? ds.hour * 3600ull : 0) +
                          ((sourceFields & BaseFieldMinute) != 0 ? ds.minute * 60ull : 0) +
                          ((sourceFields & BaseFieldSecond) != 0 ? ds.second : 0);
    SQL_DAY_SECOND_STRUCT& out = to.intval.day_second;
    SQLUINTEGER* slots[4] = {&out.day, &out.hour, &out.minute, &out.second};
    constexpr std::uint64_t kUnits[4] = {86400, 3600, 60, 1};
    constexpr std::uint32_t kBits[4] = {BaseFieldDay, BaseFieldHour, BaseFieldMinute,
                                        BaseFieldSecond};
    for (int i = 0; i < 4; ++i) {
      if ((targetFields & kBits[i]) == 0) continue;
      std::uint64_t whole = total / kUnits[i];
      // A large leading value can outgrow a smaller unit: 50000 days are 4320000000 seconds, more
      // than a 32-bit field holds, so that is index 40.
      if (whole > 4294967295ull) return fail(40);
      *slots[i] = static_cast<SQLUINTEGER>(whole);
      // The rest passes to the next smaller field. 1 day 02:30 is 95400 seconds; as HOUR it gives
      // 26 and leaves 1800, which becomes the warning.
      total %= kUnits[i];
    }
    const bool sourceSeconds = (sourceFields & BaseFieldSecond) != 0;
    if ((targetFields & BaseFieldSecond) != 0) {
      // The fraction is no part of the total, so it is carried over separately, and counts as lost
      // when the target has no seconds.
      out.fraction = sourceSeconds ? ds.fraction : 0;
    } else if (sourceSeconds && ds.fraction != 0) {
      remainder = true;
    }
    remainder = remainder || total != 0;
  }
  *target = to;
  // Truncation is still a success: the target has been written by now.
  if (remainder) addOdbcWarning(14);
  return NxSuccess;
}
