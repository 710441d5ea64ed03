// BaseConvertDateTime: dates, times and timestamps among themselves and to and from text.
#include <cstring>

#include "convert/basedate.h"
#include "convert/basenum.h"
#include "convert/basenum_work.h"
#include "platform/bostime.h"

namespace {

#if DRV_TEST_HOOKS
// These two are shared by the whole process and read by today() without a lock. The date counts
// only while the flag below is true.
DATE_STRUCT g_testToday{};
bool g_testTodaySet = false;
#endif

// Supplies the missing date when a time becomes a timestamp, whether the time came as a structure
// or as text. A date set by the tests goes before the local clock.
DATE_STRUCT today() {
#if DRV_TEST_HOOKS
  if (g_testTodaySet) return g_testToday;
#endif
  os_time now{};
  bosdate(&now);
  return DATE_STRUCT{static_cast<SQLSMALLINT>(now.year), now.month, now.day};
}

bool isDateTimeType(InternalType type) {
  return type == IT_DATE || type == IT_TIME || type == IT_TIMESTAMP;
}

// IT_WIDE and IT_UCS2 count as text here, as targets. As sources BaseConvertDateTime reads only
// IT_TEXT and IT_UTF8 itself.
bool isTextTarget(InternalType type) {
  return type == IT_TEXT || type == IT_UTF8 || baseIsWideTextTarget(type);
}

// Writes `value` as `n` zero-padded digits.
void putDigits(char* out, std::uint32_t value, int n) {
  // Filled from the right, so 7 in two places becomes "07". Digits beyond `n` places are lost on
  // the left, which is why formatSource checks the ranges before it formats. No terminator is
  // written.
  for (int i = n - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

void formatDate(char* out, SQLSMALLINT year, SQLUSMALLINT month, SQLUSMALLINT day) {
  // The cast of the signed year is harmless because baseIsValidDate has already limited it to 1 to
  // 9999.
  putDigits(out, static_cast<std::uint32_t>(year), 4);
  out[4] = '-';
  putDigits(out + 5, month, 2);
  out[7] = '-';
  putDigits(out + 8, day, 2);
}

void formatTime(char* out, SQLUSMALLINT hour, SQLUSMALLINT minute, SQLUSMALLINT second) {
  putDigits(out, hour, 2);
  out[2] = ':';
  putDigits(out + 3, minute, 2);
  out[5] = ':';
  putDigits(out + 6, second, 2);
}

bool timeFieldsValid(std::uint32_t hour, std::uint32_t minute, std::uint32_t second) {
  // The fields are unsigned, so the upper bounds are enough. A second of 60 is refused.
  return hour <= 23 && minute <= 59 && second <= 59;
}

// The structure source as text into `text` (29 bytes); returns its length.
BaseConvOutcome formatSource(BaseConversion& c, const void* source, std::int16_t precision,
                             char* text, std::uint32_t* length, std::uint32_t* minimum) {
  // Besides the text, each case sets two lengths: the whole text's, and the least that writeText
  // must be able to place. They differ only for a timestamp with a fraction. The default case is
  // IT_TIMESTAMP, the one date type left when BaseConvertDateTime calls this.
  switch (c.sourceType) {
    case IT_DATE: {
      DATE_STRUCT d = baseLoad<DATE_STRUCT>(source);
      if (!baseIsValidDate(d.year, d.month, d.day)) return BaseConvBadDate;
      formatDate(text, d.year, d.month, d.day);
      *length = *minimum = 10;
      return BaseConvOk;
    }
    case IT_TIME: {
      TIME_STRUCT t = baseLoad<TIME_STRUCT>(source);
      if (!timeFieldsValid(t.hour, t.minute, t.second)) return BaseConvDateOverflow;
      formatTime(text, t.hour, t.minute, t.second);
      *length = *minimum = 8;
      return BaseConvOk;
    }
    default: {
      TIMESTAMP_STRUCT ts = baseLoad<TIMESTAMP_STRUCT>(source);
      if (!baseIsValidDate(ts.year, ts.month, ts.day)) return BaseConvBadDate;
      // A fraction above 999999999 would need a tenth digit, and putDigits would drop it from the
      // left and show another value.
      if (!timeFieldsValid(ts.hour, ts.minute, ts.second) || ts.fraction > 999999999) {
        return BaseConvDateOverflow;
      }
      // Reduced precision: -2 shows no seconds, -4 neither minutes nor seconds.
      SQLUSMALLINT minute = ts.minute;
      SQLUSMALLINT second = ts.second;
      // The check must come before the fields are zeroed, or the loss would go unseen. With -4,
      // 10:45:30 becomes 10:00:00 and is marked truncated, while 10:00:00 without a fraction is
      // not. With -2 the minutes stay and do not count as a loss.
      if (precision == -2 || precision == -4) {
        if (second != 0 || ts.fraction != 0 || (precision == -4 && minute != 0)) {
          c.truncated = true;
        }
        second = 0;
        if (precision == -4) minute = 0;
      }
      formatDate(text, ts.year, ts.month, ts.day);
      text[10] = ' ';
      formatTime(text + 11, ts.hour, minute, second);
      *length = *minimum = 19;
      if (precision > 0) {
        // The fraction is first written as all nine digits and then taken from the left, so
        // leading zeros survive: 50000000 ns with precision 3 gives ".050" and a length of 23. The
        // minimum stays 19, so a short target may lose fraction digits but no seconds.
        const int digits = precision > 9 ? 9 : precision;
        char fraction[9];
        putDigits(fraction, ts.fraction, 9);
        text[19] = '.';
        std::memcpy(text + 20, fraction, static_cast<std::size_t>(digits));
        *length = 20 + static_cast<std::uint32_t>(digits);
      }
      return BaseConvOk;
    }
  }
}

// The text into the target: at least `minimum` characters must fit; a longer text is cut.
BaseConvOutcome writeText(BaseConversion& c, const char* text, std::uint32_t length,
                          std::uint32_t minimum) {
  const bool wide = baseIsWideTextTarget(c.targetType);
  // `room` counts characters: 46 bytes hold 23 UCS-2 units, and an odd last byte is not used. A
  // negative capacity counts as no room.
  const SQLLEN room = c.capacity < 0 ? 0 : (wide ? c.capacity / 2 : c.capacity);
  // A date or time cut in the middle would read as a different value, so nothing is written unless
  // the minimum fits.
  if (room < static_cast<SQLLEN>(minimum)) return BaseConvWholeLost;
  BaseTextSink sink(c.target, room, wide);
  sink.put(text, length);
  SQLLEN produced = length;
  if (static_cast<SQLLEN>(length) > room) {
    c.truncated = true;
    // For application text the full length is reported, so that the caller can see how much was
    // cut: 23 characters into room for 20 report 23. In the other modes the length is what fits,
    // here 20.
    if (c.mode != BaseModeAppText) produced = room;
  }
  c.produced = wide ? 2 * produced : produced;
  return BaseConvOk;
}

// Text read as a timestamp for a date or time target.
BaseConvOutcome readTimestamp(const BaseConversion& c, const char* text, std::uint32_t length,
                              TIMESTAMP_STRUCT* ts) {
  // The reader posts its own diagnostic with the index that the flags call for, so the outcome
  // only needs to say that it failed.
  return BaseStrToTimestamp(text, length, ts, c.flags) == NxSuccess ? BaseConvOk : BaseConvFailed;
}

// Text of exactly 10 characters is read as a date, and text of another length must be a timestamp
// literal. A timestamp, from either origin, gives up its time of day, and a time other than
// midnight is a loss to be reported.
BaseConvOutcome toDate(BaseConversion& c, const void* source, const char* text,
                       std::uint32_t length) {
  DATE_STRUCT date{};
  if (c.sourceType == IT_DATE) {
    date = baseLoad<DATE_STRUCT>(source);
  } else if (c.sourceType == IT_TIMESTAMP || length != 10) {
    TIMESTAMP_STRUCT ts{};
    if (c.sourceType == IT_TIMESTAMP) {
      ts = baseLoad<TIMESTAMP_STRUCT>(source);
    } else if (readTimestamp(c, text, length, &ts) != BaseConvOk) {
      return BaseConvFailed;
    }
    if (ts.hour != 0 || ts.minute != 0 || ts.second != 0 || ts.fraction != 0) {
      // An ODBC 3 parameter may not lose its time: 2024-03-01 08:00:00 fails here before anything
      // is stored. In other cases, and for text, the date is stored and the value marked
      // truncated.
      if (c.sourceType == IT_TIMESTAMP && c.odbc3Parameter()) return BaseConvDateOverflow;
      c.truncated = true;
    }
    date = DATE_STRUCT{ts.year, ts.month, ts.day};
  } else if (BaseStrToDate(text, length, &date, c.flags) != NxSuccess) {
    return BaseConvFailed;
  }
  baseStore(c, date);
  return BaseConvOk;
}

// Text is tried as a time first and otherwise must be a timestamp literal. The date part of a
// timestamp is dropped without being marked; only a fraction counts as a loss, because TIME_STRUCT
// has no field for it.
BaseConvOutcome toTime(BaseConversion& c, const void* source, const char* text,
                       std::uint32_t length) {
  TIME_STRUCT time{};
  if (c.sourceType == IT_TIME) {
    time = baseLoad<TIME_STRUCT>(source);
  } else if (c.sourceType == IT_TIMESTAMP || !isValidTime(text, length)) {
    TIMESTAMP_STRUCT ts{};
    if (c.sourceType == IT_TIMESTAMP) {
      ts = baseLoad<TIMESTAMP_STRUCT>(source);
    } else if (readTimestamp(c, text, length, &ts) != BaseConvOk) {
      return BaseConvFailed;
    }
    if (ts.fraction != 0) {
      if (c.sourceType == IT_TIMESTAMP && c.odbc3Parameter()) return BaseConvDateOverflow;
      c.truncated = true;
    }
    time = TIME_STRUCT{ts.hour, ts.minute, ts.second};
  } else if (BaseStrToTime(text, length, &time, c.flags) != NxSuccess) {
    return BaseConvFailed;
  }
  baseStore(c, time);
  return BaseConvOk;
}

// A timestamp, or text holding one, goes through as it is. A source with only a date or only a
// time fills `date` and `time`, and the two are joined after the switch.
BaseConvOutcome toTimestamp(BaseConversion& c, const void* source, const char* text,
                            std::uint32_t length) {
  TIMESTAMP_STRUCT ts{};
  bool haveDate = false;
  DATE_STRUCT date{};
  TIME_STRUCT time{};
  switch (c.sourceType) {
    case IT_TIMESTAMP:
      ts = baseLoad<TIMESTAMP_STRUCT>(source);
      break;
    case IT_DATE:
      date = baseLoad<DATE_STRUCT>(source);
      haveDate = true;
      break;
    case IT_TIME:
      date = today();
      time = baseLoad<TIME_STRUCT>(source);
      haveDate = true;
      break;
    default:
      if (length == 10) {
        if (BaseStrToDate(text, length, &date, c.flags) != NxSuccess) return BaseConvFailed;
        haveDate = true;
      } else if (isValidTime(text, length)) {
        if (BaseStrToTime(text, length, &time, c.flags) != NxSuccess) return BaseConvFailed;
        date = today();
        haveDate = true;
      } else if (readTimestamp(c, text, length, &ts) != BaseConvOk) {
        return BaseConvFailed;
      }
      break;
  }
  if (haveDate) {
    // `time` starts as zeros, so a plain date becomes midnight: 2024-03-01 gives 2024-03-01
    // 00:00:00. Neither part carries a fraction, hence the 0.
    ts = TIMESTAMP_STRUCT{date.year, date.month, date.day, time.hour, time.minute, time.second, 0};
  }
  baseStore(c, ts);
  return BaseConvOk;
}

}  // namespace

#if DRV_TEST_HOOKS
void baseTestSetToday(const DATE_STRUCT* day) {
  g_testTodaySet = day != nullptr;
  if (day != nullptr) g_testToday = *day;
}
#endif

NxStatus BaseConvertDateTime(InternalType sourceType, const void* source, SQLLEN sourceLength,
                             InternalType targetType, void* target, SQLLEN* resultLength,
                             SQLLEN capacity, std::int16_t precision, int mode,
                             std::uint32_t flags) {
  const bool textSource = sourceType == IT_TEXT || sourceType == IT_UTF8;
  const bool dateSource = isDateTimeType(sourceType);
  const bool dateTarget = isDateTimeType(targetType);
  // A date and a time have nothing in common: that pair, like the numbers, is the number
  // engine's.
  const bool pairOfDates = (dateSource && isTextTarget(targetType)) ||
                           (dateTarget &&
                            (textSource || sourceType == targetType || sourceType == IT_TIMESTAMP ||
                             targetType == IT_TIMESTAMP) &&
                            (textSource || dateSource));
  // Handled here are dates to text, 8-bit text to dates, a type to itself, and a timestamp paired
  // with a date or a time. An integer to a timestamp fails the last condition above and goes on,
  // as do null pointers, so their handling stays in one place.
  if (!pairOfDates || source == nullptr || target == nullptr) {
    return BaseConvertNum(sourceType, source, sourceLength, targetType, target, resultLength,
                          capacity, precision, mode, flags);
  }
  BaseConversion c{sourceType, targetType, target, capacity, precision, mode, flags};
  BaseConvOutcome outcome = BaseConvOk;
  if (!dateTarget) {
    // The longest text is 29 characters: 19, the point and nine digits. It has no terminator, so
    // its length travels with it.
    char text[32];
    std::uint32_t length = 0;
    std::uint32_t minimum = 0;
    outcome = formatSource(c, source, precision, text, &length, &minimum);
    if (outcome == BaseConvOk) outcome = writeText(c, text, length, minimum);
  } else {
    const char* text = static_cast<const char*>(source);
    // For a structure source the range stays empty, and the helpers test the source type before
    // they look at the text. A text length of zero or below also gives an empty range.
    const char* end = text + (textSource && sourceLength > 0 ? sourceLength : 0);
    if (textSource) baseTrimSpace(&text, &end);
    const std::uint32_t length = static_cast<std::uint32_t>(end - text);
    switch (targetType) {
      case IT_DATE:
        outcome = toDate(c, source, text, length);
        break;
      case IT_TIME:
        outcome = toTime(c, source, text, length);
        break;
      default:
        outcome = toTimestamp(c, source, text, length);
        break;
    }
  }
  // The helpers report through the outcome and the fields of `c`; `resultLength` is passed on only
  // here, so paths added above should end here too.
  return baseFinishConversion(c, outcome, resultLength);
}
