// The statement attributes: SQLGetStmtAttr, SQLSetStmtAttr and the framework's reader and
// writer behind them, over the statement's attribute block and its descriptors.
#include <cstring>

#include "connection/baseconn.h"
#include "statement/basestmt.h"

namespace {

// These numbers go to addOdbcError and addOdbcWarning. Only kStateValueChanged is used as a
// warning, after which the setter carries on with a substituted or unchanged value; the others
// come with NxFailure.
constexpr std::uint16_t kStateValueChanged = 9;
constexpr std::uint16_t kStateInvalidCursorState = 44;
constexpr std::uint16_t kStateCannotSetNow = 68;
constexpr std::uint16_t kStateImplicitDescriptor = 79;
constexpr std::uint16_t kStateForeignDescriptor = 81;
constexpr std::uint16_t kStateImplicitAsApplication = 97;
constexpr std::uint16_t kStateInvalidPosition = 99;
constexpr std::uint16_t kStateNotCapable = 102;

// The cursor-capability bits of bookmarks: the driver's own, and the row numbers the framework
// hands out as bookmarks.
constexpr std::uint32_t kNativeBookmarks = 0x40;
// Either bit lets an application turn bookmarks on. This one also decides in getRowPosition
// whether a bookmark is computed here or asked of the driver.
constexpr std::uint32_t kEmulatedBookmarks = 0x400000;

// Internal row statuses that leave no current row.
constexpr std::uint16_t kRowDeleted = 1;
// getRowPosition tests these against the status the IRD reports for the current row; a row with
// one of them yields neither a row number nor a bookmark.
constexpr std::uint16_t kRowMissing = 3;
constexpr std::uint16_t kRowError = 5;

// Writes a value in its ODBC width; *stringLength, when given, receives the width.
template <typename T>
void put(SQLPOINTER value, SQLINTEGER* stringLength, T number) {
  // The width comes from T, so the explicit template argument at each call decides how many bytes
  // of the application's memory are written: put<SQLULEN> writes 8 bytes on a 64-bit platform and
  // reports 8. Copying with memcpy asks no alignment of the buffer. A null value still gets its
  // width reported.
  if (value != nullptr) std::memcpy(value, &number, sizeof number);
  if (stringLength != nullptr) *stringLength = static_cast<SQLINTEGER>(sizeof number);
}

// ODBC passes integer attributes inside the pointer argument itself, so the address is the number:
// (SQLPOINTER)10 gives 10 and nothing is dereferenced.
SQLULEN asULen(SQLPOINTER value) {
  return static_cast<SQLULEN>(reinterpret_cast<std::uintptr_t>(value));
}

}  // namespace

// Reads one attribute after the capability check. Buffer and array attributes live in the four
// descriptors, the rest in m_stmtOptions. The buffer length stays unnamed because each value has a
// fixed width. A refusal leaves both outputs unwritten. getRowPosition also calls this for a
// driver's own bookmark.
NxStatus BaseStatement::getStmtOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                      SQLINTEGER* stringLength) {
  // Reading needs no upper limit, hence the null second argument. The asynchronous attribute is
  // refused when the connection offers that mode only for itself, even if getStmtCanDo accepts it;
  // SQLSetStmtAttr makes the same test.
  if (!m_connection->getStmtCanDo(attribute, nullptr) ||
      (attribute == SQL_ATTR_ASYNC_ENABLE &&
       (m_connection->m_flags2 & BaseConnFlags2::AsyncConnectionOnly) != 0)) {
    addOdbcError(kStateNotCapable);
    return NxFailure;
  }
  // Each application descriptor can be exchanged by the setter, so its pointer is loaded once and
  // the whole call works on that one object.
  BaseAXD* ard = m_ard.load();
  BaseAXD* apd = m_apd.load();
  // While SQLExtendedFetch's row-status array is in use it takes the place of the row status
  // and row operation arrays.
  const bool odbc2Rows = (m_flags1.load() & BaseStmtFlags1::Odbc2RowStatus) != 0;
  switch (attribute) {
    case SQL_ATTR_ROW_BIND_TYPE:
      put<SQLULEN>(value, stringLength, ard->m_bindType);
      break;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
      put<SQLPOINTER>(value, stringLength, apd->m_bindOffsetPtr);
      break;
    case SQL_ATTR_PARAM_BIND_TYPE:
      put<SQLULEN>(value, stringLength, apd->m_bindType);
      break;
    // APD and IPD both have an m_arrayStatusPtr with different roles: in the APD it is the
    // application's operation array, in the IPD the status array reported back. Mixing them up
    // would still compile.
    case SQL_ATTR_PARAM_OPERATION_PTR:
      put<SQLPOINTER>(value, stringLength, apd->m_arrayStatusPtr);
      break;
    case SQL_ATTR_PARAM_STATUS_PTR:
      put<SQLPOINTER>(value, stringLength, m_ipd->m_arrayStatusPtr);
      break;
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
      put<SQLPOINTER>(value, stringLength, m_ipd->m_rowsProcessedPtr);
      break;
    case SQL_ATTR_PARAMSET_SIZE:
      put<SQLULEN>(value, stringLength, apd->m_arraySize);
      break;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
      put<SQLPOINTER>(value, stringLength, ard->m_bindOffsetPtr);
      break;
    case SQL_ATTR_ROW_OPERATION_PTR:
      put<SQLPOINTER>(value, stringLength, odbc2Rows ? m_odbc2RowStatus : ard->m_arrayStatusPtr);
      break;
    case SQL_ATTR_ROW_STATUS_PTR:
      put<SQLPOINTER>(value, stringLength, odbc2Rows ? m_odbc2RowStatus : m_ird->m_arrayStatusPtr);
      break;
    case SQL_ATTR_ROWS_FETCHED_PTR:
      put<SQLPOINTER>(value, stringLength, m_ird->m_rowsProcessedPtr);
      break;
    case SQL_ATTR_ROW_ARRAY_SIZE:
      put<SQLULEN>(value, stringLength, ard->m_arraySize);
      break;
    // The descriptor in use now is returned, which is either the statement's implicit one or one
    // the application has put in its place.
    case SQL_ATTR_APP_ROW_DESC:
      put<SQLPOINTER>(value, stringLength, ard);
      break;
    case SQL_ATTR_APP_PARAM_DESC:
      put<SQLPOINTER>(value, stringLength, apd);
      break;
    case SQL_ATTR_IMP_ROW_DESC:
      put<SQLPOINTER>(value, stringLength, m_ird);
      break;
    case SQL_ATTR_IMP_PARAM_DESC:
      put<SQLPOINTER>(value, stringLength, m_ipd);
      break;
    case SQL_ATTR_FETCH_BOOKMARK_PTR:
      put<SQLPOINTER>(value, stringLength, m_stmtOptions.fetchBookmarkPtr);
      break;
    default:
      // What is left is numeric and kept in the option block, so it goes out as SQLULEN.
      // SQL_GET_BOOKMARK also ends here when getRowPosition leaves it to the driver.
      put<SQLULEN>(value, stringLength, m_stmtOptions.getOption(attribute));
      break;
  }
  return NxSuccess;
}

// Sets one attribute in three steps: check that it is offered, cut the number to the limit, then
// store it in the descriptor or option block that getStmtOption reads. Each failure returns before
// the new value is stored, so the old setting stays in force.
NxStatus BaseStatement::setStmtOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  // Filled by getStmtCanDo. A value of 0 means that no limit applies.
  SQLULEN maximum = 0;
  // SQL_GET_BOOKMARK is read only.
  if (!m_connection->getStmtCanDo(attribute, &maximum) || attribute == SQL_GET_BOOKMARK) {
    addOdbcError(kStateNotCapable);
    return NxFailure;
  }
  SQLULEN number = asULen(value);
  // These three carry addresses, whose numeric size says nothing, so they must not be compared
  // with the maximum.
  const bool pointer = attribute == SQL_ATTR_APP_ROW_DESC || attribute == SQL_ATTR_APP_PARAM_DESC ||
                       attribute == SQL_ATTR_FETCH_BOOKMARK_PTR;
  // A number that is too large is cut, not refused: with a maximum of 1000, a request for 5000
  // stores 1000 and adds the warning.
  if (!pointer && maximum != 0 && number > maximum) {
    addOdbcWarning(kStateValueChanged);
    number = maximum;
  }
  BaseAXD* ard = m_ard.load();
  BaseAXD* apd = m_apd.load();
  switch (attribute) {
    case SQL_CONCURRENCY:
    case SQL_CURSOR_TYPE:
      // The connection may change the number through the pointer, so this must come before
      // setOption, which then keeps the adjusted value.
      if (m_connection->adjustCursorAttribute(attribute, &number) != NxSuccess) return NxFailure;
      m_stmtOptions.setOption(attribute, number);
      break;
    case SQL_KEYSET_SIZE:
      // A keyset size is not offered (keyset-driven cursors take the whole result): the size
      // stays as it was; the cursor attributes count as set.
      if (number != 0) addOdbcWarning(kStateValueChanged);
      m_stmtOptions.setOption(attribute, number);
      break;
    case SQL_SIMULATE_CURSOR:
      // Only SQL_SC_NON_UNIQUE is offered (an emulated positioned statement may touch more than
      // one row): nothing is kept.
      if (number != 0) addOdbcWarning(kStateValueChanged);
      break;
    case SQL_USE_BOOKMARKS:
      // An unknown value leaves the present setting alone, unlike the case below, where a valid
      // request that the cursor cannot meet is stored as SQL_UB_OFF.
      if (number > SQL_UB_VARIABLE) {
        addOdbcWarning(kStateValueChanged);
        break;
      }
      if (number != SQL_UB_OFF &&
          (cursorCapabilities() & (kNativeBookmarks | kEmulatedBookmarks)) == 0) {
        addOdbcWarning(kStateValueChanged);
        number = SQL_UB_OFF;
      }
      m_stmtOptions.setOption(attribute, number);
      break;
    case SQL_ATTR_ROW_BIND_TYPE:
      ard->m_bindType = number;
      break;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
      // Only the address is kept here and for the other pointer attributes. The application owns
      // the memory and must keep it valid while the attribute is set.
      apd->m_bindOffsetPtr = static_cast<SQLLEN*>(value);
      break;
    case SQL_ATTR_PARAM_BIND_TYPE:
      apd->m_bindType = number;
      break;
    case SQL_ATTR_PARAM_OPERATION_PTR:
      apd->m_arrayStatusPtr = static_cast<SQLUSMALLINT*>(value);
      break;
    case SQL_ATTR_PARAM_STATUS_PTR:
      m_ipd->m_arrayStatusPtr = static_cast<SQLUSMALLINT*>(value);
      break;
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
      m_ipd->m_rowsProcessedPtr = static_cast<SQLULEN*>(value);
      break;
    case SQL_ATTR_PARAMSET_SIZE:
      apd->m_arraySize = number;
      break;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
      ard->m_bindOffsetPtr = static_cast<SQLLEN*>(value);
      break;
    case SQL_ATTR_ROW_OPERATION_PTR:
      ard->m_arrayStatusPtr = static_cast<SQLUSMALLINT*>(value);
      break;
    case SQL_ATTR_ROW_STATUS_PTR:
      // The address is held both in the statement and in the IRD. getStmtOption returns the IRD's
      // copy, so the two must be written together.
      m_rowStatusAttr = static_cast<SQLUSMALLINT*>(value);
      m_ird->m_arrayStatusPtr = m_rowStatusAttr;
      break;
    case SQL_ATTR_ROWS_FETCHED_PTR:
      m_ird->m_rowsProcessedPtr = static_cast<SQLULEN*>(value);
      break;
    case SQL_ATTR_ROW_ARRAY_SIZE:
      // The size lives in the ARD and does not pass through setOption, so the flag that records a
      // set cursor attribute is raised by hand.
      ard->m_arraySize = number;
      m_stmtOptions.flags |= BaseStmtOptions::CursorAttrsSet;
      break;
    case SQL_ATTR_APP_ROW_DESC:
    case SQL_ATTR_APP_PARAM_DESC: {
      // A null handle, or the statement's own implicit descriptor, gives the statement its own
      // descriptor back. Another statement's implicit descriptor, or a descriptor of another
      // connection (whose destruction would not reach this statement), cannot serve.
      auto* descriptor = static_cast<BaseDescriptor*>(value);
      BaseAXD* implicit = attribute == SQL_ATTR_APP_ROW_DESC ? m_implicitArd : m_implicitApd;
      if (descriptor != nullptr && descriptor != implicit) {
        // This test comes before the connection test, so an implicit descriptor of another
        // connection is reported as implicit, not as foreign.
        if (descriptor->isImplicit()) {
          addOdbcError(kStateImplicitAsApplication);
          return NxFailure;
        }
        // isApplication must hold before the cast to BaseAXD below; an implementation descriptor
        // is not of that type.
        if (descriptor->m_connection != m_connection || !descriptor->isApplication()) {
          addOdbcError(kStateForeignDescriptor);
          return NxFailure;
        }
      }
      useApplicationDescriptor(attribute == SQL_ATTR_APP_ROW_DESC,
                               static_cast<BaseAXD*>(descriptor));
      break;
    }
    // The implementation descriptors belong to the statement: their handles can be read but not
    // replaced.
    case SQL_ATTR_IMP_ROW_DESC:
    case SQL_ATTR_IMP_PARAM_DESC:
      addOdbcError(kStateImplicitDescriptor);
      return NxFailure;
    case SQL_ATTR_FETCH_BOOKMARK_PTR:
      m_stmtOptions.fetchBookmarkPtr = value;
      break;
    default:
      // Stores the number after the cut above, not the raw argument.
      m_stmtOptions.setOption(attribute, number);
      break;
  }
  return NxSuccess;
}

// Answers SQL_ATTR_ROW_NUMBER and SQL_GET_BOOKMARK, which depend on where the cursor stands and
// not on a stored option.
NxStatus BaseStatement::getRowPosition(SQLINTEGER attribute, SQLPOINTER value,
                                       SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  // An open cursor positioned on a rowset, on a row that is there.
  const SQLULEN first = m_rowsetFirstRow;
  // Both 0 and the largest SQLULEN in m_rowsetFirstRow mean that there is no rowset to count from;
  // adding the row offset to either would give a false row number.
  if (m_state != BaseStmtResultOpen || first == 0 || first == static_cast<SQLULEN>(-1)) {
    addOdbcError(kStateInvalidCursorState);
    return NxFailure;
  }
  // Only the current row's status counts, so a deleted row elsewhere in the rowset does not
  // matter.
  const std::uint16_t status = m_ird->rowStatus(m_rowInRowset);
  if (status == kRowDeleted || status == kRowMissing || status == kRowError) {
    addOdbcError(kStateInvalidPosition);
    return NxFailure;
  }
  if (attribute == SQL_GET_BOOKMARK) {
    // Only the bookmark needs bookmarks turned on; the row number skips this block.
    if (m_stmtOptions.useBookmarks == SQL_UB_OFF) {
      addOdbcError(kStateCannotSetNow);
      return NxFailure;
    }
    // Without bookmarks of the framework's own the driver knows its bookmarks.
    if ((cursorCapabilities() & kEmulatedBookmarks) == 0) {
      return getStmtOption(attribute, value, bufferLength, stringLength);
    }
  }
  // The framework's bookmark is the row number (SQL_C_BOOKMARK is SQLULEN wide).
  put<SQLULEN>(value, stringLength, first + m_rowInRowset);
  return NxSuccess;
}

SQLRETURN BaseStatement::SQLGetStmtAttr(SQLINTEGER attribute, SQLPOINTER value,
                                        SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  // Each return passes through standardExit, even when standardEntrance fails. Keep that pairing
  // in any new path.
  if (standardEntrance(BASE_API_SQLGETSTMTATTR, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  // These two need a positioned cursor and go to getRowPosition; the other attributes can be read
  // without one.
  const NxStatus status = attribute == SQL_GET_BOOKMARK || attribute == SQL_ATTR_ROW_NUMBER
                              ? getRowPosition(attribute, value, bufferLength, stringLength)
                              : getStmtOption(attribute, value, bufferLength, stringLength);
  return standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
}

SQLRETURN BaseStatement::SQLSetStmtAttr(SQLINTEGER attribute, SQLPOINTER value,
                                        SQLINTEGER stringLength) {
  if (standardEntrance(BASE_API_SQLSETSTMTATTR, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  // The test stands here because setStmtOption does not make it; code that calls setStmtOption
  // directly bypasses it.
  if (attribute == SQL_ATTR_ASYNC_ENABLE &&
      (m_connection->m_flags2 & BaseConnFlags2::AsyncConnectionOnly) != 0) {
    addOdbcError(kStateNotCapable);
    return standardExit(SQL_ERROR, 0);
  }
  NxStatus status = NxSuccess;
  // The framework's own attributes branch off before setStmtOption, so neither the capability
  // check nor the cut to a maximum applies to them. Of the three writers only setXmlAttribute is
  // given a string length that matters, since setStmtOption ignores its own.
  if (attribute == BASE_ATTR_RESULT_ROWS) {
    status = writeResultRows(value);
  } else if (attribute == BASE_ATTR_XML_FILE || attribute == BASE_ATTR_XML_TYPE) {
    status = setXmlAttribute(attribute, value, stringLength);
  } else {
    status = setStmtOption(attribute, value, stringLength);
  }
  return standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
}
