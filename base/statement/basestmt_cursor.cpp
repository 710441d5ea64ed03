// The cursor attributes: the cursor type and concurrency an application asks for, changed to
// what the driver offers, and the ODBC 2 scroll options.
#include "connection/baseconn.h"
#include "statement/basestmt.h"

namespace {

// These numbers are arguments to addOdbcError and addOdbcWarning, not SQLSTATE text. The first
// goes with a call that still succeeds; the other two go with NxFailure.
constexpr std::uint16_t kStateValueChanged = 9;
constexpr std::uint16_t kStateInvalidValue = 81;
constexpr std::uint16_t kStateNotCapable = 102;

// The SQL_SCROLL_CONCURRENCY bit of a concurrency (SQL_CONCUR_READ_ONLY to SQL_CONCUR_VALUES);
// 0 for any other value.
std::uint32_t concurrencyBit(SQLULEN concurrency) {
  // The zero result doubles as the validity test: adjustCursorAttribute and setScrollOptions both
  // refuse a concurrency that has no bit here.
  switch (concurrency) {
    case SQL_CONCUR_READ_ONLY:
      return SQL_SCCO_READ_ONLY;
    case SQL_CONCUR_LOCK:
      return SQL_SCCO_LOCK;
    case SQL_CONCUR_ROWVER:
      return SQL_SCCO_OPT_ROWVER;
    case SQL_CONCUR_VALUES:
      return SQL_SCCO_OPT_VALUES;
    default:
      return 0;
  }
}

// The nearest control the driver offers; read only is never changed.
SQLULEN nearestConcurrency(SQLULEN requested, std::uint32_t offered) {
  auto offers = [offered](SQLULEN concurrency) {
    return (offered & concurrencyBit(concurrency)) != 0;
  };
  // Each request falls back towards weaker control and never gains a lock it did not ask for. With
  // only SQL_SCCO_READ_ONLY and SQL_SCCO_OPT_VALUES offered, SQL_CONCUR_LOCK fails the lock and
  // row-version tests and becomes SQL_CONCUR_VALUES.
  switch (requested) {
    case SQL_CONCUR_LOCK:
      if (offers(SQL_CONCUR_LOCK)) return requested;
      return offers(SQL_CONCUR_ROWVER)   ? SQL_CONCUR_ROWVER
             : offers(SQL_CONCUR_VALUES) ? SQL_CONCUR_VALUES
                                         : SQL_CONCUR_READ_ONLY;
    case SQL_CONCUR_ROWVER:
      if (offers(SQL_CONCUR_ROWVER)) return requested;
      return offers(SQL_CONCUR_VALUES) ? SQL_CONCUR_VALUES : SQL_CONCUR_READ_ONLY;
    case SQL_CONCUR_VALUES:
      if (offers(SQL_CONCUR_VALUES)) return requested;
      return offers(SQL_CONCUR_ROWVER) ? SQL_CONCUR_ROWVER : SQL_CONCUR_READ_ONLY;
    // Read only comes back without a look at the offered mask, and it is also the last resort of
    // the cases above.
    default:
      return requested;
  }
}

// The nearest cursor the driver offers; forward only is never changed. A static cursor the
// driver lacks becomes keyset-driven only when the connection's StaticToKeyset asks for it.
SQLULEN nearestCursorType(SQLULEN requested, std::uint32_t offered, bool staticToKeyset) {
  const bool keyset = (offered & SQL_SO_KEYSET_DRIVEN) != 0;
  const bool isStatic = (offered & SQL_SO_STATIC) != 0;
  switch (requested) {
    case SQL_CURSOR_DYNAMIC:
      // A mixed cursor is enough to keep a dynamic request here, whereas setScrollOptions insists
      // on SQL_SO_DYNAMIC itself.
      if ((offered & (SQL_SO_DYNAMIC | SQL_SO_MIXED)) != 0) return requested;
      return keyset     ? SQL_CURSOR_KEYSET_DRIVEN
             : isStatic ? SQL_CURSOR_STATIC
                        : SQL_CURSOR_FORWARD_ONLY;
    case SQL_CURSOR_KEYSET_DRIVEN:
      if (keyset) return requested;
      return isStatic ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY;
    case SQL_CURSOR_STATIC:
      if (isStatic) return requested;
      // The && binds tighter than the conditional, so a keyset cursor needs both the option and
      // the driver's support; otherwise the request drops to forward only.
      return staticToKeyset && keyset ? SQL_CURSOR_KEYSET_DRIVEN : SQL_CURSOR_FORWARD_ONLY;
    default:
      return requested;
  }
}

}  // namespace

// Checks the value, reads the driver's mask for that attribute, and writes the nearest supported
// value back through the pointer. Attributes other than these two pass through untouched with
// success.
NxStatus BaseConnection::adjustCursorAttribute(SQLINTEGER attribute, SQLULEN* value) {
  if (attribute != SQL_ATTR_CONCURRENCY && attribute != SQL_ATTR_CURSOR_TYPE) return NxSuccess;
  const bool concurrency = attribute == SQL_ATTR_CONCURRENCY;
  // Cursor types run from 0 (forward only) to 3 (static), and SQLULEN is unsigned, so one upper
  // bound also catches a negative number passed by the application.
  if (concurrency ? concurrencyBit(*value) == 0 : *value > SQL_CURSOR_STATIC) {
    addOdbcError(kStateInvalidValue);
    return NxFailure;
  }
  std::uint32_t offered = 0;
  if (infoNumber(concurrency ? SQL_SCROLL_CONCURRENCY : SQL_SCROLL_OPTIONS, &offered) !=
      NxSuccess) {
    return NxFailure;
  }
  const SQLULEN chosen =
      concurrency
          ? nearestConcurrency(*value, offered)
          : nearestCursorType(*value, offered, (m_flags2 & BaseConnFlags2::StaticToKeyset) != 0);
  // The caller's value is overwritten only when a substitute was chosen, and the warning tells the
  // application that it got something other than it asked for.
  if (chosen != *value) {
    addOdbcWarning(kStateValueChanged);
    *value = chosen;
  }
  return NxSuccess;
}

// Unlike adjustCursorAttribute, nothing is substituted: a combination the driver lacks is refused.
// The options are stored only after every check has passed, so a refused call leaves the earlier
// settings in place.
NxStatus BaseStatement::setScrollOptions(std::uint16_t concurrency, SQLLEN keysetSize,
                                         std::uint16_t rowsetSize) {
  std::uint32_t concurrencies = 0;
  std::uint32_t scrolling = 0;
  if (m_connection->infoNumber(SQL_SCROLL_CONCURRENCY, &concurrencies) != NxSuccess ||
      m_connection->infoNumber(SQL_SCROLL_OPTIONS, &scrolling) != NxSuccess) {
    return NxFailure;
  }
  // The cursor the keyset size asks for, and the SQL_SCROLL_OPTIONS bit that offers it: a
  // keyset size above 1 is a mixed cursor, keyset-driven within the keyset.
  SQLULEN cursorType = SQL_CURSOR_KEYSET_DRIVEN;
  std::uint32_t needed = 0;
  switch (keysetSize) {
    case SQL_SCROLL_FORWARD_ONLY:
      cursorType = SQL_CURSOR_FORWARD_ONLY;
      needed = SQL_SO_FORWARD_ONLY;
      break;
    case SQL_SCROLL_KEYSET_DRIVEN:
      needed = SQL_SO_KEYSET_DRIVEN;
      break;
    case SQL_SCROLL_DYNAMIC:
      cursorType = SQL_CURSOR_DYNAMIC;
      needed = SQL_SO_DYNAMIC;
      break;
    case SQL_SCROLL_STATIC:
      cursorType = SQL_CURSOR_STATIC;
      needed = SQL_SO_STATIC;
      break;
    default:
      // A size of 100 needs SQL_SO_MIXED and keeps the keyset-driven type set above. A size of 1,
      // or a negative value that is none of the named constants, leaves needed at 0 and is refused
      // below.
      needed = keysetSize > 1 ? SQL_SO_MIXED : 0;
      break;
  }
  const std::uint32_t control = concurrencyBit(concurrency);
  if (control == 0 || (concurrencies & control) == 0 || needed == 0 || (scrolling & needed) == 0) {
    addOdbcError(kStateNotCapable);
    return NxFailure;
  }
  m_stmtOptions.concurrency = concurrency;
  m_stmtOptions.cursorType = cursorType;
  // The named constants are zero or negative; cast directly, -1 would become a huge unsigned size,
  // so they are stored as 0.
  m_stmtOptions.keysetSize = keysetSize > 0 ? static_cast<SQLULEN>(keysetSize) : 0;
  m_stmtOptions.rowsetSize = rowsetSize;
  // The rowset size is kept twice, in the statement options and as the array size of the current
  // application row descriptor; change both together.
  m_ard.load()->m_arraySize = rowsetSize;
  m_stmtOptions.flags |= BaseStmtOptions::CursorAttrsSet;
  return NxSuccess;
}

SQLRETURN BaseStatement::SQLSetScrollOptions(SQLUSMALLINT concurrency, SQLLEN keysetSize,
                                             SQLUSMALLINT rowsetSize) {
  // Every return passes through standardExit, including the one after a failed standardEntrance.
  if (standardEntrance(BASE_API_SQLSETSCROLLOPTIONS, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  const NxStatus status = setScrollOptions(concurrency, keysetSize, rowsetSize);
  return standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
}
