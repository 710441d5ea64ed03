// Oracle column values as the framework takes them: which external types are long, which SQL
// type a translation library is told for a fetched value, and the internal form (InternalType)
// of one value of each external type.
//
// The functions only look at the bytes given; they post nothing and may run on any thread.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "convert/baseinternal.h"
#include "convert/basenum_digits.h"
#include "ttc_desc.h"

// The type tests run for every value fetched: inline. The codes are the protocol client's.
// LONG, LONG RAW, LONG VARCHAR and LONG VARRAW: the value is read in pieces.
inline bool or8IsLongType(std::uint16_t type) {
  return type == TTC_TYPE_LONG || type == TTC_TYPE_LONG_RAW || type == TTC_TYPE_LONG_VARCHAR ||
         type == TTC_TYPE_LONG_VARRAW;
}
// CLOB, BLOB and BFILE: the value stays on the server behind a locator.
inline bool or8IsLobType(std::uint16_t type) {
  return type == TTC_TYPE_CLOB || type == TTC_TYPE_BLOB || type == TTC_TYPE_BFILE;
}
// LONG RAW, LONG VARRAW, BLOB and BFILE: bytes, shown as hexadecimal text to a character buffer.
inline bool or8IsBinaryLongType(std::uint16_t type) {
  return type == TTC_TYPE_LONG_RAW || type == TTC_TYPE_LONG_VARRAW || type == TTC_TYPE_BLOB ||
         type == TTC_TYPE_BFILE;
}

// The SQL type under which a fetched value of `type` (elements of `elementSize` bytes) goes
// through a translation library; 0 for the types that are not translated with the block (the
// long types, the large objects and the cursors).
SQLSMALLINT or8TranslationType(std::uint16_t type, std::uint32_t elementSize);

// An Oracle DATE (7 bytes: century + 100, year of the century + 100, month, day, hour + 1,
// minute + 1, second + 1) as a timestamp with fraction 0.
TIMESTAMP_STRUCT or8DateToTimestamp(const std::uint8_t* date);

// One value in internal form: `value` points at `length` bytes of form `type`, inside the
// source or inside the scratch space of the call.
struct Or8InternalValue {
  InternalType type = IT_RAW;
  const void* value = nullptr;
  SQLLEN length = 0;
};

// The scratch space of a conversion: a decoded number or date.
union Or8ValueScratch {
  BaseDecimalDigitRecord digits;
  TIMESTAMP_STRUCT timestamp;
  std::int32_t integer;
  std::int64_t whole;
  double real;
};

// The internal form of `length` bytes of external `type`, as fetched (element layouts of the
// protocol client), for C type `cType`. `wideText` gives character values as IT_WIDE (the
// connection's driver text is UCS-2 or UTF-8), else IT_TEXT; `approximate` marks a NUMBER of a
// floating column. A length beyond what the type's layout holds is cut to it. A whole NUMBER
// of at most 18 digits for an integer C type is IT_SINT32 where it fits, else IT_SINT64 (the
// value is the same; an integer needs no digit record), any other NUMBER IT_DIGITS. False for a value the form cannot take
// (bytes that are not a NUMBER, a type that has no scalar form).
bool or8InternalForm(std::uint16_t type, SQLSMALLINT cType, bool wideText, bool approximate,
                     const std::uint8_t* value, std::uint32_t length, Or8ValueScratch* scratch,
                     Or8InternalValue* out);
