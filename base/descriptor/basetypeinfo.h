// One row of a connection's type information: what SQLGetTypeInfo lists for a data type, and
// what an implementation descriptor record answers for its type name, local type name and
// literal prefix and suffix.
//
// A driver fills a table of such rows when it connects; records point at a row of that table
// and share it with the connection, or own a copy (with its own texts) once one of its values
// was changed for that record alone.
#pragma once

#include <sql.h>

#include <cstdint>

// Bits of BaseTypeInfoRow::flags.
namespace BaseTypeInfoFlags {
constexpr std::uint16_t Unsigned = 0x01;
constexpr std::uint16_t CaseSensitive = 0x04;
constexpr std::uint16_t FixedPrecScale = 0x08;  // money types
constexpr std::uint16_t AutoUnique = 0x10;
}  // namespace BaseTypeInfoFlags

struct BaseTypeInfoRow {
  const char* typeName;       // null: none
  std::uint16_t localNameId;  // resource id of the driver's local type name; 0: none
  SQLSMALLINT sqlType;
  SQLULEN columnSize;
  const char* literalPrefix;  // null: none
  const char* literalSuffix;  // null: none
  std::uint16_t createParamsId;
  SQLSMALLINT nullable;
  SQLSMALLINT searchable;
  std::uint16_t flags;  // BaseTypeInfoFlags
  SQLSMALLINT minimumScale;
  SQLSMALLINT maximumScale;
  SQLSMALLINT intervalPrecision;
};
