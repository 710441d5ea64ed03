// Column and parameter descriptions of the Informix protocol client.
//
// SQLIColumnInfo describes one result column (as a prepare's describe reply gave it) or one
// parameter value the driver passes; SQLIDescribeInfo is a counted array of them. The value and
// indicator buffers belong to the driver; the names belong to the description (sqli_describe.h
// frees them). Values are held in the forms of sqli_values.h.
#pragma once

#include <cstddef>
#include <cstdint>

// Informix type codes: the low byte of a type code. The high byte carries flags.
enum SQLIType : std::uint16_t {
  SQLI_CHAR = 0,
  SQLI_SMALLINT = 1,
  SQLI_INTEGER = 2,
  SQLI_FLOAT = 3,
  SQLI_SMALLFLOAT = 4,
  SQLI_DECIMAL = 5,
  SQLI_SERIAL = 6,
  SQLI_DATE = 7,
  SQLI_MONEY = 8,
  SQLI_DATETIME = 10,
  SQLI_BYTE = 11,
  SQLI_TEXT = 12,
  SQLI_VARCHAR = 13,
  SQLI_INTERVAL = 14,
  SQLI_NCHAR = 15,
  SQLI_NVARCHAR = 16,
  SQLI_INT8 = 17,
  SQLI_SERIAL8 = 18,
  SQLI_UDT_VARIABLE = 40,  // variable-length extended type
  SQLI_UDT_FIXED = 41,     // fixed-length extended type
  SQLI_LVARCHAR = 43,
  SQLI_SMART_LOB = 44,
  SQLI_BOOLEAN = 45,
};

// Flag of a type code: a distinct type, whose source type stands in for its extended id.
constexpr std::uint16_t SQLI_TYPE_DISTINCT = 0x800;

// Extended type ids.
enum SQLIExtendedId : std::int32_t {
  SQLI_XID_LVARCHAR = 1,
  SQLI_XID_BOOLEAN = 5,
  SQLI_XID_BLOB = 10,
  SQLI_XID_CLOB = 11,
};

struct SQLIColumnInfo {
  std::uint16_t type;           // type code with flags
  std::int32_t length;          // encoded length: DECIMAL precision * 256 + scale, DATETIME and
                                // INTERVAL the qualifier
  void* data;                   // the value buffer, or null
  std::int16_t* indicator;      // -1 null, 0 not null; or null
  char* name;                   // column name (owned by the description)
  std::uintptr_t driverUse[4];  // for the driver; zeroed by the describe
  std::int32_t extendedId;
  char* extendedName;  // extended type name (owned by the description)
  std::int16_t extendedNameLength;
  std::int16_t ownerNameLength;
  std::int32_t sourceType;  // source type of a distinct type
  char* ownerName;          // extended type owner (owned by the description)
  std::uint32_t dataSize;   // bytes of `data`: values are cut or refused to fit it
  std::int32_t position;    // start of the value in a tuple slot
};

struct SQLIDescribeInfo {
  std::int16_t count;
  SQLIColumnInfo* columns;
};

inline std::uint8_t sqliBaseType(std::uint16_t type) { return static_cast<std::uint8_t>(type); }

// The extended id that tells what a column is: its source type for a distinct type.
inline std::int32_t sqliEffectiveExtendedId(const SQLIColumnInfo& c) {
  return (c.type & SQLI_TYPE_DISTINCT) != 0 ? c.sourceType : c.extendedId;
}

// A BLOB or CLOB: a BYTE, TEXT or extended column whose effective extended id says so.
inline bool sqliIsSmartLob(const SQLIColumnInfo& c) {
  const std::uint8_t base = sqliBaseType(c.type);
  const std::int32_t x = sqliEffectiveExtendedId(c);
  return (base == SQLI_BYTE || base == SQLI_TEXT || base == SQLI_UDT_VARIABLE ||
          base == SQLI_UDT_FIXED) &&
         (x == SQLI_XID_BLOB || x == SQLI_XID_CLOB);
}

// A parameter type whose value is a long value (an SQLIBlobValue): BYTE, TEXT, and the
// fixed-length extended type that a smart large object's parameter takes.
inline bool sqliIsLongValueType(std::uint16_t type) {
  const std::uint8_t base = sqliBaseType(type);
  return base == SQLI_BYTE || base == SQLI_TEXT || base == SQLI_UDT_FIXED;
}

// The size of a value buffer that takes every value of the column whole, for the driver to
// allocate (texts with their NUL; the value forms of sqli_values.h otherwise); 0 for a type
// that has no value form.
std::uint32_t sqliValueSize(const SQLIColumnInfo& c);
