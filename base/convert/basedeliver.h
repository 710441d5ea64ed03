// Whole values written straight into an application's buffer: the last step that the direct
// conversions share, for the framework's and for a driver that decodes a value of a settled pair
// (its type, the C type, the column's SQL type) into the buffer without building its internal
// form first.
//
// Each writes exactly what BaseConvertInternalToC writes for the same value in one piece: the
// value, its length into the SQLLEN location and 0 into the indicator, and with `piece` (a
// SQLGetData read; null while a fetch fills bound columns) the piece state of a value delivered
// whole. They post nothing; whatever would need a diagnostic stays with the general conversion.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>

#include "convert/baseconvert.h"
#include "convert/basestr.h"

// Whether `out` can take a whole value here: a buffer, a length that is not negative, only the
// SQLLEN length location and the indicator (the only ones a column read has), and no piece of
// the value delivered yet.
inline bool baseTakesWholeValue(const BaseOutString& out, const BasePieceState* piece) {
  return out.m_buffer != nullptr && out.m_bufferLength >= 0 && out.m_length16 == nullptr &&
         out.m_length32 == nullptr && (piece == nullptr || !piece->started());
}

// The length of a value written whole.
inline void baseStoreWholeLength(BaseOutString& out, SQLLEN length) {
  if (out.m_lengthLen != nullptr) *out.m_lengthLen = length;
  if (out.m_indicator != nullptr) *out.m_indicator = 0;
}

// A value of a fixed-size C type (the buffer length does not count for those).
template <typename T>
inline void baseDeliverFixed(BaseOutString& out, const T& value, BasePieceState* piece) {
  std::memcpy(out.m_buffer, &value, sizeof value);
  baseStoreWholeLength(out, sizeof value);
  if (piece != nullptr) piece->exhausted = true;
}

// `length` bytes of 8-bit text and its terminator, when both fit (false, nothing written,
// otherwise: a cut is the general conversion's, which ends it on a whole character).
inline bool baseDeliverText(BaseOutString& out, const void* text, std::size_t length,
                            BasePieceState* piece) {
  if (length >= static_cast<std::size_t>(out.m_bufferLength)) return false;
  auto* target = static_cast<unsigned char*>(out.m_buffer);
  if (length > 0) std::memcpy(target, text, length);
  target[length] = 0;
  const auto written = static_cast<SQLLEN>(length);
  baseStoreWholeLength(out, written);
  if (piece != nullptr) {
    piece->sourceOffset = written;
    piece->outputOffset = written;
    piece->remaining = 0;
    piece->exhausted = true;
  }
  return true;
}

// The double nearest to (-1 when `negative`) x mantissa x 10^scaleBy, for a mantissa of at most
// 15 decimal digits and a scale within +-22: one correctly rounded operation on exact operands,
// the double the numeric engine computes for the same value. False outside those limits.
inline bool baseNearestDouble(std::uint64_t mantissa, std::int32_t scaleBy, bool negative,
                              double* value) {
  static constexpr double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (mantissa >= 1000000000000000ull || scaleBy < -22 || scaleBy > 22) return false;
  double d = static_cast<double>(mantissa);
  d = scaleBy >= 0 ? d * kExactPowers[scaleBy] : d / kExactPowers[-scaleBy];
  *value = negative && mantissa != 0 ? -d : d;
  return true;
}
