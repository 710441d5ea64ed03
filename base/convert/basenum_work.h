// The number engine's inner steps, shared by its source files and by the date and time
// conversions; not exported.
//
// A conversion runs in two halves: a source is brought into the decimal work form (a
// BaseDecimalDigitRecord in canonical form), an integer or a double, and that is written into the
// target. The steps return a BaseConvOutcome and post nothing; baseFinishConversion turns the
// outcome and the truncation mark into the diagnostics and the result length.
#pragma once

#include <cstdint>
#include <cstring>

#include "convert/baseinternal.h"
#include "convert/basenum_digits.h"
#include "containers/nxobject.h"

// Most significant digits that text may carry into the work form.
inline constexpr std::int32_t BaseWorkTextMaxDigits = 79;

enum BaseConvOutcome {
  BaseConvOk,            // written (the truncation mark may be set)
  BaseConvOutOfRange,    // the value does not fit the target (index 34, or 32 from text)
  BaseConvWholeLost,     // a text target has no room for the whole digits (index 34 or 32)
  BaseConvBadValue,      // not a number: bad text, bit byte or packed nibble (index 41)
  BaseConvBadDate,       // a date that is no valid date (index 36)
  BaseConvDateOverflow,  // a date or time field out of its range (index 37)
  BaseConvBadType,       // a pair of forms this engine does not convert (index 17)
  BaseConvFailed         // failed with its diagnostic already posted
};

// The arguments of one conversion that the steps read, and what they produce.
struct BaseConversion {
  InternalType sourceType;
  InternalType targetType;
  void* target;
  SQLLEN capacity;
  std::int16_t scale;
  int mode;
  std::uint32_t flags;
  bool truncated = false;  // digits or fields were dropped
  SQLLEN produced = 0;     // the result length on success

  bool odbc3Parameter() const {
    return (flags & (BaseConvOdbc3 | BaseConvToServer)) == (BaseConvOdbc3 | BaseConvToServer);
  }
};

// Posts what the outcome and the truncation mark call for and, on success, stores the produced
// length into *resultLength (when given). Returns NxSuccess or NxFailure.
NxStatus baseFinishConversion(const BaseConversion& c, BaseConvOutcome outcome,
                              SQLLEN* resultLength);

// Fixed-size values at addresses of any alignment.
template <typename T>
T baseLoad(const void* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}
template <typename T>
void baseStore(BaseConversion& c, const T& value) {
  std::memcpy(c.target, &value, sizeof value);
  c.produced = sizeof value;
}

// Writes characters into a text target of `room` characters, 8-bit or in 16-bit units, counting
// every character offered so that the full length is known when the text is cut.
class BaseTextSink {
 public:
  BaseTextSink(void* target, SQLLEN room, bool wide)
      : m_out(static_cast<unsigned char*>(target)), m_room(room < 0 ? 0 : room), m_wide(wide) {}
  void put(char ch) {
    if (m_count < m_room) {
      if (m_wide) {
        char16_t unit = static_cast<unsigned char>(ch);
        std::memcpy(m_out + 2 * m_count, &unit, 2);
      } else {
        m_out[m_count] = static_cast<unsigned char>(ch);
      }
    }
    ++m_count;
  }
  void put(const char* text, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) put(text[i]);
  }
  // n copies of ch; past the room only the count moves.
  void repeat(char ch, std::int64_t n) {
    for (; n > 0 && m_count < m_room; --n) put(ch);
    if (n > 0) m_count += n;
  }
  SQLLEN count() const { return m_count; }

 private:
  unsigned char* m_out;
  SQLLEN m_room;
  SQLLEN m_count = 0;
  bool m_wide;
};

// ---- Into the work form ----

// Narrows [*begin, *end) to the text without white space around (the code page's, and the
// ideographic space 0x81 0x40 where 0x81 is a lead byte).
void baseTrimSpace(const char** begin, const char** end);

// Number text: white space around, an optional sign and white space, digits with at most one
// point, an optional exponent "e" of at most four characters. BaseConvBadValue for anything else
// or more than BaseWorkTextMaxDigits significant digits; BaseConvOutOfRange when the point
// position leaves the 16-bit range.
BaseConvOutcome baseTextToWork(const char* text, SQLLEN length, BaseDecimalDigitRecord* work);
// Packed decimal of `length` bytes with `scale` fractional digits.
BaseConvOutcome basePackedToWork(const unsigned char* bytes, SQLLEN length, std::int16_t scale,
                                 BaseDecimalDigitRecord* work);
// A digit record given by a driver or the application, checked and made canonical.
BaseConvOutcome baseRecordToWork(const BaseDecimalDigitRecord* record,
                                 BaseDecimalDigitRecord* work);
void baseIntegerToWork(bool negative, std::uint64_t magnitude, BaseDecimalDigitRecord* work);
// A finite double rounded to `significant` digits (1 to 17); marked approximate.
void baseDoubleToWork(double value, int significant, BaseDecimalDigitRecord* work);

// ---- Out of the work form ----

// The whole part as sign and magnitude; *fraction tells that digits after the point were
// dropped. BaseConvOutOfRange beyond 64 bits.
BaseConvOutcome baseWorkToInteger(const BaseDecimalDigitRecord& work, bool* negative,
                                  std::uint64_t* magnitude, bool* fraction);
// At most 16 significant digits read as a double. BaseConvOutOfRange outside the double range.
BaseConvOutcome baseWorkToDouble(const BaseDecimalDigitRecord& work, double* value);
// The targets that keep decimal digits: packed decimal, digit record and text.
BaseConvOutcome baseWorkToPacked(BaseConversion& c, const BaseDecimalDigitRecord& work);
BaseConvOutcome baseWorkToRecord(BaseConversion& c, const BaseDecimalDigitRecord& work);
BaseConvOutcome baseWorkToText(BaseConversion& c, const BaseDecimalDigitRecord& work);

inline bool baseWorkIsZero(const BaseDecimalDigitRecord& work) {
  return work.digitCount == 1 && work.digits[0] == '0';
}
inline void baseWorkSetZero(BaseDecimalDigitRecord* work) {
  work->exponent = 1;
  work->digitCount = 1;
  work->flags &= BaseDigitApproximate;
  work->digits[0] = '0';
}
