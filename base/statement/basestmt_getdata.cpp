// SQLGetData and the column read under it, the framework's bookmark values, and the number of
// rows of a scrollable result.
#include "catalog/basecatalog.h"
#include "descriptor/basecolumn.h"
#include "convert/basectype.h"
#include "connection/baseconn.h"
#include "connection/baseinfo.h"
#include "statement/basestmt.h"

namespace {

// The kState numbers go to addOdbcError or addOdbcWarning as the first argument, the kMsg numbers
// as the second. baseGetData also compares kStateTruncated with secondNumber() of an entry to
// recognise a truncation warning, so both uses must keep the same number.
constexpr std::uint16_t kStateTruncated = 4;
constexpr std::uint16_t kStateBadColumn = 19;
constexpr std::uint16_t kStateInvalidCursorState = 44;
constexpr std::uint16_t kStateBadBufferType = 62;
constexpr std::uint16_t kStateNullPointer = 66;
constexpr std::uint16_t kStateFetchType = 96;
constexpr std::uint16_t kStateInvalidPosition = 99;
constexpr std::uint16_t kMsgColumnTruncated = 6008;
constexpr std::uint16_t kMsgForwardOnly = 6064;

// These are compared with the row statuses that m_ird->rowStatus and fetchRowByNumber deliver, and
// they equal ODBC's SQL_ROW_DELETED, SQL_ROW_NOROW and SQL_ROW_ERROR.
constexpr std::uint16_t kRowDeleted = 1;
constexpr std::uint16_t kRowMissing = 3;
constexpr std::uint16_t kRowError = 5;

// Cursor capabilities: the driver reads the bookmark column; bookmarks are row numbers.
constexpr std::uint32_t kNativeBookmarks = 0x40;
constexpr std::uint32_t kRowNumberBookmarks = 0x400000;

// WorkArounds: catalog-name columns NULL, the index qualifier of SQLStatistics NULL, an empty
// value NULL. WorkArounds2: a long column into a buffer without room is
// not read; an empty value writes a zero byte.
constexpr std::uint32_t kWaNullCatalogNames = 0x2;
constexpr std::uint32_t kWaNullIndexQualifier = 0x10;
constexpr std::uint32_t kWaEmptyIsNull = 0x80;
constexpr std::uint32_t kWa2SkipLongWithoutRoom = 0x100;
constexpr std::uint32_t kWa2EmptyWritesZero = 0x1000;

// The most rows getNumRows counts.
constexpr SQLULEN kMostRows = 2147483647;

bool isLongType(SQLSMALLINT sqlType) {
  return sqlType == SQL_LONGVARCHAR || sqlType == SQL_LONGVARBINARY || sqlType == SQL_WLONGVARCHAR;
}

// The terminator of a text C type in the connection's form; 0 for the other types.
SQLLEN terminatorOf(SQLSMALLINT cType, const nxUnicodeInfo& modes) {
  // The result is counted in the unit of m_bufferLength, because callers add it to or subtract it
  // from buffer lengths.
  if (cType == SQL_C_CHAR) return 1;
  if (cType == SQL_C_WCHAR) return modes.mode2 == 1 ? 2 : 1;
  return 0;
}

}  // namespace

// The row number goes through the ordinary SQL-to-C conversion as an unsigned 32-bit integer, so a
// bookmark obeys the same C type rules as a column value. The size of 10 is the digit count of the
// largest such value, 4294967295.
NxStatus BaseStatement::convertBookmark(SQLULEN row, SQLSMALLINT cType, BaseOutString* out) {
  BaseColumnInfo info;
  info.sqlType = SQL_INTEGER;
  info.size = 10;
  info.isUnsigned = true;
  const auto value = static_cast<std::uint32_t>(row);
  return BaseConvertInternalToC(info, convertSettings(SQL_INTEGER, cType, 0), cType, *out, &value,
                                sizeof value, IT_UINT32, false, nullptr);
}

// Picks the source of one value: catalog result, then static cache, then the driver's getData.
// driverReadsValues tests the same two conditions, so a caller may go straight to getData only
// where this method would end there too.
NxStatus BaseStatement::readColumnValue(std::uint16_t column, SQLSMALLINT cType,
                                        BaseOutString* out) {
  if (m_preparedKind == BaseCatalogResult && m_catalogInfo != nullptr) {
    // WorkArounds: catalog-name columns, and the index qualifier of SQLStatistics, as NULL.
    const BaseCatalogKind kind = m_catalogInfo->m_kind;
    const std::uint32_t wa = m_connection->m_workArounds;
    // In the ODBC result layouts column 1 holds a catalog name except for type info and special
    // columns. Column 5 is the foreign table's catalog in SQLForeignKeys and the index qualifier
    // in SQLStatistics, so for statistics either workaround bit is enough.
    const bool catalogName =
        (column == 1 && kind != BaseCatalogGetTypes && kind != BaseCatalogSpecialColumns) ||
        (column == 5 && (kind == BaseCatalogForeignKeys || kind == BaseCatalogStatistics));
    if (((wa & kWaNullCatalogNames) != 0 && catalogName) ||
        ((wa & kWaNullIndexQualifier) != 0 && column == 5 && kind == BaseCatalogStatistics)) {
      // setNull is given at least one byte even for types without a terminator; wide text with
      // mode2 equal to 1 gets two.
      return out->setNull(static_cast<std::uint32_t>(
          std::max<SQLLEN>(1, terminatorOf(cType, m_connection->m_unicodeInfo))));
    }
    return m_catalogInfo->getColumnData(column, cType, out);
  }
  if (usesStaticCache()) return getStaticData(column, cType, out);
  const BaseRecord* described = m_ird->record(static_cast<SQLSMALLINT>(column));
  // With SQL_C_CHAR a buffer of 1 leaves 1 - 1 = 0 bytes for data and is skipped, while a buffer
  // of 2 is read. A call that passes length 0 to ask for the size ends here as well.
  if ((m_connection->m_workArounds2 & kWa2SkipLongWithoutRoom) != 0 && described != nullptr &&
      isLongType(described->m_type) &&
      out->m_bufferLength - terminatorOf(cType, m_connection->m_unicodeInfo) <= 0) {
    // The length handed on is the connection's default for long data, not a measured one. m_piece
    // stays untouched, so a later call with room starts where this one stood.
    out->setWritten(static_cast<SQLLEN>(m_connection->m_defaultLongDataBuffLen));
    addOdbcWarning(kStateTruncated, kMsgColumnTruncated) << std::uint32_t{column};
    return NxSuccess;
  }
  return getData(column, cType, out);
}

// The route for values that may not be read directly: it settles SQL_ARD_TYPE, applies the
// statement's maximum length to long columns, and finishes empty values. If the column has no
// application record, the C type stays SQL_ARD_TYPE.
NxStatus BaseStatement::baseGetData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) {
  if (cType == SQL_ARD_TYPE) {
    const BaseRecord* bound = m_ard.load()->record(static_cast<SQLSMALLINT>(column));
    if (bound != nullptr) cType = static_cast<const BaseAXDRecord*>(bound)->m_conciseType;
  }
  const BaseRecord* described = m_ird->record(static_cast<SQLSMALLINT>(column));
  const SQLSMALLINT sqlType = described != nullptr ? described->m_type : 0;
  const SQLULEN maxLength = m_stmtOptions.maxLength;
  NxStatus status = NxSuccess;
  if (maxLength != 0 && isLongType(sqlType) && out->m_buffer != nullptr) {
    // What the limit leaves of the value, in the application's bytes, and the terminator.
    const SQLLEN delivered = m_piece.outputOffset;
    // With a limit of 100 and 60 bytes delivered, 40 are left. Once the limit is reached the
    // result is 0, never negative.
    SQLLEN left =
        static_cast<SQLLEN>(maxLength) > delivered ? static_cast<SQLLEN>(maxLength) - delivered : 0;
    const SQLLEN terminator = terminatorOf(cType, m_connection->m_unicodeInfo);
    // Binary data as text takes two hex digits per byte: on the first call a limit of 100 allows
    // 200 characters, and room becomes 201 for SQL_C_CHAR.
    if (terminator != 0 && sqlType == SQL_LONGVARBINARY) left *= 2;
    const SQLLEN room = left + terminator;
    // A buffer that the rest of the limit fills exactly ends the value there too.
    if (room <= out->m_bufferLength) {
      // The copy shares the application's pointers, so data and length still land in its memory;
      // only the buffer length is cut down to the limit. A buffer smaller than room takes the
      // other branch, truncates as usual, and later calls carry on from there.
      BaseOutString limited = *out;
      limited.m_bufferLength = room;
      // Only entries added by this read are examined below; older diagnostics of the statement
      // must survive.
      const std::uint32_t before = m_errorList.count();
      status = readColumnValue(column, cType, &limited);
      if (status != NxSuccess) return NxFailure;
      bool onlyWarnings = true;
      for (std::uint32_t i = before; i < m_errorList.count(); ++i) {
        if (!m_errorList.errorAt(i)->isWarning()) onlyWarnings = false;
      }
      NxError* last = m_errorList.count() > before ? m_errorList.getLastError() : nullptr;
      // The shortened buffer makes a value longer than the limit look truncated, although the
      // application receives all it may have. The warning is dropped only if it is the last entry
      // and the read raised no real error. The removed entry belongs to this code, hence the
      // delete.
      if (onlyWarnings && last != nullptr && last->secondNumber() == kStateTruncated) {
        delete m_errorList.removeLastError();
      }
      // The limit is where the value ends: its length is at most what the limit leaves, and
      // nothing is read behind it.
      if (out->m_lengthLen != nullptr && *out->m_lengthLen > left) *out->m_lengthLen = left;
      // With 60 delivered before and 40 left, an offset of 100 meets the limit. The next
      // SQLGetData on this column then returns SQL_NO_DATA.
      if (m_piece.outputOffset - delivered >= left) m_piece.exhausted = true;
    } else {
      status = readColumnValue(column, cType, out);
    }
  } else {
    status = readColumnValue(column, cType, out);
  }
  if (status != NxSuccess) return NxFailure;
  return finishEmptyValue(cType, out);
}

// Checks the conversion and works out how SQLGetData should read the column, keeping the answer
// for low column numbers; higher ones are worked out on every call. A failed check stores nothing,
// so the same request is checked, and refused, again.
NxStatus BaseStatement::getDataFacts(std::uint16_t column, SQLSMALLINT sqlType, SQLSMALLINT cType,
                                     std::uint8_t* facts) {
  GetDataFacts* kept = nullptr;
  if (column < kKeptGetDataColumns) {
    // The facts depend on the statement's maximum length and cursor type, so a change there voids
    // the entries of all columns together, not just this one.
    if (!getDataFactsStand()) {
      for (GetDataFacts& entry : m_getDataFacts) entry = GetDataFacts{};
      m_getDataFactsMaxLength = m_stmtOptions.maxLength;
      m_getDataFactsCursorType = m_stmtOptions.cursorType;
      m_getDataFactsReady = true;
    }
    kept = &m_getDataFacts[column];
  }
  if (BaseCheckSqlToCConversion(column, sqlType, cType) != NxSuccess) return NxFailure;
  // SQLGetData takes facts of 0 as not yet worked out, so Checked has to be set even when neither
  // other bit applies.
  std::uint8_t found = GetDataFacts::Checked;
  if (readsDirectly(sqlType, cType)) found |= GetDataFacts::Direct;
  // Only text and binary values can be empty: a fixed-size value always has its size.
  if (cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY) {
    found |= GetDataFacts::EmptyRules;
  }
  // One entry is held per column: asking for the same column with another C type replaces it.
  if (kept != nullptr) *kept = GetDataFacts{sqlType, cType, found};
  *facts = found;
  return NxSuccess;
}

// Both reading routes end here, and the direct one must call it itself because it bypasses
// baseGetData. If both workarounds are on, NULL wins and no zero byte is written by the second
// step.
NxStatus BaseStatement::finishEmptyValue(SQLSMALLINT cType, BaseOutString* out) {
  const SQLLEN returned = out->getOdbcReturnLen(0);
  if (returned == 0 && (m_connection->m_workArounds & kWaEmptyIsNull) != 0) {
    return out->setNull(static_cast<std::uint32_t>(
        std::max<SQLLEN>(1, terminatorOf(cType, m_connection->m_unicodeInfo))));
  }
  if (returned == 0 &&
      ((m_connection->m_workArounds2 & kWa2EmptyWritesZero) != 0 ||
       (m_connection->m_flags1 & BaseConnFlags1::SetUnicodeWorkarounds) != 0) &&
      out->m_buffer != nullptr && out->m_bufferLength >= 1) {
    *static_cast<unsigned char*>(out->m_buffer) = 0;
  }
  return NxSuccess;
}

// Validates the cursor, column and row, settles the C type, then reads the next piece of the
// value. m_lastReadColumn, m_lastReadCType and m_piece carry the position from call to call, and
// fillBoundColumns resets the column and the piece after each row.
SQLRETURN BaseStatement::SQLGetData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer,
                                    SQLLEN bufferLength, SQLLEN* lengthOrIndicator) {
  if (standardEntrance(BASE_API_SQLGETDATA, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  // A first row of 0 or BASE_AFTER_LAST means that the cursor stands on no row.
  const SQLULEN first = m_rowsetFirstRow;
  if (m_state != BaseStmtResultOpen || first == 0 || first == BASE_AFTER_LAST) {
    addOdbcError(kStateInvalidCursorState);
    return standardExit(SQL_ERROR, 0);
  }
  if (isForwardOnly() && m_rowsetSize > 1) {
    addOdbcError(kStateInvalidPosition);
    return standardExit(SQL_ERROR, 0);
  }
  BaseOutString out(buffer, bufferLength);
  out.m_lengthLen = lengthOrIndicator;
  if (column == 0) {
    const std::uint32_t capabilities = cursorCapabilities();
    if (m_stmtOptions.useBookmarks == SQL_UB_OFF ||
        (capabilities & (kRowNumberBookmarks | kNativeBookmarks)) == 0) {
      addOdbcError(kStateBadColumn);
      return standardExit(SQL_ERROR, 0);
    }
    if ((capabilities & kRowNumberBookmarks) != 0) {
      // This branch returns before the general resolution of SQL_ARD_TYPE further down, so the
      // type is looked up here.
      if (cType == SQL_ARD_TYPE)
        cType = m_ard.load()->record(0) != nullptr
                    ? static_cast<const BaseAXDRecord*>(m_ard.load()->record(0))->m_conciseType
                    : cType;
      // m_rowInRowset counts from 0: a rowset starting at row 11 with position 2 gives bookmark
      // 13, the same sum that fillBoundColumns uses. The return leaves the piece state of the last
      // read column alone.
      const NxStatus status = convertBookmark(first + m_rowInRowset, cType, &out);
      return standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
    }
  } else if (column > m_numResultCols - m_hiddenColumns) {
    // Hidden columns are counted in m_numResultCols but refused to the application: of 12 columns
    // with 2 hidden, column 11 is an error.
    addOdbcError(kStateBadColumn);
    return standardExit(SQL_ERROR, 0);
  }

  // Columns out of the plain order need the connection's SQL_GETDATA_EXTENSIONS.
  if (column <= m_highestBoundColumn || column < m_lastReadColumn) {
    // With highest bound column 3 and last read column 6, column 5 needs only SQL_GD_ANY_ORDER.
    // Column 2 needs that and SQL_GD_ANY_COLUMN, plus SQL_GD_BOUND if it has a buffer itself.
    // Reading column 6 again needs nothing, which is how long values are fetched in parts.
    SQLUINTEGER need = 0;
    if (column <= m_highestBoundColumn) need |= SQL_GD_ANY_COLUMN;
    const BaseRecord* bound = m_ard.load()->record(static_cast<SQLSMALLINT>(column));
    if (bound != nullptr && bound->m_dataPtr != nullptr) need |= SQL_GD_BOUND;
    if (column < m_lastReadColumn) need |= SQL_GD_ANY_ORDER;
    void* value = nullptr;
    BaseInfoValType kind = BaseInfoNotFound;
    if (m_connection->getInfo(SQL_GETDATA_EXTENSIONS, &value, &kind, nullptr) != NxSuccess) {
      return standardExit(SQL_ERROR, 0);
    }
    if ((baseInfoNumber(value) & need) != need) {
      addOdbcError(kStateBadColumn);
      return standardExit(SQL_ERROR, 0);
    }
  }

  m_diagRow = static_cast<std::int32_t>(m_rowInRowset);
  // Diagnostics raised from here on are tied to this row. Each later return must go through leave,
  // which takes the pointer away before standardExit.
  m_errorList.m_currentRow = &m_diagRow;
  auto leave = [this](SQLRETURN rc) {
    m_errorList.m_currentRow = nullptr;
    return standardExit(rc, 0);
  };
  const std::uint16_t rowStatus = m_ird->rowStatus(m_rowInRowset);
  if (rowStatus == kRowDeleted || rowStatus == kRowError) {
    addOdbcError(kStateInvalidPosition);
    return leave(SQL_ERROR);
  }
  if (rowStatus == kRowMissing) {
    addOdbcError(kStateInvalidCursorState);
    return leave(SQL_ERROR);
  }

  const BaseRecord* described = m_ird->record(static_cast<SQLSMALLINT>(column));
  const SQLSMALLINT sqlType = described != nullptr ? described->m_type : 0;
  // ODBC 2 applications use the older date and time codes, which are turned into the ODBC 3 ones
  // so that later code sees one form.
  if ((cType == SQL_C_DATE || cType == SQL_C_TIME || cType == SQL_C_TIMESTAMP) && isOdbc2()) {
    if (cType == SQL_C_DATE) cType = SQL_C_TYPE_DATE;
    if (cType == SQL_C_TIME) cType = SQL_C_TYPE_TIME;
    if (cType == SQL_C_TIMESTAMP) cType = SQL_C_TYPE_TIMESTAMP;
  }
  // The C type has to be final before the piece check and the facts lookup below, since both
  // compare it with the type of an earlier call.
  if (cType == SQL_C_DEFAULT) {
    cType = BaseMapSqlTypeToCType(sqlType,
                                  (m_connection->m_flags1 & BaseConnFlags1::AnsiApplication) != 0);
  }
  if (cType == SQL_ARD_TYPE && m_ard.load()->record(static_cast<SQLSMALLINT>(column)) != nullptr) {
    cType =
        static_cast<const BaseAXDRecord*>(m_ard.load()->record(static_cast<SQLSMALLINT>(column)))
            ->m_conciseType;
  }

  // The same column again means a continuation: a finished value gives SQL_NO_DATA, and a value
  // partly delivered must keep its C type because the offsets count converted output. Moving to
  // another column discards the position, so coming back starts from the beginning.
  if (column == m_lastReadColumn) {
    if (m_piece.exhausted) return leave(SQL_NO_DATA);
    if (m_piece.started() && cType != m_lastReadCType) {
      addOdbcError(kStateBadBufferType);
      return leave(SQL_ERROR);
    }
  } else {
    m_lastReadColumn = column;
    m_piece.reset();
  }
  // The facts kept for the column from an earlier call, else worked out (and kept).
  std::uint8_t facts = 0;
  // Both types must match the entry, because the conversion check and the direct route were
  // decided for that pair.
  if (column < kKeptGetDataColumns && getDataFactsStand() &&
      m_getDataFacts[column].sqlType == sqlType && m_getDataFacts[column].cType == cType) {
    facts = m_getDataFacts[column].facts;
  }
  if (facts == 0 && getDataFacts(column, sqlType, cType, &facts) != NxSuccess) {
    return leave(SQL_ERROR);
  }

  // A call without a buffer only asks for the length: it delivers nothing of the value.
  const BasePieceState before = m_piece;
  NxStatus status = NxSuccess;
  if (described != nullptr && (facts & GetDataFacts::Direct) != 0) {
    // m_readColumn describes the column to getData for this one read and is cleared whatever the
    // outcome, so no later read sees stale facts.
    m_readColumn = {column, sqlType, (described->m_flags & BaseRecFlags::Unsigned) != 0};
    status = getData(column, cType, &out);
    m_readColumn = {};
    if (status == NxSuccess && (facts & GetDataFacts::EmptyRules) != 0) {
      status = finishEmptyValue(cType, &out);
    }
  } else {
    status = baseGetData(column, cType, &out);
  }
  if (buffer == nullptr) {
    // Restoring the whole state also undoes an exhausted mark, so the call that follows with a
    // buffer gets the data and not SQL_NO_DATA. m_lastReadCType is left as it was too.
    m_piece = before;
  } else if (status == NxSuccess) {
    m_lastReadCType = cType;
  }
  if (status != NxSuccess) return leave(SQL_ERROR);
  // A read can report success while its operation is still running, so this is tested after the
  // error check and before success is returned.
  if (isOperationPending()) return leave(SQL_STILL_EXECUTING);
  return leave(SQL_SUCCESS);
}

// Counts by probing rows: exponents 2, 4, 8, 16, 31 until a row is missing, then bisection of the
// exponent, then of the row. With 1000 rows, 256 is present and 65536 missing; 4096 and 1024 are
// missing and 512 present, so the last search covers 512 to 1023. This relies on rows being
// numbered without gaps. Each probe is a real fetch by number.
NxStatus BaseStatement::getNumRows(SQLULEN* rows) {
  auto present = [this](SQLULEN row, bool* there) {
    // Starting as missing makes a fetch that leaves the status alone count as no row. Any other
    // status, deleted and error included, counts as present.
    std::uint16_t status = kRowMissing;
    if (fetchRowByNumber(row, &status, 0) != NxSuccess) return NxFailure;
    *there = status != kRowMissing;
    return NxSuccess;
  };
  // Largest present row in [low, high] when `low` is present (or 0), by bisection.
  auto bisect = [&present](SQLULEN low, SQLULEN high, SQLULEN* result) {
    while (low < high) {
      // Rounding up keeps mid above low: for 4 and 5 it gives 5. Rounding down would give 4 again
      // and never end when that row is present.
      const SQLULEN mid = low + (high - low + 1) / 2;
      bool there = false;
      if (present(mid, &there) != NxSuccess) return NxFailure;
      if (there) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    *result = high;
    return NxSuccess;
  };
  // Row 2 to the power e; the exponents past 30 stand for the last row counted.
  auto powerRow = [](std::uint32_t e) { return e >= 31 ? kMostRows : SQLULEN{1} << e; };

  bool there = false;
  if (present(2, &there) != NxSuccess) return NxFailure;
  // Without row 2 the count is 0 or 1, and one probe of row 1 decides it.
  if (!there) return bisect(0, 1, rows);
  std::uint32_t low = 1;
  // Zero stands for no missing row found yet; low starts at 1 because row 2 is known to be
  // present.
  std::uint32_t high = 0;
  for (std::uint32_t e = 2; e <= 32; e *= 2) {
    const std::uint32_t exponent = e > 31 ? 31 : e;
    if (present(powerRow(exponent), &there) != NxSuccess) return NxFailure;
    if (!there) {
      high = exponent;
      break;
    }
    low = exponent;
    if (exponent == 31) break;
  }
  // Even the last row counted is there, so the answer stops at kMostRows.
  if (high == 0) {
    *rows = kMostRows;
    return NxSuccess;
  }
  // Throughout the loop the row for low is present and the row for high is missing.
  while (high - low > 1) {
    const std::uint32_t mid = low + (high - low) / 2;
    if (present(powerRow(mid), &there) != NxSuccess) return NxFailure;
    if (there) {
      low = mid;
    } else {
      high = mid;
    }
  }
  // The row for high is known to be missing, so the search ends one before it.
  return bisect(powerRow(low), powerRow(high) - 1, rows);
}

// A negative m_numRowsCached means no count is held, and RowCountNotCached forces a new one.
// Catalog results and the static cache know their size; only the remaining case pays for probing
// fetches.
NxStatus BaseStatement::getNumRowsCached(SQLULEN* rows) {
  if ((m_flags1.load() & BaseStmtFlags1::RowCountNotCached) == 0 && m_numRowsCached >= 0) {
    *rows = static_cast<SQLULEN>(m_numRowsCached);
    return NxSuccess;
  }
  if (m_preparedKind == BaseCatalogResult && m_catalogInfo != nullptr) {
    *rows = m_catalogInfo->rowCount();
  } else if (usesStaticCache()) {
    *rows = m_cachedRows;
  } else if (getNumRows(rows) != NxSuccess) {
    return NxFailure;
  }
  m_numRowsCached = static_cast<SQLLEN>(*rows);
  return NxSuccess;
}

NxStatus BaseStatement::writeResultRows(SQLPOINTER value) {
  if (m_state != BaseStmtResultOpen || m_numResultCols < 1) {
    addOdbcError(kStateInvalidCursorState);
    return NxFailure;
  }
  // Counting may fetch rows by number in both directions, which a forward-only cursor cannot do.
  if (isForwardOnly()) {
    addOdbcError(kStateFetchType, kMsgForwardOnly);
    return NxFailure;
  }
  if (value == nullptr) {
    addOdbcError(kStateNullPointer);
    return NxFailure;
  }
  SQLULEN rows = 0;
  // The application receives 32 bits, so a larger count is capped: 5000000000 rows are reported as
  // 4294967295.
  if (getNumRowsCached(&rows) != NxSuccess) return NxFailure;
  *static_cast<SQLUINTEGER*>(value) =
      rows > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<SQLUINTEGER>(rows);
  return NxSuccess;
}
