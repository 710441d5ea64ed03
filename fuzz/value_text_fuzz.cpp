// Feeds arbitrary text and bytes to the number, date and interval readers.
//
// Input layout: byte 0 selects the flags (bits 0-1: ODBC 3 or 2, towards the application or the
// server), the mode (bits 2-3) and the code page (bit 4: 1252 or 932); byte 1 the interval code
// (1 to 13) and the packed scale; the rest is the text, also read as packed-decimal bytes and as
// a digit record.
//
// Checked beyond the sanitizers (every target is a heap block of exactly its size): a number
// read into a digit record and written as text reads back as the same record; an interval
// literal that reads writes a literal that reads back as the same interval; a timestamp literal
// that reads writes text that reads back as the same timestamp.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "convert/basedate.h"
#include "convert/baseinterval.h"
#include "convert/basenum.h"
#include "codepage/codepage.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

const InternalType kTargets[] = {IT_TEXT,   IT_UCS2,   IT_BIT,      IT_SINT8,  IT_UINT8,
                                 IT_SINT16, IT_UINT16, IT_SINT32,   IT_UINT32, IT_SINT64,
                                 IT_UINT64, IT_PACKED, IT_DIGITS,   IT_FLOAT,  IT_DOUBLE,
                                 IT_DATE,   IT_TIME,   IT_TIMESTAMP};

std::size_t sizeOf(InternalType type, SQLLEN capacity) {
  switch (type) {
    case IT_TEXT:
    case IT_UCS2:
      return static_cast<std::size_t>(capacity);
    case IT_PACKED:
      return static_cast<std::size_t>((capacity + 2) / 2);
    case IT_DIGITS:
      return sizeof(BaseDecimalDigitRecord);
    case IT_DATE:
    case IT_TIME:
      return 6;
    case IT_TIMESTAMP:
      return 16;
    case IT_SINT64:
    case IT_UINT64:
    case IT_DOUBLE:
      return 8;
    case IT_SINT32:
    case IT_UINT32:
    case IT_FLOAT:
      return 4;
    case IT_SINT16:
    case IT_UINT16:
      return 2;
    default:
      return 1;
  }
}

// Every target from one source, each into a block of exactly its size.
void allTargets(InternalType source, const void* bytes, SQLLEN length, std::int16_t scale, int mode,
                std::uint32_t flags) {
  for (InternalType target : kTargets) {
    for (SQLLEN capacity : {SQLLEN{0}, SQLLEN{5}, SQLLEN{38}}) {
      std::size_t size = sizeOf(target, capacity);
      std::unique_ptr<unsigned char[]> out(new unsigned char[size == 0 ? 1 : size]());
      SQLLEN produced = 0;
      if (target == IT_DATE || target == IT_TIME || target == IT_TIMESTAMP) {
        BaseConvertDateTime(source, bytes, length, target, out.get(), &produced, capacity, 9, mode,
                            flags);
      } else {
        BaseConvertNum(source, bytes, length, target, out.get(), &produced, capacity, scale, mode,
                       flags);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t flags = ((data[0] & 1) != 0 ? BaseConvOdbc2 : BaseConvOdbc3) |
                              ((data[0] & 2) != 0 ? BaseConvToServer : BaseConvToApp);
  const int mode = (data[0] >> 2) % 3;
  cpTestSetCodePage((data[0] & 0x10) != 0 ? 932 : 1252);
  const std::uint32_t code = data[1] % 13 + 1;
  const std::int16_t scale = static_cast<std::int16_t>(data[1] % 7) - 1;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const SQLLEN length = static_cast<SQLLEN>(text.size());
  // Exactly sized copies, so that a read past the text is seen.
  std::unique_ptr<char[]> exact(new char[text.size() + 1]);
  std::memcpy(exact.get(), text.data(), text.size());

  allTargets(IT_TEXT, exact.get(), length, scale, mode, flags);
  allTargets(IT_PACKED, exact.get(), length, scale, mode, flags);
  if (text.size() >= sizeof(BaseDecimalDigitRecord)) {
    BaseDecimalDigitRecord record;
    std::memcpy(&record, text.data(), sizeof record);
    allTargets(IT_DIGITS, &record, 0, scale, mode, flags);
  }

  // Number text: digit record, text, digit record again.
  BaseDecimalDigitRecord first{};
  first.flags = BaseDigitApproximate;
  if (BaseConvertNum(IT_TEXT, exact.get(), length, IT_DIGITS, &first, nullptr, 80, 0,
                     BaseModeAppText, flags) == NxSuccess) {
    first.flags &= ~BaseDigitApproximate;
    char written[400];
    SQLLEN n = 0;
    if (BaseConvertNum(IT_DIGITS, &first, 0, IT_TEXT, written, &n, sizeof written, 0,
                       BaseModeAppText, flags) == NxSuccess &&
        n <= static_cast<SQLLEN>(sizeof written)) {
      BaseDecimalDigitRecord again{};
      again.flags = BaseDigitApproximate;
      check(BaseConvertNum(IT_TEXT, written, n, IT_DIGITS, &again, nullptr, 80, 0, BaseModeAppText,
                           flags) == NxSuccess);
      again.flags &= ~BaseDigitApproximate;
      check(again.exponent == first.exponent && again.digitCount == first.digitCount &&
            again.flags == first.flags &&
            std::memcmp(again.digits, first.digits, static_cast<std::size_t>(first.digitCount)) ==
                0);
    }
  }

  // Interval literals.
  SQL_INTERVAL_STRUCT interval{};
  if (BaseConvertStringToInterval(code, exact.get(), static_cast<std::uint32_t>(text.size()),
                                  &interval) == NxSuccess) {
    char literal[BaseIntervalTextSize];
    std::uint32_t n = 0;
    if (BaseConvertIntervalToString(code, &interval, literal, sizeof literal, 60, 9, &n) ==
        NxSuccess) {
      SQL_INTERVAL_STRUCT back{};
      check(BaseConvertStringToInterval(code, literal, n, &back) == NxSuccess);
      check(std::memcmp(&back, &interval, sizeof back) == 0);
    }
    SQL_INTERVAL_STRUCT converted{};
    BaseConvertInterval(code, &interval, data[0] % 13 + 1, &converted);
  }

  // Timestamp literals.
  TIMESTAMP_STRUCT stamp{};
  if (BaseConvertDateTime(IT_TEXT, exact.get(), length, IT_TIMESTAMP, &stamp, nullptr, 0, 0,
                          BaseModeAppBinary, BaseConvOdbc3 | BaseConvToApp) == NxSuccess) {
    char written[29];
    SQLLEN n = 0;
    check(BaseConvertDateTime(IT_TIMESTAMP, &stamp, 0, IT_TEXT, written, &n, sizeof written, 9,
                              BaseModeAppText, BaseConvOdbc3 | BaseConvToApp) == NxSuccess);
    TIMESTAMP_STRUCT back{};
    check(BaseConvertDateTime(IT_TEXT, written, n, IT_TIMESTAMP, &back, nullptr, 0, 0,
                              BaseModeAppBinary, BaseConvOdbc3 | BaseConvToApp) == NxSuccess);
    check(std::memcmp(&back, &stamp, sizeof back) == 0);
  }
  cpTestSetCodePage(0);
  return 0;
}
