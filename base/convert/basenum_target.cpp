// The decimal work form into integers, doubles, packed decimals, digit records and text.
#include <charconv>
#include <cstring>

#include "convert/basenum_work.h"

namespace {

inline bool negativeOf(const BaseDecimalDigitRecord& w) {
  return (w.flags & BaseDigitNegative) != 0 && !baseWorkIsZero(w);
}

// True when the value has a digit at 10^(precision - scale) or above.
inline bool exceedsPrecision(const BaseDecimalDigitRecord& w, std::int64_t precision,
                             std::int32_t scale) {
  return !baseWorkIsZero(w) && w.exponent > precision - scale;
}

// Digits that stand after the point, leading zeros of a negative point position included.
inline std::int32_t fractionDigitsOf(const BaseDecimalDigitRecord& w) {
  std::int32_t n = w.digitCount - w.exponent;
  return baseWorkIsZero(w) || n < 0 ? 0 : n;
}

// The digit of the value that has weight 10^power, '0' where the value has none.
inline char digitAtPower(const BaseDecimalDigitRecord& w, std::int32_t power) {
  std::int32_t index = w.exponent - 1 - power;
  return index >= 0 && index < w.digitCount ? w.digits[index] : '0';
}

bool truncationShows(const BaseConversion& c) {
  return baseIsTextType(c.sourceType) || (c.flags & (BaseConvOdbc2 | BaseConvToApp)) != 0;
}

}  // namespace

BaseConvOutcome baseWorkToInteger(const BaseDecimalDigitRecord& w, bool* negative,
                                  std::uint64_t* magnitude, bool* fraction) {
  *negative = negativeOf(w);
  *fraction = fractionDigitsOf(w) > 0;
  const std::int32_t whole = baseWorkIsZero(w) || w.exponent <= 0 ? 0 : w.exponent;
  if (whole > 20) return BaseConvOutOfRange;
  std::uint64_t value = 0;
  for (std::int32_t i = 0; i < whole; ++i) {
    unsigned digit = i < w.digitCount ? static_cast<unsigned>(w.digits[i] - '0') : 0;
    if (value > (UINT64_MAX - digit) / 10) return BaseConvOutOfRange;
    value = value * 10 + digit;
  }
  *magnitude = value;
  return BaseConvOk;
}

BaseConvOutcome baseWorkToDouble(const BaseDecimalDigitRecord& w, double* value) {
  if (baseWorkIsZero(w)) {
    *value = 0.0;
    return BaseConvOk;
  }
  if (w.exponent < -306 || w.exponent > 309) return BaseConvOutOfRange;
  // Up to 15 digits times or divided by a power of ten up to 10^22: both numbers are exact
  // doubles, so the one rounding of the product or quotient is the correct one.
  static constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const std::int32_t scaleBy = w.exponent - w.digitCount;
  if (w.digitCount <= 15 && scaleBy >= -22 && scaleBy <= 22) {
    std::uint64_t mantissa = 0;
    for (std::int32_t i = 0; i < w.digitCount; ++i) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(w.digits[i] - '0');
    }
    double d = static_cast<double>(mantissa);
    d = scaleBy >= 0 ? d * kPowers[scaleBy] : d / kPowers[-scaleBy];
    *value = negativeOf(w) ? -d : d;
    return BaseConvOk;
  }
  // At most 16 significant digits, the rest cut off, read as "digits e exponent".
  char text[32];
  std::int32_t n = w.digitCount < 16 ? w.digitCount : 16;
  std::memcpy(text, w.digits, static_cast<std::size_t>(n));
  text[n] = 'e';
  char* end = std::to_chars(text + n + 1, text + sizeof text, w.exponent - n).ptr;
  double d = 0.0;
  std::from_chars_result r = std::from_chars(text, end, d);
  if (r.ec != std::errc()) return BaseConvOutOfRange;
  *value = negativeOf(w) ? -d : d;
  return BaseConvOk;
}

BaseConvOutcome baseWorkToPacked(BaseConversion& c, const BaseDecimalDigitRecord& w) {
  const std::int64_t precision = c.capacity;
  const std::int32_t scale = c.scale;
  if (precision < 0) return BaseConvOutOfRange;
  if (exceedsPrecision(w, precision, scale)) return BaseConvOutOfRange;
  // Digits below the scale's last place are dropped; below a negative scale they are whole
  // digits and cannot be.
  for (std::int32_t i = 0; i < w.digitCount; ++i) {
    std::int32_t power = w.exponent - 1 - i;
    if (power >= -scale || w.digits[i] == '0') continue;
    if (power >= 0) return BaseConvOutOfRange;
    if ((c.flags & BaseConvOdbc2) != 0) c.truncated = true;
  }
  const std::int64_t bytes = (precision + 2) / 2;
  const std::int64_t positions = 2 * bytes - 1;  // digit nibbles, a leading zero for even p
  unsigned char* out = static_cast<unsigned char*>(c.target);
  for (std::int64_t k = 0; k < positions; ++k) {
    std::int32_t power = static_cast<std::int32_t>(positions - 1 - k) - scale;
    unsigned digit = static_cast<unsigned>(digitAtPower(w, power) - '0');
    if (k % 2 == 0) {
      out[k / 2] = static_cast<unsigned char>(digit << 4);
    } else {
      out[k / 2] = static_cast<unsigned char>(out[k / 2] | digit);
    }
  }
  out[bytes - 1] = static_cast<unsigned char>(out[bytes - 1] | (negativeOf(w) ? 0x0D : 0x0C));
  c.produced = static_cast<SQLLEN>(bytes);
  return BaseConvOk;
}

BaseConvOutcome baseWorkToRecord(BaseConversion& c, const BaseDecimalDigitRecord& w) {
  BaseDecimalDigitRecord* out = static_cast<BaseDecimalDigitRecord*>(c.target);
  const bool noCheck = (out->flags & BaseDigitApproximate) != 0;
  std::int32_t count = w.digitCount;
  bool zero = baseWorkIsZero(w);
  if (!noCheck && !zero) {
    const std::int64_t precision = c.capacity;
    const std::int32_t scale = c.scale;
    if (exceedsPrecision(w, precision, scale)) return BaseConvOutOfRange;
    if (scale < 0 && count > w.exponent + scale) return BaseConvOutOfRange;
    if (fractionDigitsOf(w) > scale && scale >= 0) {
      // Cut to the scale: keep the digits with weight 10^-scale and above.
      std::int32_t keep = w.exponent + scale;
      while (keep > 0 && w.digits[keep - 1] == '0') --keep;
      if (keep <= 0) zero = true;
      count = keep;
      if (truncationShows(c)) c.truncated = true;
    }
  }
  std::uint32_t flags = (w.flags & BaseDigitApproximate) | (out->flags & BaseDigitApproximate);
  if (zero) {
    out->exponent = 1;
    out->digitCount = 1;
    out->flags = flags;
    out->digits[0] = '0';
  } else {
    out->exponent = w.exponent;
    out->digitCount = static_cast<std::int16_t>(count);
    out->flags = flags | (negativeOf(w) ? BaseDigitNegative : 0);
    if (out != &w) std::memmove(out->digits, w.digits, static_cast<std::size_t>(count));
  }
  c.produced = static_cast<SQLLEN>(8 + out->digitCount);
  return BaseConvOk;
}

BaseConvOutcome baseWorkToText(BaseConversion& c, const BaseDecimalDigitRecord& w) {
  const bool wide = baseIsWideTextTarget(c.targetType);
  const SQLLEN room = c.capacity < 0 ? 0 : (wide ? c.capacity / 2 : c.capacity);
  const bool approximate = (w.flags & BaseDigitApproximate) != 0;
  const bool negative = negativeOf(w);
  const std::int32_t count = w.digitCount;
  const std::int32_t point = w.exponent;

  // The plain form: sign, whole digits (at least "0"), and the fraction padded for exact values
  // to the scale.
  const std::int64_t wholeLength = (negative ? 1 : 0) + (point > 0 ? point : 1);
  std::int64_t fractionLength = fractionDigitsOf(w);
  if (!approximate && fractionLength < c.scale) fractionLength = c.scale;
  const std::int64_t plainLength = wholeLength + (fractionLength > 0 ? 1 + fractionLength : 0);

  BaseTextSink sink(c.target, room, wide);
  if (plainLength > room && approximate && point != 1) {
    // The exponent form: sign, one digit, "." and further digits as they fit, "E", exponent.
    char exponent[8];
    char* expEnd = std::to_chars(exponent, exponent + sizeof exponent, point - 1).ptr;
    const std::int64_t fixed = (negative ? 1 : 0) + 1 + 1 + (expEnd - exponent);
    const std::int64_t fullLength = fixed + (count > 1 ? count : 0);
    if (!(plainLength < fullLength && wholeLength <= room)) {
      if (fixed > room) return BaseConvWholeLost;
      std::int64_t further = count - 1;  // the digits after the first
      if (fixed + (further > 0 ? 1 + further : 0) > room) {
        further = room - fixed - 1;
        if (further < 0) further = 0;
        c.truncated = true;
      }
      if (negative) sink.put('-');
      sink.put(w.digits[0]);
      if (further > 0) {
        sink.put('.');
        sink.put(w.digits + 1, static_cast<std::uint32_t>(further));
      }
      sink.put('E');
      sink.put(exponent, static_cast<std::uint32_t>(expEnd - exponent));
      c.produced = (c.mode == BaseModeAppText && c.truncated ? fullLength : sink.count());
      if (wide) c.produced *= 2;
      return BaseConvOk;
    }
  }
  if (plainLength > room) {
    if (wholeLength > room) return BaseConvWholeLost;
    c.truncated = true;
  }
  if (negative) sink.put('-');
  if (point <= 0) {
    sink.put('0');
  } else {
    std::int32_t shown = point < count ? point : count;
    sink.put(w.digits, static_cast<std::uint32_t>(shown));
    sink.repeat('0', point - shown);
  }
  if (fractionLength > 0) {
    sink.put('.');
    std::int64_t written = 0;
    if (point < 0) {
      sink.repeat('0', -static_cast<std::int64_t>(point));
      written -= point;
    }
    std::int32_t from = point > 0 ? point : 0;
    if (from < count && !baseWorkIsZero(w)) {
      sink.put(w.digits + from, static_cast<std::uint32_t>(count - from));
      written += count - from;
    }
    sink.repeat('0', fractionLength - written);
  }
  SQLLEN written = sink.count() < room ? sink.count() : room;
  c.produced = c.mode == BaseModeAppText ? static_cast<SQLLEN>(plainLength) : written;
  if (wide) c.produced *= 2;
  return BaseConvOk;
}
