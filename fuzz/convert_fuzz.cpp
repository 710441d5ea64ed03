// Feeds arbitrary bytes to the text conversion, to the conversion into C types and to the
// conversion from C types into internal forms.
//
// Input layout: byte 0 selects the source form (bits 0-1), the target form (bits 2-3) and the
// code page (bits 4-5: 1252, 932, 65001); byte 1 the buffer size (1 to 64) and byte 2 the SQL
// type and byte 3 the C type (indexes into the lists below); the rest is the value.
//
// Checked beyond the sanitizers (every buffer is a heap block of exactly its size): no piece
// writes past the room it was given, and valid text taken in pieces of the buffer's size, each
// continuing where the last one ended, concatenates to the text converted in one go; a value
// converted into a C type in pieces never reports a negative length; an application's value (a
// heap block of exactly its C type's size, or of its length) converts into a target block of
// exactly its size and reports at most that size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "convert/baseconvert.h"
#include "convert/baseconvert_from.h"
#include "convert/basenum.h"
#include "convert/basetext.h"
#include "codepage/codepage.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

const std::uint32_t kCodePages[] = {1252, 932, 65001, 1252};

const SQLSMALLINT kSqlTypes[] = {SQL_CHAR,
                                 SQL_VARCHAR,
                                 SQL_WVARCHAR,
                                 SQL_DECIMAL,
                                 SQL_INTEGER,
                                 SQL_DOUBLE,
                                 SQL_BIT,
                                 SQL_TYPE_DATE,
                                 SQL_TYPE_TIMESTAMP,
                                 SQL_INTERVAL_DAY,
                                 SQL_INTERVAL_DAY_TO_SECOND,
                                 SQL_GUID,
                                 SQL_VARBINARY,
                                 SQL_BIGINT};
const SQLSMALLINT kCTypes[] = {SQL_C_CHAR,
                               SQL_C_WCHAR,
                               SQL_C_BINARY,
                               SQL_C_NUMERIC,
                               SQL_C_SLONG,
                               SQL_C_UTINYINT,
                               SQL_C_DOUBLE,
                               SQL_C_BIT,
                               SQL_C_TYPE_DATE,
                               SQL_C_TYPE_TIME,
                               SQL_C_TYPE_TIMESTAMP,
                               SQL_C_INTERVAL_DAY,
                               SQL_C_INTERVAL_HOUR_TO_SECOND,
                               SQL_C_GUID,
                               SQL_C_DEFAULT};
// The internal type of the value by the SQL type, text for the character types.
const InternalType kValueTypes[] = {IT_TEXT,   IT_TEXT, IT_WIDE, IT_DIGITS,    IT_SINT32,
                                    IT_DOUBLE, IT_BIT,  IT_DATE, IT_TIMESTAMP, IT_TEXT,
                                    IT_TEXT,   IT_GUID, IT_RAW,  IT_SINT64};

std::string convertWhole(BaseTextForm from, const std::string& text, BaseTextForm to) {
  BaseTextRun counted = baseConvertText(from, text.data(), text.size(), to, nullptr, 0);
  check(counted.result != CONVERT_TRUNCATED);
  std::vector<char> out(counted.written + 1);
  BaseTextRun run = baseConvertText(from, text.data(), text.size(), to, out.data(), out.size());
  check(run.result == counted.result);
  if (run.result != CONVERT_OK) return {};
  check(run.written == counted.written && run.consumed == text.size());
  return std::string(out.data(), run.written);
}

void textInPieces(BaseTextForm from, BaseTextForm to, std::size_t room, const std::string& text) {
  const std::string whole = convertWhole(from, text, to);
  std::string pieces;
  std::size_t offset = 0;
  while (offset < text.size()) {
    std::unique_ptr<char[]> buffer(new char[room]);
    BaseTextRun run =
        baseConvertText(from, text.data() + offset, text.size() - offset, to, buffer.get(), room);
    if (run.result == CONVERT_BAD_ARGUMENT) return;
    check(run.written <= room);
    check(run.consumed <= text.size() - offset);
    pieces.append(buffer.get(), run.written);
    if (run.consumed == 0) break;  // the next character needs more room than there is
    offset += run.consumed;
  }
  // Bytes that are no characters of the code page are replaced as the system decoder meets
  // them, which a piece boundary may change; valid text comes back whole.
  if (from == BaseTextAnsi && convertWhole(BaseTextUcs2, convertWhole(from, text, BaseTextUcs2),
                                           BaseTextAnsi) != text.substr(0, text.find('\0'))) {
    return;
  }
  if (offset >= text.size()) {
    check(pieces == whole);
  } else {
    check(whole.compare(0, pieces.size(), pieces) == 0);
  }
}

void valueInPieces(const std::uint8_t* data, std::size_t size) {
  const std::size_t sqlIndex = data[2] % std::size(kSqlTypes);
  BaseColumnInfo column;
  column.number = 1;
  column.sqlType = kSqlTypes[sqlIndex];
  column.size = 20;
  column.scale = static_cast<SQLSMALLINT>(data[2] >> 4);
  const SQLSMALLINT cType = kCTypes[data[3] % std::size(kCTypes)];
  const InternalType type = kValueTypes[sqlIndex];
  // Fixed-size forms are read whole: the value has at least their size.
  std::string value(reinterpret_cast<const char*>(data + 4), size - 4);
  if (!baseIsTextType(type) && type != IT_RAW && type != IT_DIGITS) value.resize(32, '\0');
  if (type == IT_DIGITS) {
    BaseDecimalDigitRecord record{};
    const std::string text = value.substr(0, 60);
    if (BaseConvertNum(IT_TEXT, text.data(), static_cast<SQLLEN>(text.size()), IT_DIGITS, &record,
                       nullptr, 80, 0, BaseModeAppBinary,
                       BaseConvOdbc3 | BaseConvToApp) != NxSuccess) {
      return;
    }
    value.assign(reinterpret_cast<const char*>(&record), sizeof record);
  }
  BaseConvertSettings settings;
  settings.modes = {static_cast<std::uint32_t>(data[0] & 3) % 3,
                    static_cast<std::uint32_t>(data[0] >> 2 & 3) % 3, 0};
  settings.workArounds = (data[1] & 0x80) != 0 ? 0x10000 : 0;
  const SQLLEN length = 1 + data[1] % 64;
  BasePieceState piece;
  // Text lands in a block of exactly the buffer's length; a fixed-size form is written whatever
  // the length says, so its block has room for the largest (28 bytes).
  const bool text = cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY;
  const std::size_t block = text ? static_cast<std::size_t>(length)
                                 : std::max<std::size_t>(static_cast<std::size_t>(length), 32);
  for (int call = 0; call < 64 && !piece.exhausted; ++call) {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[block]);
    SQLLEN reported = 0;
    BaseOutString out(buffer.get(), length);
    out.m_lengthLen = &reported;
    const SQLLEN before = piece.outputOffset;
    if (BaseConvertInternalToC(column, settings, cType, out, value.data(),
                               static_cast<SQLLEN>(value.size()), type, true,
                               &piece) != NxSuccess) {
      return;
    }
    check(reported >= 0);
    if (piece.exhausted || piece.outputOffset == before) break;
  }
}

// The bytes a value of each of kCTypes occupies; 0 for the ones the length measures, and
// SQL_C_DEFAULT's room for any form.
const std::size_t kCTypeSizes[] = {0, 0, 0, 19, 4, 1, 8, 1, 6, 6, 16, 28, 28, 16, 32};
static_assert(std::size(kCTypeSizes) == std::size(kCTypes));
const InternalType kTargetTypes[] = {IT_RAW,    IT_TEXT,   IT_BIT,    IT_SINT32, IT_UINT64,
                                     IT_PACKED, IT_DIGITS, IT_DOUBLE, IT_DATE,   IT_TIMESTAMP,
                                     IT_WIDE,   IT_GUID,   IT_UCS2,   IT_UTF8};

void valueFromApplication(const std::uint8_t* data, std::size_t size) {
  BaseColumnInfo param;
  param.number = 1;
  param.sqlType = kSqlTypes[data[2] % std::size(kSqlTypes)];
  param.size = 1 + (data[1] & 0x3F);
  param.scale = static_cast<SQLSMALLINT>(data[2] >> 4);
  param.isUnsigned = (data[3] & 0x80) != 0;
  const std::size_t cIndex = data[3] % std::size(kCTypes);
  const InternalType targetType =
      kTargetTypes[((data[3] >> 4 & 7) + (data[0] >> 6 & 1) * 8) % std::size(kTargetTypes)];
  BaseConvertSettings settings;
  settings.modes = {static_cast<std::uint32_t>(data[0] & 3) % 3,
                    static_cast<std::uint32_t>(data[0] >> 2 & 3) % 3, 0};
  settings.odbc2 = (data[1] & 0x40) != 0;
  settings.driverTakesBinary = (data[0] & 0x80) != 0 && (data[1] & 0x80) != 0;
  const std::size_t valueSize = kCTypeSizes[cIndex] != 0 ? kCTypeSizes[cIndex] : size - 4;
  if (valueSize > size - 4) return;
  std::unique_ptr<unsigned char[]> value(new unsigned char[valueSize == 0 ? 1 : valueSize]);
  std::memcpy(value.get(), data + 4, valueSize);
  const auto targetSize = static_cast<std::size_t>(data[1] & 0x3F) * 2;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[targetSize == 0 ? 1 : targetSize]);
  SQLLEN produced = -99;
  BaseInternalTarget target;
  target.type = targetType;
  target.buffer = buffer.get();
  target.size = static_cast<SQLLEN>(targetSize);
  target.length = (data[2] & 0x08) != 0 ? nullptr : &produced;
  target.capacity = data[2] & 0x07;
  if (BaseConvertCToInternal(param, kCTypes[cIndex], settings, value.get(),
                             static_cast<SQLLEN>(valueSize), target, true) == NxSuccess) {
    check(target.length == nullptr || (produced >= 0 && produced <= target.size));
  } else {
    check(produced == -99);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  cpTestSetCodePage(kCodePages[data[0] >> 4 & 3]);
  const auto from = static_cast<BaseTextForm>((data[0] & 3) % 3);
  const auto to = static_cast<BaseTextForm>((data[0] >> 2 & 3) % 3);
  const std::size_t room = 1 + data[1] % 64;
  textInPieces(from, to, room, std::string(reinterpret_cast<const char*>(data + 4), size - 4));
  valueInPieces(data, size);
  valueFromApplication(data, size);
  return 0;
}
