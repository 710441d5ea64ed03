// The information table of an Informix connection, and the answers it leaves to the connection
// (getAskedForInfo) because they depend on the logon, the server's version or the database.
#include "infinfo.h"

#include <cstring>

#include "errors/err.h"
#include "infconn.h"
#include "infversion.h"

namespace {

// The qualifier term of SQLGetInfo, a text of the driver's resource library.
constexpr std::uint16_t STR_QUALIFIER_TERM = 20104;
// Room for SQL_DBMS_VER.
constexpr std::size_t DBMS_VER_SIZE = 32;

constexpr BaseInfoEntry ENTRIES[] = {
    baseInfoAsk(8),                     // SQL_FETCH_DIRECTION
    baseInfoAsk(13),                    // SQL_SERVER_NAME
    baseInfoNumber16(15, 1),            // SQL_ODBC_SQL_CONFORMANCE
    baseInfoAsk(18),                    // SQL_DBMS_VER
    baseInfoText(19, "Y"),              // SQL_ACCESSIBLE_TABLES
    baseInfoText(20, "Y"),              // SQL_ACCESSIBLE_PROCEDURES
    baseInfoText(21, "Y"),              // SQL_PROCEDURES
    baseInfoNumber16(22, 0),            // SQL_CONCAT_NULL_BEHAVIOR
    baseInfoAsk(23),                    // SQL_CURSOR_COMMIT_BEHAVIOR
    baseInfoAsk(24),                    // SQL_CURSOR_ROLLBACK_BEHAVIOR
    baseInfoAsk(26),                    // SQL_DEFAULT_TXN_ISOLATION
    baseInfoAsk(28),                    // SQL_IDENTIFIER_CASE
    baseInfoAsk(29),                    // SQL_IDENTIFIER_QUOTE_CHAR
    baseInfoAsk(30),                    // SQL_MAX_COLUMN_NAME_LEN
    baseInfoAsk(32),                    // SQL_MAX_OWNER_NAME_LEN
    baseInfoNumber16(33, 18),           // SQL_MAX_PROCEDURE_NAME_LEN
    baseInfoAsk(34),                    // SQL_MAX_QUALIFIER_NAME_LEN
    baseInfoAsk(35),                    // SQL_MAX_TABLE_NAME_LEN
    baseInfoText(37, "N"),              // SQL_MULTIPLE_ACTIVE_TXN
    baseInfoAsk(41),                    // SQL_QUALIFIER_NAME_SEPARATOR
    baseInfoAsk(42),                    // SQL_QUALIFIER_TERM
    baseInfoAsk(44),                    // SQL_SCROLL_OPTIONS
    baseInfoAsk(46),                    // SQL_TXN_CAPABLE
    baseInfoAsk(47),                    // SQL_USER_NAME
    baseInfoAsk(49),                    // SQL_NUMERIC_FUNCTIONS
    baseInfoAsk(50),                    // SQL_STRING_FUNCTIONS
    baseInfoNumber32(51, 3),            // SQL_SYSTEM_FUNCTIONS
    baseInfoAsk(52),                    // SQL_TIMEDATE_FUNCTIONS
    baseInfoAsk(72),                    // SQL_TXN_ISOLATION_OPTION
    baseInfoAsk(78),                    // SQL_LOCK_TYPES
    baseInfoNumber32(86, 0xB),          // SQL_ALTER_TABLE
    baseInfoText(87, "Y"),              // SQL_COLUMN_ALIAS
    baseInfoText(89, "COBOL,OUT,PLI"),  // SQL_KEYWORDS
    baseInfoNumber16(93, 2),            // SQL_QUOTED_IDENTIFIER_CASE
    baseInfoAsk(98),                    // SQL_MAX_COLUMNS_IN_INDEX
    baseInfoAsk(102),                   // SQL_MAX_INDEX_SIZE
    baseInfoNumber32(109, 0x150),       // SQL_TIMEDATE_ADD_INTERVALS
    baseInfoNumber32(110, 0x150),       // SQL_TIMEDATE_DIFF_INTERVALS
    baseInfoText(113, "Y"),             // SQL_LIKE_ESCAPE_CLAUSE
    baseInfoNumber32(115, 0x6B),        // SQL_OJ_CAPABILITIES
    baseInfoNumber32(132, 1),           // SQL_CREATE_TABLE
    baseInfoNumber32(134, 3),           // SQL_CREATE_VIEW
    baseInfoNumber32(141, 7),           // SQL_DROP_TABLE
    baseInfoNumber32(143, 7),           // SQL_DROP_VIEW
    baseInfoAsk(150),                   // SQL_KEYSET_CURSOR_ATTRIBUTES1
    baseInfoAsk(151),                   // SQL_KEYSET_CURSOR_ATTRIBUTES2
    baseInfoAsk(162),                   // SQL_SQL92_REVOKE
    baseInfoAsk(167),                   // SQL_STATIC_CURSOR_ATTRIBUTES1
    baseInfoAsk(168),                   // SQL_STATIC_CURSOR_ATTRIBUTES2
    baseInfoText(1012, "ROWID"),        // pseudo-columns
    baseInfoNumber16(1021, 2),
    baseInfoAsk(1024),            // isolation other than dirty read
    baseInfoNumber16(10005, 80),  // SQL_MAX_IDENTIFIER_LEN
};
constexpr std::uint16_t ENTRY_COUNT = sizeof ENTRIES / sizeof ENTRIES[0];

constexpr bool sortedByType() {
  for (std::uint16_t i = 1; i < ENTRY_COUNT; ++i) {
    if (ENTRIES[i - 1].type >= ENTRIES[i].type) return false;
  }
  return true;
}
static_assert(sortedByType(), "the information table is searched by halves");

constexpr BaseInfoPositions POSITIONS = baseInfoPositions(ENTRIES);
constexpr BaseInfoTable TABLE = {ENTRY_COUNT, nullptr, ENTRIES, POSITIONS.of};

// Connect attributes: long name, label id, kind, check value or choices, short name, browse
// level, optional, default, maximum length.
constexpr BaseConnectAttr CONNECT_ATTRS[] = {
    {"Description", 402, 0, nullptr, "", 0, 1, nullptr, 80},
    {"HostName", 300, 0, nullptr, "Host", 1, 0, nullptr, 80},
    {"PortNumber", 301, 0, nullptr, "Port", 1, 0, nullptr, 18},
    {"ServerName", 302, 0, nullptr, "SRVR", 1, 0, nullptr, 18},
    {"Database", 303, 0, nullptr, "", 0, 1, nullptr, 256},
    {"LogonID", 304, 0, nullptr, "UID", 1, 0, nullptr, 8},
    {"ApplicationUsingThreads", 313, 2, "1", "AUT", 1, 1, "1", 0},
    {"CancelDetectInterval", 310, 4, "0 - None,05 Sec.,10 Sec.,30 Sec.,60 Sec.", "", 0, 1,
     "0 - None", 0},
    {"TrimBlankFromIndexName", 318, 2, "1", "TBFIN", 1, 1, "1", 0},
};

// A new copy of `text` as getInfo's value; null when memory runs out (posted).
void* newText(const char* text) {
  char* copy = ramAllocStr(text != nullptr ? text : "");
  if (copy == nullptr) NxErrorKeeper::addMemoryError();
  return copy;
}

}  // namespace

const BaseInfoTable& infInfoTable() { return TABLE; }

const BaseConnectAttr* infConnectAttrs(std::uint16_t* count) {
  *count = sizeof CONNECT_ATTRS / sizeof CONNECT_ATTRS[0];
  return CONNECT_ATTRS;
}

NxStatus InfConnection::getAskedForInfo(std::uint16_t infoType, void** value,
                                        BaseInfoValType* kind) {
  const bool logged = loggedOn();
  const bool longNames = m_versionText != nullptr && infLongNames(m_versionText);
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
      return number(0x3F, BaseInfoNumber32);
    case SQL_SERVER_NAME:
      return text(m_serverName);
    case SQL_DBMS_VER: {
      char version[DBMS_VER_SIZE];
      infDbmsVersion(m_versionText, version, sizeof version);
      return text(version);
    }
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
      // Cursors are declared with hold: they survive the end of a transaction.
      return number(SQL_CB_PRESERVE, BaseInfoNumber16);
    case SQL_DEFAULT_TXN_ISOLATION:
      // What a logged-on connection starts with: repeatable read on an ANSI database (the
      // ODBC level that maps to it), committed read on any other; none on a database without
      // transactions.
      if (!logged) return number(SQL_TXN_READ_UNCOMMITTED, BaseInfoNumber32);
      if (!transactionLog()) return number(0, BaseInfoNumber32);
      return number(ansiDatabase() ? SQL_TXN_SERIALIZABLE : SQL_TXN_READ_COMMITTED,
                    BaseInfoNumber32);
    case SQL_IDENTIFIER_CASE:
      return number(SQL_IC_LOWER, BaseInfoNumber16);
    case SQL_IDENTIFIER_QUOTE_CHAR:
      return text(ansiDatabase() ? "`" : " ");
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_TABLE_NAME_LEN:
      return number(longNames ? 128 : 18, BaseInfoNumber16);
    case SQL_MAX_OWNER_NAME_LEN:
      return number(longNames ? 32 : 8, BaseInfoNumber16);
    case SQL_MAX_QUALIFIER_NAME_LEN:
      return number(logged ? 80 : 0, BaseInfoNumber16);
    case SQL_QUALIFIER_NAME_SEPARATOR:
      return text(logged ? ":" : "");
    case SQL_QUALIFIER_TERM:
      return number(logged ? STR_QUALIFIER_TERM : 0, BaseInfoResourceText);
    case SQL_SCROLL_OPTIONS:
      return number(0x13, BaseInfoNumber32);
    case SQL_TXN_CAPABLE:
      // A database with a transaction log takes DDL and DML in its transactions; one without
      // a log has none.
      return number(logged && !transactionLog() ? SQL_TC_NONE : SQL_TC_ALL, BaseInfoNumber16);
    case SQL_USER_NAME:
      return text(m_userName);
    case SQL_NUMERIC_FUNCTIONS:
      return number(m_numericFunctions, BaseInfoNumber32);
    case SQL_STRING_FUNCTIONS:
      return number(m_stringFunctions, BaseInfoNumber32);
    case SQL_TIMEDATE_FUNCTIONS:
      return number(m_timedateFunctions, BaseInfoNumber32);
    case SQL_TXN_ISOLATION_OPTION:
      return number(logged
                        ? SQL_TXN_READ_UNCOMMITTED | SQL_TXN_READ_COMMITTED | SQL_TXN_SERIALIZABLE
                        : SQL_TXN_READ_UNCOMMITTED,
                    BaseInfoNumber32);
    case SQL_LOCK_TYPES:
      return number(SQL_LCK_NO_CHANGE, BaseInfoNumber32);
    case SQL_MAX_COLUMNS_IN_INDEX:
      return number(logged ? 16 : 8, BaseInfoNumber16);
    case SQL_MAX_INDEX_SIZE:
      return number(logged ? 255 : 120, BaseInfoLimit);
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
      return number(0xE007, BaseInfoNumber32);
    case SQL_KEYSET_CURSOR_ATTRIBUTES2:
      return number(0x90E9, BaseInfoNumber32);
    case SQL_STATIC_CURSOR_ATTRIBUTES2:
      return number(0x9089, BaseInfoNumber32);
    case SQL_SQL92_REVOKE:
      return number(logged ? 0x60 : 0, BaseInfoNumber32);
    case 1024:
      return number(m_isolationLevel != InfDirtyRead ? 2 : 0, BaseInfoNumber16);
    default:
      // Any other type: success without an answer.
      *kind = BaseInfoNotFound;
      return NxSuccess;
  }
}
