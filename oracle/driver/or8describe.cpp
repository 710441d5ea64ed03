// The description of an Oracle statement's result: the select list described by the server
// and written into the implementation row descriptor.
#include <cstdint>
#include <cstring>

#include "connection/baseconn.h"
#include "descriptor/basetypeinfo.h"
#include "errors/err.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "or8typeinfo.h"
#include "ttc_desc.h"
#include "ttc_statement.h"

namespace {

// State indexes: general error; optional feature not implemented.
constexpr std::uint16_t STATE_GENERAL_ERROR = 60;
constexpr std::uint16_t STATE_NOT_CAPABLE = 102;
// The driver's message for a CLOB column in a Unicode mode.
constexpr std::uint16_t MSG_CLOB_IN_UNICODE = 1209;
// Server errors the describe looks at.
constexpr TTCStatus ORA_NOT_ALL_BOUND = 1008;
constexpr TTCStatus ORA_NO_SUCH_COLUMN = 24334;
// The longest column name kept.
constexpr std::uint32_t MAX_COLUMN_NAME = 128;
// SQLColumns' function id: its describe of a table takes unknown types as one-byte texts.
constexpr std::uint16_t FUNCTION_COLUMNS = 40;
// Length of a ROWID as text, and the long types' column size.
constexpr std::uint32_t ROWID_LENGTH = 18;
constexpr std::uint32_t LONG_SIZE = 2147483647;
// The null value bound at each parameter position for a describe that needs binds.
std::uint8_t g_nullValue[4] = {0, 0, 0, 0};
// Oracle type VARCHAR, used for those null binds.
constexpr std::uint8_t TYPE_VARCHAR = 9;

bool isComputedName(const char* name) { return std::strpbrk(name, "'|(+-/*") != nullptr; }

// The connection's type-information row of a described column: the row named `name` with the
// SQL type `sqlType`. The character columns of a Unicode mode take the rows of the 8-bit types
// (the wide rows, listed first, have the wide types). Null when the connection has no type
// table or no such row.
const BaseTypeInfoRow* typeRow(const BaseConnection& conn, const char* name, SQLSMALLINT sqlType) {
  for (std::uint16_t i = 0; i < conn.m_typeInfoCount && conn.m_typeInfoTable != nullptr; ++i) {
    const BaseTypeInfoRow& row = conn.m_typeInfoTable[i];
    if (row.sqlType == sqlType && row.typeName != nullptr && std::strcmp(row.typeName, name) == 0) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace

NxStatus Or8Statement::describeOnly(bool* nullBound) {
  *nullBound = false;
  bool retried = false;
  for (;;) {
    TTCStatus status = 0;
    do {
      status =
          connection()->checkStatus(ttcStatement->execute(0, TTCStatement::MODE_DESCRIBE_ONLY));
    } while (status == OR8_WOULD_BLOCK);
    if (status == 0) return NxSuccess;
    const std::uint16_t parameters = m_paramMarkers;
    if (status != ORA_NOT_ALL_BOUND || retried || parameters == 0) return NxFailure;
    // The server wants values for the placeholders before it describes: null ones, dropped
    // again by a fresh parse after the describe.
    NxErrorKeeper::clearLastError();
    const std::uint32_t positions = parameters + lobParams.count();
    for (std::uint32_t position = 1; position <= positions; ++position) {
      TTCBind* slot = nullptr;
      status = connection()->checkStatus(ttcStatement->bindByPos(&slot, position, g_nullValue,
                                                                 sizeof g_nullValue, TYPE_VARCHAR,
                                                                 nullptr, nullptr, nullptr));
      if (status != 0) return NxFailure;
    }
    *nullBound = true;
    retried = true;
  }
}

NxStatus Or8Statement::describeColumn(std::uint16_t column, const TTCDesc& desc) {
  auto& record = *static_cast<Or8IRDRecord*>(m_ird->record(static_cast<SQLSMALLINT>(column)));
  Or8Connection* conn = connection();
  const bool wide = conn->m_unicodeInfo.mode1 == 1 || conn->m_unicodeInfo.mode1 == 2;
  record.externalType = desc.externalType;
  record.m_nullable = desc.nullable != 0 ? SQL_NULLABLE : SQL_NO_NULLS;
  record.charsetId = desc.charsetId;
  record.charsetForm = desc.charsetForm;

  // The name: at most 128 bytes; a computed column is read-only and, unless names stay as
  // written, unnamed.
  std::uint32_t nameLength = desc.name != nullptr ? desc.nameLength : 0;
  if (nameLength > MAX_COLUMN_NAME) nameLength = MAX_COLUMN_NAME;
  // A name in the server's set takes up to three bytes a character in the driver's text.
  char name[3 * MAX_COLUMN_NAME + 1] = {};
  if (nameLength > 0) {
    nameLength = static_cast<std::uint32_t>(
        conn->serverTextToDriver(desc.name, nameLength, name, sizeof name));
  }
  if (conn->m_translationLibrary != nullptr && nameLength > 0 &&
      conn->toDriver(SQL_CHAR, name, static_cast<SQLINTEGER>(nameLength)) != NxSuccess) {
    return NxFailure;
  }
  record.m_updatable = SQL_ATTR_READWRITE_UNKNOWN;
  if (isComputedName(name)) {
    record.m_updatable = SQL_ATTR_READONLY;
    if ((conn->m_optionFlags & Or8Option::ColumnNamesAsSpecified) == 0) name[0] = '\0';
  }
  if (record.setName(name, std::strlen(name)) != NxSuccess) return NxFailure;

  bool key = true;
  record.m_flags &= static_cast<std::uint16_t>(~BaseRecFlags::CaseSensitive);
  record.m_searchable = SQL_SEARCHABLE;
  record.m_precision = 0;
  record.m_scale = 0;
  std::uint32_t size = 0;
  std::uint32_t fetchLength = 0;
  // The type-information row: the connection's, by name and SQL type, or the driver's own row
  // of a type the type table does not list (ROWID, a type the driver does not know).
  const char* rowName = nullptr;
  SQLSMALLINT rowType = 0;
  const BaseTypeInfoRow* ownRow = nullptr;
  switch (desc.externalType) {
    case Or8Type::Varchar2:
    case Or8Type::Char: {
      const bool isChar = desc.externalType == Or8Type::Char;
      record.m_type = isChar ? (wide ? SQL_WCHAR : SQL_CHAR) : (wide ? SQL_WVARCHAR : SQL_VARCHAR);
      size = desc.maxLength > 0 ? static_cast<std::uint32_t>(desc.maxLength) : (isChar ? 0 : 128);
      fetchLength = size;
      record.m_flags |= BaseRecFlags::CaseSensitive;
      rowName = isChar ? "CHAR" : "VARCHAR2";
      rowType = isChar ? SQL_CHAR : SQL_VARCHAR;
      break;
    }
    case Or8Type::Number:
      // The scale byte 0x81 (-127) marks a binary-precision number: NUMBER without precision
      // and FLOAT(n), whose precision counts bits. Both are doubles.
      if (desc.scale != 0x81) {
        record.m_type = SQL_DECIMAL;
        record.m_precision = desc.precision;
        record.m_scale = static_cast<std::int8_t>(desc.scale);
        size = desc.precision;
        record.externalType = Or8Type::Varnum;
        fetchLength = (desc.precision + (desc.scale & 1) + 1) / 2 + 3;
        rowType = SQL_DECIMAL;
      } else {
        record.m_type = SQL_DOUBLE;
        size = 15;
        key = false;
        if ((conn->m_optionFlags & Or8Option::NumberAsFloat) != 0) {
          record.externalType = Or8Type::Float;
          fetchLength = 8;
        } else {
          fetchLength = static_cast<std::uint32_t>(desc.maxLength);
        }
        rowType = SQL_DOUBLE;
      }
      rowName = "NUMBER";
      break;
    case Or8Type::Long:
    case Or8Type::Clob:
      if (desc.externalType == Or8Type::Clob && wide) {
        addOdbcError(STATE_GENERAL_ERROR, MSG_CLOB_IN_UNICODE);
        return NxFailure;
      }
      record.m_type = wide ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR;
      record.m_flags |= BaseRecFlags::CaseSensitive;
      record.m_searchable = SQL_PRED_NONE;
      size = LONG_SIZE;
      key = false;
      stmtFlags |= Or8StmtFlags::LongColumns;
      rowName = desc.externalType == Or8Type::Clob ? "CLOB" : "LONG";
      rowType = SQL_LONGVARCHAR;
      break;
    case Or8Type::LongRaw:
    case Or8Type::Blob:
    case Or8Type::Bfile:
      record.m_type = SQL_LONGVARBINARY;
      record.m_searchable = SQL_PRED_NONE;
      size = LONG_SIZE;
      key = false;
      if (desc.externalType == Or8Type::Bfile) record.m_updatable = SQL_ATTR_READONLY;
      stmtFlags |= Or8StmtFlags::LongColumns;
      // Servers before 8.0 list no BLOB row.
      rowName = desc.externalType == Or8Type::Bfile                               ? "BFILE"
                : desc.externalType == Or8Type::Blob && !conn->serverBelow("8.0") ? "BLOB"
                                                                                  : "LONG RAW";
      rowType = SQL_LONGVARBINARY;
      break;
    case Or8Type::Raw:
      record.m_type = SQL_VARBINARY;
      size = static_cast<std::uint32_t>(desc.maxLength);
      fetchLength = size;
      rowName = "RAW";
      rowType = SQL_VARBINARY;
      break;
    case Or8Type::Date:
      record.m_type = SQL_TYPE_TIMESTAMP;
      record.m_intervalCode = SQL_CODE_TIMESTAMP;
      record.m_precision = 19;
      size = 19;
      fetchLength = 7;
      rowName = "DATE";
      rowType = SQL_TYPE_TIMESTAMP;
      break;
    case Or8Type::Rowid:
    case Or8Type::RowidDescriptor:
      record.m_type = SQL_VARCHAR;
      record.m_nullable = SQL_NO_NULLS;
      record.m_updatable = SQL_ATTR_READONLY;
      size = ROWID_LENGTH;
      fetchLength = ROWID_LENGTH;
      ownRow = &or8RowIdTypeInfo;
      break;
    default:
      if (functionInProgress() != FUNCTION_COLUMNS) {
        addOdbcError(STATE_NOT_CAPABLE);
        return NxFailure;
      }
      record.m_type = SQL_VARCHAR;
      record.m_searchable = SQL_PRED_NONE;
      size = 1;
      fetchLength = 1;
      key = false;
      ownRow = &or8UnknownTypeInfo;
      break;
  }
  // The long kinds are read piecewise; a static cursor keeps a part of each value.
  if (size == LONG_SIZE) {
    fetchLength = useStaticCursor != 0 ? conn->m_staticCursorLongColBuffLen + 4 : 0;
  }
  if (ownRow == nullptr && rowName != nullptr) ownRow = typeRow(*conn, rowName, rowType);
  record.setSharedTypeInfo(ownRow);
  record.m_length = size;
  record.m_octetLength = static_cast<SQLLEN>(size);
  record.elementSize = fetchLength;
  record.m_irdFlags &= ~BaseIRDRecord::KeyColumn;
  if (key && name[0] != '\0') record.m_irdFlags |= BaseIRDRecord::KeyColumn;
  return NxSuccess;
}

NxStatus Or8Statement::calcNumResultCols() {
  if ((m_clauses & BaseStmtClauses::CurrentOf) != 0 || definedColumnCount != NOT_DESCRIBED) {
    if ((m_clauses & BaseStmtClauses::CurrentOf) != 0) m_numResultCols = 0;
    m_flags2 |= BaseStmtFlags2::ResultDescribed;
    return NxSuccess;
  }
  bool nullBound = false;
  if ((stmtFlags & Or8StmtFlags::Executed) == 0 && describeOnly(&nullBound) != NxSuccess) {
    return NxFailure;
  }
  stmtFlags &= ~Or8StmtFlags::LongColumns;
  const std::int32_t count = ttcStatement->getColumnCount();
  if (count < 0) {
    connection()->postErrors();
    return NxFailure;
  }
  std::uint16_t described = 0;
  std::uint32_t rowSize = 0;
  for (std::int32_t position = 1; position <= count; ++position) {
    TTCDesc* desc = nullptr;
    TTCStatus status = 0;
    do {
      status = connection()->checkStatus(ttcStatement->getColumnDesc(&desc, position));
    } while (status == OR8_WOULD_BLOCK);
    if (status == ORA_NO_SUCH_COLUMN) {
      NxErrorKeeper::clearLastError();
      break;
    }
    if (status != 0 || desc == nullptr) return NxFailure;
    const auto column = static_cast<std::uint16_t>(position);
    if (allocArrays(column, 1) != NxSuccess) return NxFailure;
    if (describeColumn(column, *desc) != NxSuccess) return NxFailure;
    const auto& record =
        *static_cast<Or8IRDRecord*>(m_ird->record(static_cast<SQLSMALLINT>(column)));
    rowSize += record.elementSize + 2;
    if (record.externalType == Or8Type::Varchar2 || record.externalType == Or8Type::Varnum ||
        record.externalType == Or8Type::Rowid) {
      rowSize += 2;
    }
    described = column;
  }
  m_numResultCols = static_cast<SQLSMALLINT>(described);
  definedColumnCount = described;
  m_flags2 |= BaseStmtFlags2::ResultDescribed;
  if ((stmtFlags & Or8StmtFlags::LongColumns) != 0 || rowSize == 0) {
    rowsPerFetch = 1;
  } else {
    rowsPerFetch = connection()->m_arraySize / rowSize;
    if (rowsPerFetch == 0) rowsPerFetch = 1;
  }
  if (m_stmtOptions.maxRows != 0 && rowsPerFetch > m_stmtOptions.maxRows) {
    rowsPerFetch = static_cast<std::uint32_t>(m_stmtOptions.maxRows);
  }
  // The null binds must not reach the execution: the kept text is parsed afresh.
  if (nullBound && keptSql != nullptr) {
    return sendParse(keptSql, static_cast<std::uint32_t>(std::strlen(keptSql)));
  }
  return NxSuccess;
}
