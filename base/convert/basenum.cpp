// BaseConvertNum: the sources read as integers, doubles or the decimal work form, the integer,
// floating, date and time targets, and the diagnostics of every conversion.
#include "convert/basenum.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "convert/basedate.h"
#include "diagnostics/baseerr.h"
#include "convert/basenum_work.h"

namespace {

// From this magnitude on, integerToTarget hands an integer bound for a float or double to the
// decimal work form; below it a plain cast does.
constexpr std::uint64_t kExactInDouble = 10000000000000000ull;  // 10^16: whole up to 16 digits

// Dates and times count as signed so that a negative double passes the sign check in
// doubleToTarget and is refused later by integerToTarget: -1.0 for a date then ends as
// BaseConvDateOverflow instead of BaseConvOutOfRange.
bool isSignedTarget(InternalType type) {
  return type == IT_SINT8 || type == IT_SINT16 || type == IT_SINT32 || type == IT_SINT64 ||
         type == IT_DATE || type == IT_TIME;
}

// The range test relies on the enumerators from IT_BIT to IT_UINT64 standing together with only
// integer forms between them. IT_TIMESTAMP is left out because it can hold a fraction of a day,
// which the integer way would drop.
bool isIntegerTarget(InternalType type) {
  return (type >= IT_BIT && type <= IT_UINT64) || type == IT_DATE || type == IT_TIME;
}

// Declared early because integerToTarget and workToTarget call each other. The pair cannot loop:
// what workToTarget passes on is either for an integer target, which integerToTarget stores or
// refuses itself, or a whole number of at most 9 digits, far below kExactInDouble.
BaseConvOutcome workToTarget(BaseConversion& c, const BaseDecimalDigitRecord& work);

// A timestamp at the time of day that `fraction` (0 <= fraction < 1) of a day gives.
void storeTimestamp(BaseConversion& c, const DATE_STRUCT& date, double fraction) {
  TIMESTAMP_STRUCT ts{};
  ts.year = date.year;
  ts.month = date.month;
  ts.day = date.day;
  // A fraction of 0.75 gives 64800 seconds, hence 18:00:00. Seconds and nanoseconds are cut, not
  // rounded, so a time just before midnight cannot spill into the next day.
  double seconds = fraction * 86400.0;
  std::uint32_t whole = seconds <= 0.0 ? 0 : static_cast<std::uint32_t>(seconds);
  // Keeps the hour at 23 should the product ever reach 86400; the nanoseconds would then come to
  // 1e9, which the second cap holds at 999999999.
  if (whole > 86399) whole = 86399;
  double nanos = (seconds - whole) * 1e9;
  std::uint32_t nano = nanos <= 0.0 ? 0 : static_cast<std::uint32_t>(nanos);
  if (nano > 999999999) nano = 999999999;
  ts.hour = static_cast<SQLUSMALLINT>(whole / 3600);
  ts.minute = static_cast<SQLUSMALLINT>(whole / 60 % 60);
  ts.second = static_cast<SQLUSMALLINT>(whole % 60);
  ts.fraction = nano;
  baseStore(c, ts);
}

BaseConvOutcome dayToDate(std::int64_t day, DATE_STRUCT* date) {
  return BaseJulianToDate(day, &date->year, &date->month, &date->day) ? BaseConvOk
                                                                      : BaseConvDateOverflow;
}

// Stores sign and magnitude as a T, or refuses a value outside T's range.
template <typename T>
BaseConvOutcome storeInRange(BaseConversion& c, bool negative, std::uint64_t magnitude) {
  const auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  // Two's complement reaches one further below zero: an int8_t takes magnitude 128 with a minus
  // but only 127 without. For an unsigned T the bound is 0, so a negative value is refused.
  const std::uint64_t maxNegative = std::numeric_limits<T>::is_signed ? maxPositive + 1 : 0;
  if (negative ? magnitude > maxNegative : magnitude > maxPositive) return BaseConvOutOfRange;
  // The subtraction is unsigned and wraps modulo 2^64, so even the magnitude 2^63 becomes the
  // smallest int64_t without signed overflow.
  baseStore(c, static_cast<T>(negative ? 0 - magnitude : magnitude));
  return BaseConvOk;
}

// An integer into any target: the ranges of the integer targets, dates from day numbers, times
// from seconds since midnight; the targets that keep digits through the work form.
BaseConvOutcome integerToTarget(BaseConversion& c, bool negative, std::uint64_t magnitude) {
  // Zero may arrive with a minus, for instance when the whole part of a small negative decimal is
  // 0. The bit, time and date cases test the sign alone and would refuse it.
  if (magnitude == 0) negative = false;
  switch (c.targetType) {
    case IT_BIT:
      if (negative || magnitude > 1) return BaseConvOutOfRange;
      return storeInRange<std::uint8_t>(c, false, magnitude);
    case IT_SINT8:
      return storeInRange<std::int8_t>(c, negative, magnitude);
    case IT_UINT8:
      return storeInRange<std::uint8_t>(c, negative, magnitude);
    case IT_SINT16:
      return storeInRange<std::int16_t>(c, negative, magnitude);
    case IT_UINT16:
      return storeInRange<std::uint16_t>(c, negative, magnitude);
    case IT_SINT32:
      return storeInRange<std::int32_t>(c, negative, magnitude);
    case IT_UINT32:
      return storeInRange<std::uint32_t>(c, negative, magnitude);
    case IT_SINT64:
      return storeInRange<std::int64_t>(c, negative, magnitude);
    case IT_UINT64:
      return storeInRange<std::uint64_t>(c, negative, magnitude);
    case IT_FLOAT:
    case IT_DOUBLE: {
      if (magnitude >= kExactInDouble) {
        // Beyond 16 digits the value takes the decimal way, cut to 16 significant digits.
        BaseDecimalDigitRecord work;
        baseIntegerToWork(negative, magnitude, &work);
        return workToTarget(c, work);
      }
      if (c.targetType == IT_FLOAT) {
        float f = static_cast<float>(magnitude);
        baseStore(c, negative ? -f : f);
      } else {
        double d = static_cast<double>(magnitude);
        baseStore(c, negative ? -d : d);
      }
      return BaseConvOk;
    }
    case IT_TIME: {
      // 86399 is 23:59:59, the last second of a day. As an example of the split below, 3661 gives
      // hour 1, minute 61 % 60 = 1 and second 1.
      if (negative || magnitude > 86399) return BaseConvOutOfRange;
      TIME_STRUCT t{static_cast<SQLUSMALLINT>(magnitude / 3600),
                    static_cast<SQLUSMALLINT>(magnitude / 60 % 60),
                    static_cast<SQLUSMALLINT>(magnitude % 60)};
      baseStore(c, t);
      return BaseConvOk;
    }
    case IT_DATE:
    case IT_TIMESTAMP: {
      DATE_STRUCT date{};
      // A whole number names a day at midnight, so a timestamp target gets the fraction 0. A
      // negative number is refused before the calendar lookup, with the same outcome as a day the
      // calendar does not have.
      if (negative || dayToDate(static_cast<std::int64_t>(magnitude), &date) != BaseConvOk) {
        return BaseConvDateOverflow;
      }
      if (c.targetType == IT_DATE) {
        baseStore(c, date);
      } else {
        storeTimestamp(c, date, 0.0);
      }
      return BaseConvOk;
    }
    default: {  // the targets that keep digits
      BaseDecimalDigitRecord work;
      baseIntegerToWork(negative, magnitude, &work);
      return workToTarget(c, work);
    }
  }
}

// A double into a float, a double or a timestamp (day number and fraction of the day).
BaseConvOutcome doubleToFloating(BaseConversion& c, double value) {
  switch (c.targetType) {
    case IT_FLOAT:
      // Written as a negated comparison so that NaN, for which every ordered comparison is false,
      // is refused together with infinities and values too large for a float. The double target
      // below takes all of these unchanged.
      if (!(std::fabs(value) <= 3.4028235e38)) return BaseConvOutOfRange;
      baseStore(c, static_cast<float>(value));
      return BaseConvOk;
    case IT_DOUBLE:
      baseStore(c, value);
      return BaseConvOk;
    default: {
      // Refuses NaN as well, and bounds the value so that the cast to 64 bits is defined before
      // dayToDate checks the calendar.
      if (!(value >= 0.0 && value < 1e8)) return BaseConvDateOverflow;
      // Day numbers turn at midnight here: 2451545.75 is day 2451545 at 18:00:00. The timestamp
      // source in convert builds its double by the same rule.
      double day = std::floor(value);
      DATE_STRUCT date{};
      if (dayToDate(static_cast<std::int64_t>(day), &date) != BaseConvOk) {
        return BaseConvDateOverflow;
      }
      storeTimestamp(c, date, value - day);
      return BaseConvOk;
    }
  }
}

// A floating value into any target. Integer targets take the whole part: a lost fraction is
// marked for an ODBC 2 application, towards the application, and into a bit.
BaseConvOutcome doubleToTarget(BaseConversion& c, double value, bool fromFloat) {
  // Must come before the finiteness check, which would otherwise keep NaN and infinities from a
  // double target.
  if (c.targetType == IT_FLOAT || c.targetType == IT_DOUBLE || c.targetType == IT_TIMESTAMP) {
    return doubleToFloating(c, value);
  }
  if (!std::isfinite(value)) return BaseConvOutOfRange;
  if (isIntegerTarget(c.targetType)) {
    // Cuts towards zero: 3.7 becomes 3 and -3.7 becomes -3. When neither the flags nor a bit
    // target ask for the mark, the fraction is dropped silently.
    double whole = std::trunc(value);
    if (whole != value &&
        ((c.flags & (BaseConvOdbc2 | BaseConvToApp)) != 0 || c.targetType == IT_BIT)) {
      c.truncated = true;
    }
    // -0.5 is cut to -0.0, which does not compare below zero, so an unsigned target accepts it as
    // 0.
    const bool negative = whole < 0.0;
    const double magnitude = std::fabs(whole);
    // Into 32 bits first (64 for the 64-bit targets), then the target's own range.
    double limit = 4294967295.0;
    if (c.targetType == IT_SINT64) {
      // The positive literal rounds to 2^63 as a double, so 2^63 itself passes this limit;
      // storeInRange then refuses it by exact integer comparison.
      limit = negative ? 9223372036854775808.0 : 9223372036854775807.0;
    } else if (c.targetType == IT_UINT64) {
      limit = 18446744073709551615.0;
    } else if (isSignedTarget(c.targetType)) {
      limit = negative ? 2147483648.0 : 2147483647.0;
    }
    if (magnitude > limit || (negative && !isSignedTarget(c.targetType))) {
      return BaseConvOutOfRange;
    }
    // 2^64 itself compares equal to the rounded limit; it does not fit.
    if (magnitude >= 18446744073709551616.0) return BaseConvOutOfRange;
    return integerToTarget(c, negative, static_cast<std::uint64_t>(magnitude));
  }
  if (c.targetType == IT_TEXT || c.targetType == IT_UTF8 || baseIsWideTextTarget(c.targetType) ||
      c.targetType == IT_PACKED || c.targetType == IT_DIGITS) {
    // A float arrives widened to double, and digits past the seventh would show the widening: 0.1f
    // is about 0.10000000149, which 7 digits bring back to 0.1 while 15 would not.
    int significant = fromFloat ? 7 : 15;
    if (c.capacity == 38) ++significant;
    BaseDecimalDigitRecord work;
    baseDoubleToWork(value, significant, &work);
    return workToTarget(c, work);
  }
  return BaseConvBadType;
}

BaseConvOutcome workToTarget(BaseConversion& c, const BaseDecimalDigitRecord& work) {
  switch (c.targetType) {
    case IT_PACKED:
      return baseWorkToPacked(c, work);
    case IT_DIGITS:
      return baseWorkToRecord(c, work);
    case IT_TEXT:
    case IT_UTF8:
    case IT_WIDE:
    case IT_UCS2:
      return baseWorkToText(c, work);
    case IT_FLOAT:
    case IT_DOUBLE:
    case IT_TIMESTAMP: {
      // A whole number of at most 9 digits goes the integer way.
      if (work.digitCount <= work.exponent && work.exponent <= 9) break;
      // What remains has a fraction or more than nine whole digits. A decimal 2451545.5 keeps its
      // half day this way and gives a timestamp at 12:00:00.
      double value = 0.0;
      BaseConvOutcome o = baseWorkToDouble(work, &value);
      return o != BaseConvOk ? o : doubleToFloating(c, value);
    }
    default:
      if (!isIntegerTarget(c.targetType)) return BaseConvBadType;
      break;
  }
  bool negative = false;
  bool fraction = false;
  std::uint64_t magnitude = 0;
  BaseConvOutcome o = baseWorkToInteger(work, &negative, &magnitude, &fraction);
  if (o != BaseConvOk) return o;
  // Marked whatever the flags, unlike in doubleToTarget; baseFinishConversion decides what becomes
  // of it. If integerToTarget then refuses the value, that error is reported and the mark is
  // ignored.
  if (fraction) c.truncated = true;
  return integerToTarget(c, negative, magnitude);
}

// Sends each source to the widest form it needs. Fixed forms finish inside the switch; text,
// packed decimals and digit records fill `work` and leave it for the common call at the end. A
// null source or target is reported like an unsupported pair of types.
BaseConvOutcome convert(BaseConversion& c, const void* source, SQLLEN sourceLength) {
  if (source == nullptr || c.target == nullptr) return BaseConvBadType;
  BaseDecimalDigitRecord work;
  BaseConvOutcome o = BaseConvOk;
  switch (c.sourceType) {
    case IT_BIT: {
      std::uint8_t bit = baseLoad<std::uint8_t>(source);
      if (bit > 1) return BaseConvBadValue;
      return integerToTarget(c, false, bit);
    }
    case IT_SINT8:
    case IT_SINT16:
    case IT_SINT32:
    case IT_SINT64: {
      std::int64_t v = c.sourceType == IT_SINT8    ? baseLoad<std::int8_t>(source)
                       : c.sourceType == IT_SINT16 ? baseLoad<std::int16_t>(source)
                       : c.sourceType == IT_SINT32 ? baseLoad<std::int32_t>(source)
                                                   : baseLoad<std::int64_t>(source);
      // Negated as unsigned, since negating the smallest int64_t as a signed value would overflow;
      // it yields the magnitude 2^63.
      std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : v;
      return integerToTarget(c, v < 0, magnitude);
    }
    case IT_UINT8:
      return integerToTarget(c, false, baseLoad<std::uint8_t>(source));
    case IT_UINT16:
      return integerToTarget(c, false, baseLoad<std::uint16_t>(source));
    case IT_UINT32:
      return integerToTarget(c, false, baseLoad<std::uint32_t>(source));
    case IT_UINT64:
      return integerToTarget(c, false, baseLoad<std::uint64_t>(source));
    case IT_DATE: {
      DATE_STRUCT d = baseLoad<DATE_STRUCT>(source);
      // Checked before the day number is computed, so an invalid date is refused even when the
      // target is a date too.
      if (!baseIsValidDate(d.year, d.month, d.day)) return BaseConvBadDate;
      return integerToTarget(c, false, BaseDateToJulian(d.year, d.month, d.day));
    }
    case IT_TIME: {
      TIME_STRUCT t = baseLoad<TIME_STRUCT>(source);
      return integerToTarget(c, false, t.hour * 3600ull + t.minute * 60ull + t.second);
    }
    case IT_TIMESTAMP: {
      TIMESTAMP_STRUCT ts = baseLoad<TIMESTAMP_STRUCT>(source);
      if (!baseIsValidDate(ts.year, ts.month, ts.day)) return BaseConvBadDate;
      std::int32_t day = BaseDateToJulian(ts.year, ts.month, ts.day);
      std::uint32_t seconds = ts.hour * 3600u + ts.minute * 60u + ts.second;
      // Midnight goes the exact integer way. Any other time becomes a fraction of the day in a
      // double, whose step near day 2451545 is about 40 microseconds, so finer parts do not
      // survive.
      if (seconds == 0 && ts.fraction == 0) return integerToTarget(c, false, day);
      return doubleToTarget(c, day + seconds / 86400.0 + ts.fraction / (86400.0 * 1e9), false);
    }
    case IT_FLOAT: {
      float f = baseLoad<float>(source);
      // Copied directly so that NaN and infinities are kept; doubleToFloating would refuse them
      // for a float target.
      if (c.targetType == IT_FLOAT) {
        baseStore(c, f);
        return BaseConvOk;
      }
      return doubleToTarget(c, f, true);
    }
    case IT_DOUBLE:
      return doubleToTarget(c, baseLoad<double>(source), false);
    case IT_TEXT:
    case IT_UTF8:
      o = baseTextToWork(static_cast<const char*>(source), sourceLength, &work);
      break;
    case IT_PACKED:
      o = basePackedToWork(static_cast<const unsigned char*>(source), sourceLength, c.scale, &work);
      break;
    case IT_DIGITS:
      o = baseRecordToWork(static_cast<const BaseDecimalDigitRecord*>(source), &work);
      break;
    default:
      return BaseConvBadType;
  }
  return o != BaseConvOk ? o : workToTarget(c, work);
}

}  // namespace

// Turns the outcome into at most one diagnostic, with index 0 meaning no error. An error outranks
// a truncation mark, and a warning still counts as success and reports the length.
NxStatus baseFinishConversion(const BaseConversion& c, BaseConvOutcome outcome,
                              SQLLEN* resultLength) {
  std::uint16_t index = 0;
  switch (outcome) {
    case BaseConvOk:
      break;
    case BaseConvOutOfRange:
      // The conditional binds last: 32 needs both the ODBC 3 parameter case and a text source.
      // Lost whole digits, below, give 32 for any source.
      index = c.odbc3Parameter() && baseIsTextType(c.sourceType) ? 32 : 34;
      break;
    case BaseConvWholeLost:
      index = c.odbc3Parameter() ? 32 : 34;
      break;
    case BaseConvBadValue:
      index = 41;
      break;
    case BaseConvBadDate:
      index = 36;
      break;
    case BaseConvDateOverflow:
      index = 37;
      break;
    case BaseConvBadType:
      index = 17;
      break;
    case BaseConvFailed:
      return NxFailure;
  }
  if (index == 0 && c.truncated) {
    // Here truncation is an error although the conversion itself succeeded, so the target may
    // already hold the cut value when NxFailure is returned.
    if (c.mode == BaseModeFromApp && (c.flags & BaseConvOdbc3) != 0) {
      index = c.odbc3Parameter() ? 32 : 34;
    } else if (c.mode != BaseModeAppText) {
      addOdbcWarning(14);
    }
  }
  if (index != 0) {
    addOdbcError(index);
    return NxFailure;
  }
  if (resultLength != nullptr) *resultLength = c.produced;
  return NxSuccess;
}

NxStatus BaseConvertNum(InternalType sourceType, const void* source, SQLLEN sourceLength,
                        InternalType targetType, void* target, SQLLEN* resultLength,
                        SQLLEN capacity, std::int16_t scale, int mode, std::uint32_t flags) {
  // The values are matched to BaseConversion by position, so reordering its members would silently
  // change this line. The source length is not part of it and goes to convert separately.
  BaseConversion c{sourceType, targetType, target, capacity, scale, mode, flags};
  // convert changes c while the arguments are evaluated, and baseFinishConversion reads it
  // afterwards through a reference. Taking c by value there could copy it before the truncation
  // mark and the produced length are set.
  return baseFinishConversion(c, convert(c, source, sourceLength), resultLength);
}
