// Shared pieces of the tests of conversion into C types: a column, the settings of an ODBC 3
// application, and one conversion into a guarded application buffer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/baseconvert.h"
#include "codepage/codepage.h"
#include "conversion_fixture.h"

// The C types by the short names the conversion tables use.
inline const std::map<std::string, SQLSMALLINT>& cTypeNames() {
  static const std::map<std::string, SQLSMALLINT> names = {
      {"CHAR", SQL_C_CHAR},
      {"WCHAR", SQL_C_WCHAR},
      {"BIN", SQL_C_BINARY},
      {"NUM", SQL_C_NUMERIC},
      {"LONG", SQL_C_LONG},
      {"SHORT", SQL_C_SHORT},
      {"FLT", SQL_C_FLOAT},
      {"DBL", SQL_C_DOUBLE},
      {"BIT", SQL_C_BIT},
      {"TINY", SQL_C_TINYINT},
      {"STI", SQL_C_STINYINT},
      {"UTI", SQL_C_UTINYINT},
      {"SSH", SQL_C_SSHORT},
      {"USH", SQL_C_USHORT},
      {"SLO", SQL_C_SLONG},
      {"ULO", SQL_C_ULONG},
      {"SBI", SQL_C_SBIGINT},
      {"UBI", SQL_C_UBIGINT},
      {"DAT", SQL_C_TYPE_DATE},
      {"TIM", SQL_C_TYPE_TIME},
      {"TS", SQL_C_TYPE_TIMESTAMP},
      {"GUID", SQL_C_GUID},
      {"IY", SQL_C_INTERVAL_YEAR},
      {"IMO", SQL_C_INTERVAL_MONTH},
      {"IYM", SQL_C_INTERVAL_YEAR_TO_MONTH},
      {"IDY", SQL_C_INTERVAL_DAY},
      {"IH", SQL_C_INTERVAL_HOUR},
      {"IMI", SQL_C_INTERVAL_MINUTE},
      {"IS", SQL_C_INTERVAL_SECOND},
      {"IDH", SQL_C_INTERVAL_DAY_TO_HOUR},
      {"IDM", SQL_C_INTERVAL_DAY_TO_MINUTE},
      {"IDS", SQL_C_INTERVAL_DAY_TO_SECOND},
      {"IHM", SQL_C_INTERVAL_HOUR_TO_MINUTE},
      {"IHS", SQL_C_INTERVAL_HOUR_TO_SECOND},
      {"IMS", SQL_C_INTERVAL_MINUTE_TO_SECOND}};
  return names;
}

// The codes of a blank-separated list of short names; "ALL" stands for every name.
inline std::vector<SQLSMALLINT> typesNamed(const std::map<std::string, SQLSMALLINT>& names,
                                           const std::string& list) {
  std::vector<SQLSMALLINT> out;
  std::istringstream words(list);
  for (std::string word; words >> word;) {
    if (word == "ALL") {
      for (const auto& entry : names) out.push_back(entry.second);
    } else {
      out.push_back(names.at(word));
    }
  }
  return out;
}

// True when `buffer` starts with `bytes` and holds nothing written after them.
inline bool holdsOnly(const std::string& buffer, const std::string& bytes) {
  if (buffer.compare(0, bytes.size(), bytes) != 0) return false;
  for (std::size_t i = bytes.size(); i < buffer.size(); ++i) {
    if (static_cast<unsigned char>(buffer[i]) != Guarded::kFill) return false;
  }
  return true;
}

inline BaseColumnInfo column(SQLSMALLINT sqlType, SQLULEN size = 0, SQLSMALLINT scale = 0,
                             bool isUnsigned = false) {
  BaseColumnInfo info;
  info.number = 3;
  info.sqlType = sqlType;
  info.size = size;
  info.scale = scale;
  info.isUnsigned = isUnsigned;
  return info;
}

// A buffer length that stands for no buffer at all (the application only wants the length).
inline constexpr SQLLEN kNoBuffer = -1000;

// What one conversion left behind.
struct Delivered {
  NxStatus status = NxFailure;
  std::string buffer;   // every byte of the buffer afterwards
  SQLLEN length = -99;  // the length location; -99 when not written
  std::vector<std::string> states;
  std::vector<std::string> messages;

  // The buffer starts with `bytes` and holds nothing written after them.
  bool holds(const std::string& bytes) const { return holdsOnly(buffer, bytes); }
};

class ConvertTest : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    settings.modes = {0, 1, 0};  // an ODBC 3 application reads SQL_C_WCHAR as UCS-2
    cpTestSetCodePage(1252);
  }
  void TearDown() override { cpTestSetCodePage(0); }

  // Converts `source` into a buffer declared as `bufferLength` bytes (kNoBuffer: none) with an
  // SQLLEN length location. The memory behind it is guarded and has room for any fixed-size
  // form, which ODBC writes whatever the length says; Delivered::holds checks that nothing was
  // written past what a case expects.
  Delivered convert(const BaseColumnInfo& info, SQLSMALLINT cType, const Value& source,
                    SQLLEN bufferLength, BasePieceState* piece = nullptr, bool huge = false,
                    bool convertCodePage = true) {
    const std::size_t declared = bufferLength > 0 ? static_cast<std::size_t>(bufferLength) : 0;
    const std::size_t size = std::max<std::size_t>(declared, 32);
    Guarded buffer(size);
    Delivered d;
    BaseOutString out(bufferLength == kNoBuffer ? nullptr : buffer.data(),
                      bufferLength == kNoBuffer ? 0 : bufferLength);
    out.m_lengthLen = &d.length;
    const SQLLEN length = static_cast<SQLLEN>(source.bytes.size());
    d.status = huge ? BaseConvertInternalToCHuge(info, settings, cType, out, source.bytes.data(),
                                                 length, source.type, piece)
                    : BaseConvertInternalToC(info, settings, cType, out, source.bytes.data(),
                                             length, source.type, convertCodePage, piece);
    EXPECT_TRUE(buffer.guardsIntact());
    d.buffer.assign(buffer.text(), size);
    for (SQLSMALLINT r = 1; r <= current.list.recordCount(); ++r) {
      d.messages.push_back(messageOf(current.list, r));
    }
    d.states = takeStates();
    return d;
  }

  BaseConvertSettings settings;
};

// A decimal digit record (the value 0.digits x 10^exponent) as a source value.
inline Value digits(const std::string& d, std::int16_t exponent, bool negative = false) {
  BaseDecimalDigitRecord record{};
  record.exponent = exponent;
  record.digitCount = static_cast<std::int16_t>(d.size());
  record.flags = negative ? BaseDigitNegative : 0;
  std::memcpy(record.digits, d.data(), d.size());
  return {IT_DIGITS, std::string(reinterpret_cast<const char*>(&record), 8 + d.size())};
}
