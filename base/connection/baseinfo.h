// Information values: the tables that SQLGetInfo and the framework's own capability look-ups
// answer from.
//
// A driver describes its data source in a chain of information tables (BaseConnection's
// m_infoTable points at the first); the framework's default table is searched after the chain.
// Each table is sorted by information type, ascending, with no type twice; a type found in an
// earlier table hides the same type in later ones. An entry answers with a number, a text, a
// text of the driver's resource library, a list of texts (answered as their concatenation), or
// the mark "ask the driver", for which the connection's getAskedForInfo hook answers.
//
// BaseConnection::getInfo (declared in baseconn.h, defined in baseinfo.cpp) first derives some
// answers from other answers and from the connection's state, then searches the tables;
// BaseConnection::SQLGetInfo adjusts some answers by the workaround bits and the cursor
// capabilities and writes the result into the application's buffer.
//
// Values are pointer-sized: an entry's value and getInfo's answer hold either the number itself
// or a pointer to text. The information types whose ODBC value is a handle (SQL_DRIVER_HDBC,
// SQL_DRIVER_HENV, SQL_DRIVER_HSTMT, SQL_DRIVER_HLIB, SQL_DRIVER_HDESC) are written to the
// application as SQLULEN whatever the width of their kind.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>

#include "base_export.h"
#include "connection/baseconn.h"

// The framework's own information type that answers the connection's thread capability.
constexpr std::uint16_t BASE_INFO_THREAD_CAPABILITY = 1028;

// The kind of an information value.
enum BaseInfoValType : int {
  BaseInfoNumber16 = 0,      // a 16-bit number (SQLUSMALLINT)
  BaseInfoNumber32 = 1,      // a 32-bit number or bit mask (SQLUINTEGER)
  BaseInfoLimit = 2,         // a 32-bit limit, written like BaseInfoNumber32
  BaseInfoText = 3,          // a NUL-terminated 8-bit text
  BaseInfoResourceText = 4,  // a text of the driver's resource library, by id
  BaseInfoAskDriver = 5,     // answered by the connection's getAskedForInfo hook
  BaseInfoNotFound = 6,      // (result only) no table has the type
  BaseInfoTextList = 7       // a null-terminated array of texts, answered concatenated
};

// The value field of an entry; the entry's kind tells which member is meant.
union BaseInfoValue {
  std::uintptr_t number;    // kinds 0, 1, 2 (the number), 4 (the resource id)
  const char* text;         // kind 3
  const char* const* list;  // kind 7
};

struct BaseInfoEntry {
  std::uint16_t type;
  BaseInfoValue value;
  BaseInfoValType kind;
};

// One table of the chain: `count` entries sorted by type, and the next table (null at the end
// of the driver's chain). `positions`, when given, holds for each type below
// BASE_INFO_POSITIONED_TYPES its entry's position + 1 (0: no entry of the type), so that those
// types are found without a search (baseInfoPositions makes it when the program is built).
constexpr std::uint16_t BASE_INFO_POSITIONED_TYPES = 256;
struct BaseInfoTable {
  std::uint16_t count;
  const BaseInfoTable* next;
  const BaseInfoEntry* entries;
  const std::uint8_t* positions = nullptr;
};

// Entries for the drivers' tables (and the default table), usable in constant initialisers.
constexpr BaseInfoEntry baseInfoNumber16(std::uint16_t type, std::uint16_t number) {
  return {type, {.number = number}, BaseInfoNumber16};
}
constexpr BaseInfoEntry baseInfoNumber32(std::uint16_t type, std::uint32_t number) {
  return {type, {.number = number}, BaseInfoNumber32};
}
constexpr BaseInfoEntry baseInfoLimit(std::uint16_t type, std::uint32_t number) {
  return {type, {.number = number}, BaseInfoLimit};
}
constexpr BaseInfoEntry baseInfoText(std::uint16_t type, const char* text) {
  return {type, {.text = text}, BaseInfoText};
}
constexpr BaseInfoEntry baseInfoResource(std::uint16_t type, std::uint16_t id) {
  return {type, {.number = id}, BaseInfoResourceText};
}
constexpr BaseInfoEntry baseInfoAsk(std::uint16_t type) {
  return {type, {.number = 0}, BaseInfoAskDriver};
}
constexpr BaseInfoEntry baseInfoList(std::uint16_t type, const char* const* list) {
  return {type, {.list = list}, BaseInfoTextList};
}

// The `positions` of a table of the `entries` (at most 254 of them, sorted by type).
struct BaseInfoPositions {
  std::uint8_t of[BASE_INFO_POSITIONED_TYPES];
};
template <std::size_t N>
constexpr BaseInfoPositions baseInfoPositions(const BaseInfoEntry (&entries)[N]) {
  static_assert(N < 255, "a position takes one byte");
  BaseInfoPositions positions{};
  for (std::size_t i = 0; i < N; ++i) {
    if (entries[i].type < BASE_INFO_POSITIONED_TYPES) {
      positions.of[entries[i].type] = static_cast<std::uint8_t>(i + 1);
    }
  }
  return positions;
}

// A number in getInfo's (and getAskedForInfo's) pointer-sized value, and back.
inline void baseInfoSetNumber(void** value, std::uintptr_t number) {
  *value = reinterpret_cast<void*>(number);
}
inline std::uintptr_t baseInfoNumber(const void* value) {
  return reinterpret_cast<std::uintptr_t>(value);
}

// The framework's default table (173 entries; its `next` is null).
DRVBASE_API const BaseInfoTable& baseDefaultInfoTable();

// Searches `table` and the tables chained behind it (binary search in each), then the default
// table unless the chain ended with it; null starts at the default table. A hit copies the
// entry's value into *value and its kind into *kind; without one *kind is BaseInfoNotFound and
// *value is left alone. Posts nothing.
DRVBASE_API void lookupInfoTable(const BaseInfoTable* table, std::uint16_t type, void** value,
                                 BaseInfoValType* kind);

// The kind of an information type without a connection: text for 16 (database name), 18 (DBMS
// version) and 47 (user name); 32-bit for 26, 49, 50, 51, 52 and 72; 16-bit for 30, 35 and
// 107; else the default table's kind. NxFailure, with *kind BaseInfoNotFound and nothing
// posted, when the type is none of these.
DRVBASE_API NxStatus findInfoType(std::uint16_t type, BaseInfoValType* kind);

// True for the information types that ODBC leaves undefined inside its own ranges (174 to 999,
// 10006 to 10020): asking for one is "information type out of range" rather than "not
// supported".
DRVBASE_API bool baseInfoTypeOutOfRange(std::uint16_t type);

// How a wide-character SQLGetInfo hands an answer of `type` back to the application.
enum BaseInfoWideForm : int {
  BaseInfoWideNotText = 0,    // not a text: the buffer passes unchanged
  BaseInfoWideConverted = 1,  // the 8-bit text is converted to UCS-2
  BaseInfoWideUnchanged = 2   // the 8-bit text is copied back as it is
};
// A text answer is converted to UCS-2, except for the framework's own types (1011 and above)
// asked by an ANSI application, which get the 8-bit text unchanged. An ANSI application is one
// whose connection was opened through an ANSI connect entry point (flag word 1 bit 1); unixODBC
// never declares one itself.
DRVBASE_API BaseInfoWideForm baseInfoWideForm(const BaseConnection& connection, std::uint16_t type);
