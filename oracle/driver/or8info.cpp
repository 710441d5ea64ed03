// The information table of an Oracle connection, and the answers it leaves to the connection
// (getAskedForInfo) because they depend on the server's release or on the connection's options.
#include "or8info.h"

#include <cstdio>
#include <cstring>

#include "or8conn.h"

namespace {

using N16 = std::uint16_t;

constexpr const char* KEYWORDS =
    "ACCESS,AUDIT,BLOB,BFILE,CLOB,CLUSTER,COMMENT,COMPRESS,EXCLUSIVE,FILE,IDENTIFIED,INCREMENT,"
    "INITIAL,LOCK,LONG,MAXEXTENTS,MINUS,MODE,MODIFY,NOAUDIT,NOCOMPRESS,NOWAIT,NUMBER,OFFLINE,"
    "ONLINE,PCTFREE,RAW,RENAME,RESOURCE,ROW,ROWID,ROWLABEL,ROWNUM,SHARE,START,SUCCESSFUL,SYNONYM,"
    "SYSDATE,TRIGGER,UID,VALIDATE,VARCHAR2";

constexpr BaseInfoEntry ENTRIES[] = {
    baseInfoAsk(8),                  // SQL_FETCH_DIRECTION
    baseInfoAsk(9),                  // SQL_ODBC_API_CONFORMANCE
    baseInfoAsk(13),                 // SQL_SERVER_NAME
    baseInfoNumber16(15, 1),         // SQL_ODBC_SQL_CONFORMANCE
    baseInfoText(17, "Oracle"),      // SQL_DBMS_NAME
    baseInfoAsk(18),                 // SQL_DBMS_VER
    baseInfoText(19, "Y"),           // SQL_ACCESSIBLE_TABLES
    baseInfoText(20, "Y"),           // SQL_ACCESSIBLE_PROCEDURES
    baseInfoNumber32(26, 2),         // SQL_DEFAULT_TXN_ISOLATION
    baseInfoText(27, "Y"),           // SQL_EXPRESSIONS_IN_ORDERBY
    baseInfoText(29, "\""),          // SQL_IDENTIFIER_QUOTE_CHAR
    baseInfoNumber16(30, 30),        // SQL_MAX_COLUMN_NAME_LEN
    baseInfoNumber16(32, 30),        // SQL_MAX_SCHEMA_NAME_LEN
    baseInfoNumber16(33, 61),        // SQL_MAX_PROCEDURE_NAME_LEN
    baseInfoNumber16(34, 128),       // SQL_MAX_CATALOG_NAME_LEN
    baseInfoNumber16(35, 30),        // SQL_MAX_TABLE_NAME_LEN
    baseInfoAsk(36),                 // SQL_MULT_RESULT_SETS
    baseInfoText(41, "@"),           // SQL_CATALOG_NAME_SEPARATOR
    baseInfoAsk(44),                 // SQL_SCROLL_OPTIONS
    baseInfoNumber16(46, 3),         // SQL_TXN_CAPABLE
    baseInfoNumber32(48, 1),         // SQL_CONVERT_FUNCTIONS
    baseInfoNumber32(49, 0xd8ff61),  // SQL_NUMERIC_FUNCTIONS
    baseInfoNumber32(50, 0x77fff),   // SQL_STRING_FUNCTIONS
    baseInfoNumber32(51, 5),         // SQL_SYSTEM_FUNCTIONS
    baseInfoNumber32(52, 0x1fdff),   // SQL_TIMEDATE_FUNCTIONS
    baseInfoNumber32(56, 128),       // SQL_CONVERT_CHAR
    baseInfoNumber32(58, 1),         // SQL_CONVERT_DECIMAL
    baseInfoNumber32(59, 1),         // SQL_CONVERT_DOUBLE
    baseInfoNumber32(60, 1),         // SQL_CONVERT_FLOAT
    baseInfoNumber32(61, 1),         // SQL_CONVERT_INTEGER
    baseInfoNumber32(63, 1),         // SQL_CONVERT_NUMERIC
    baseInfoNumber32(64, 1),         // SQL_CONVERT_REAL
    baseInfoNumber32(70, 128),       // SQL_CONVERT_VARCHAR
    baseInfoAsk(72),                 // SQL_TXN_ISOLATION_OPTION
    baseInfoAsk(81),                 // SQL_GETDATA_EXTENSIONS
    baseInfoNumber16(85, 0),         // SQL_NULL_COLLATION
    baseInfoNumber32(86, 0x7b009),   // SQL_ALTER_TABLE
    baseInfoText(87, "Y"),           // SQL_COLUMN_ALIAS
    baseInfoText(89, KEYWORDS),      // SQL_KEYWORDS
    baseInfoText(90, "N"),           // SQL_ORDER_BY_COLUMNS_IN_SELECT
    baseInfoText(94, "$#"),          // SQL_SPECIAL_CHARACTERS
    baseInfoAsk(98),                 // SQL_MAX_COLUMNS_IN_INDEX
    baseInfoAsk(99),                 // SQL_MAX_COLUMNS_IN_ORDER_BY
    baseInfoAsk(101),                // SQL_MAX_COLUMNS_IN_TABLE
    baseInfoNumber32(109, 80),       // SQL_TIMEDATE_ADD_INTERVALS
    baseInfoNumber32(110, 80),       // SQL_TIMEDATE_DIFF_INTERVALS
    baseInfoText(113, "Y"),          // SQL_LIKE_ESCAPE_CLAUSE
    baseInfoNumber16(114, 2),        // SQL_CATALOG_LOCATION
    baseInfoNumber32(115, 107),      // SQL_OJ_CAPABILITIES
    baseInfoAsk(121),                // SQL_BATCH_SUPPORT
    baseInfoNumber32(131, 3),        // SQL_CREATE_SCHEMA
    baseInfoNumber32(132, 1),        // SQL_CREATE_TABLE
    baseInfoNumber32(134, 3),        // SQL_CREATE_VIEW
    baseInfoAsk(150),                // SQL_KEYSET_CURSOR_ATTRIBUTES1
    baseInfoAsk(151),                // SQL_KEYSET_CURSOR_ATTRIBUTES2
    baseInfoNumber32(154, 2),        // SQL_PARAM_ARRAY_SELECTS
    baseInfoNumber32(158, 16),       // SQL_SQL92_NUMERIC_VALUE_FUNCTIONS
    baseInfoNumber32(160, 0x3e07),   // SQL_SQL92_PREDICATES
    baseInfoAsk(167),                // SQL_STATIC_CURSOR_ATTRIBUTES1
    baseInfoAsk(168),                // SQL_STATIC_CURSOR_ATTRIBUTES2
    baseInfoText(1012, "CURRVAL,NEXTVAL,ROWID,ROWNUM,LEVEL"),
    baseInfoText(1014, "START WITH,CONNECT BY,INTERSECT,MINUS"),
    baseInfoText(1016, "$#_0123456789"),
    baseInfoText(1019, "$#_0123456789"),
    baseInfoAsk(1021),
    baseInfoNumber16(1024, 2),
    baseInfoNumber16(1026, 3),
    baseInfoAsk(10002),           // SQL_DESCRIBE_PARAMETER
    baseInfoNumber16(10005, 30),  // SQL_MAX_IDENTIFIER_LEN
    baseInfoAsk(10021),           // SQL_ASYNC_MODE
    baseInfoLimit(10022, 0),      // SQL_MAX_ASYNC_CONCURRENT_STATEMENTS
};
static_assert(sizeof ENTRIES / sizeof ENTRIES[0] == 71);

constexpr BaseInfoPositions POSITIONS = baseInfoPositions(ENTRIES);
constexpr BaseInfoTable TABLE = {71, nullptr, ENTRIES, POSITIONS.of};

// Connect attributes: long name, label id, kind, check value or choices, short name, browse
// level, optional, default, maximum length.
constexpr BaseConnectAttr CONNECT_ATTRS[] = {
    {"ArraySize", 305, 0, nullptr, "AS", 1, 1, "60000", 10},
    {"CatalogOptions", 307, 2, "1", "CO", 1, 1, "0", 0},
    {"Description", 402, 0, nullptr, "", 0, 1, nullptr, 80},
    {"LockTimeOut", 317, 4, "0 - NoWait,-1 - Wait", "LTO", 1, 1, "-1 - Wait", 0},
    {"LogonID", 303, 0, nullptr, "UID", 1, 0, nullptr, 30},
    {"ProcedureRetResults", 306, 2, "1", "PRR", 1, 1, "0", 0},
    {"HostName", 300, 0, nullptr, "Host", 1, 0, nullptr, 100},
    {"PortNumber", 301, 0, nullptr, "Port", 1, 0, "1521", 10},
    {"SID", 302, 0, nullptr, "", 1, 0, "ORCL", 10},
    {"EnableStaticCursorsForLongData", 319, 2, "1", "ESCLD", 1, 1, "0", 0},
    {"UseCurrentSchema", 320, 2, "1", "UCS", 1, 1, "1", 0},
    {"ApplicationUsingThreads", 313, 2, "1", "AUT", 1, 1, "1", 0},
    {"EnableDescribeParam", 309, 2, "1", "EDP", 1, 1, "0", 0},
    {"DescribeAtPrepare", 322, 2, "1", "DAP", 1, 1, "0", 0},
};

// A new copy of `text` as getInfo's value; null when memory runs out (posted).
void* newText(const char* text) {
  const std::size_t length = std::strlen(text);
  char* copy = static_cast<char*>(ramAlloc(length + 1));
  if (copy == nullptr) {
    addOdbcError(61);
    return nullptr;
  }
  std::memcpy(copy, text, length + 1);
  return copy;
}

// The first three dot-separated numbers of a release text, each followed by a "."; false when
// they cannot all be read.
bool releaseNumbers(const char* version, unsigned* numbers) {
  const char* p = version;
  for (int i = 0; i < 3; ++i) {
    if (*p < '0' || *p > '9') return false;
    unsigned value = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + static_cast<unsigned>(*p - '0');
      if (value > 9999) return false;
      ++p;
    }
    if (*p != '.') return false;
    ++p;
    numbers[i] = value;
  }
  return true;
}

}  // namespace

const BaseInfoTable& or8InfoTable() { return TABLE; }

const BaseConnectAttr* or8ConnectAttrs(std::uint16_t* count) {
  *count = sizeof CONNECT_ATTRS / sizeof CONNECT_ATTRS[0];
  return CONNECT_ATTRS;
}

NxStatus Or8Connection::getAskedForInfo(std::uint16_t infoType, void** value,
                                        BaseInfoValType* kind) {
  const bool scrollable = m_enableScrollableCursors != 0;
  const bool results = (m_optionFlags & Or8Option::ProcedureRetResults) != 0;
  const bool old = serverBelow("8.0");
  auto number = [&](std::uintptr_t n, BaseInfoValType k) {
    baseInfoSetNumber(value, n);
    *kind = k;
    return NxSuccess;
  };
  auto text = [&](const char* t) {
    *value = newText(t);
    *kind = BaseInfoText;
    return *value != nullptr ? NxSuccess : NxFailure;
  };
  switch (infoType) {
    case SQL_FETCH_DIRECTION:
      return number(scrollable ? 63 : 1, BaseInfoNumber32);
    case SQL_ODBC_API_CONFORMANCE:
      return number(m_enableDescribeParam != 0 && scrollable ? 2 : 1, BaseInfoNumber16);
    case SQL_SERVER_NAME:
      return text(m_hostName != nullptr ? m_hostName : "");
    case SQL_DBMS_VER: {
      const char* version = m_serverVersion != nullptr ? m_serverVersion : "";
      unsigned numbers[3] = {8, 0, 3};
      if (!releaseNumbers(version, numbers)) {
        numbers[0] = 8;
        numbers[1] = 0;
        numbers[2] = 3;
      }
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%02u.%02u.%04u Oracle ", numbers[0], numbers[1],
                    numbers[2]);
      const std::size_t head = std::strlen(buffer);
      const std::size_t tail = std::strlen(version);
      char* answer = static_cast<char*>(ramAlloc(head + tail + 1));
      if (answer == nullptr) {
        addOdbcError(61);
        return NxFailure;
      }
      std::memcpy(answer, buffer, head);
      std::memcpy(answer + head, version, tail + 1);
      *value = answer;
      *kind = BaseInfoText;
      return NxSuccess;
    }
    case SQL_MULT_RESULT_SETS:
      return text(results ? "Y" : "N");
    case SQL_SCROLL_OPTIONS:
      return number(scrollable ? 19 : 1, BaseInfoNumber32);
    case SQL_TXN_ISOLATION_OPTION:
      return number(10, BaseInfoNumber32);
    case SQL_GETDATA_EXTENSIONS:
      return number(15, BaseInfoNumber32);
    case SQL_MAX_COLUMNS_IN_INDEX:
      return number(old ? 16 : 32, BaseInfoNumber16);
    case SQL_MAX_COLUMNS_IN_ORDER_BY:
      return number(old ? 0 : 255, BaseInfoNumber16);
    case SQL_MAX_COLUMNS_IN_TABLE:
      return number(old ? 254 : 1000, BaseInfoNumber16);
    case SQL_BATCH_SUPPORT:
      return number(results ? 4 : 0, BaseInfoNumber32);
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
      return number(scrollable ? 57351 : 0, BaseInfoNumber32);
    case SQL_KEYSET_CURSOR_ATTRIBUTES2:
      return number(scrollable ? 37097 : 0, BaseInfoNumber32);
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
      return number(scrollable ? 57351 : 0, BaseInfoNumber32);
    case SQL_STATIC_CURSOR_ATTRIBUTES2:
      return number(scrollable ? 37001 : 0, BaseInfoNumber32);
    case 1021:
      return number((m_optionFlags & Or8Option::SlowSpecialColumns) != 0 ? 65535 : 1,
                    BaseInfoNumber16);
    case SQL_DESCRIBE_PARAMETER:
      return text(m_enableDescribeParam != 0 ? "Y" : "N");
    case SQL_ASYNC_MODE:
      return number(0, BaseInfoNumber32);
    default:
      // Any other type: success without an answer.
      *kind = BaseInfoNotFound;
      return NxSuccess;
  }
}
