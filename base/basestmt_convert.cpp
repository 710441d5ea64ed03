// Column values into the application's buffers: the statement's forms of the conversion into C
// types, with the facts of the column's records.
#include "basecolumn.h"
#include "baseconn.h"
#include "basestmt.h"

namespace {

// Messages appended to the diagnostics of one column's conversion.
constexpr std::uint16_t kMsgGetDataColumn = 6072;
// Used by the form that finds its target in the ARD; the forms that are handed a BaseOutString use
// the other message.
constexpr std::uint16_t kMsgBoundColumn = 6073;

}  // namespace

// Without an IRD or a record for the column, the result carries only the number and the defaults
// of BaseColumnInfo, and no error is posted.
BaseColumnInfo BaseStatement::columnInfo(std::uint16_t column) const {
  BaseColumnInfo info;
  info.number = column;
  const BaseRecord* record =
      m_ird != nullptr ? m_ird->record(static_cast<SQLSMALLINT>(column)) : nullptr;
  if (record == nullptr) return info;
  info.sqlType = record->m_type;
  // The size comes from the field that fits the type. A decimal column of precision 10 and scale
  // 2, not being a length type, gives size 10 and scale 2.
  info.size = baseIsLengthType(record->m_type) ? record->m_length
                                            : static_cast<SQLULEN>(record->m_precision);
  info.scale = record->m_scale;
  info.isUnsigned = (record->m_flags & BaseRecFlags::Unsigned) != 0;
  return info;
}

BaseConvertSettings BaseStatement::convertSettings(SQLSMALLINT sqlType, SQLSMALLINT cType,
                                                   std::uint16_t columnMessage) {
  BaseConvertSettings settings = baseConvertSettings(*m_connection, columnMessage);
  // The connection is asked only when binary is the target; for other C types the setting stays as
  // baseConvertSettings left it.
  if (cType == SQL_C_BINARY) {
    settings.driverTakesBinary = m_connection->isBinaryCTypeHandled(sqlType) != 0;
  }
  return settings;
}

// Converts into a target the caller supplies. The progress kept in m_piece belongs to the
// statement, not to a column, and is shared with convertInternalToCHuge.
NxStatus BaseStatement::convertInternalToC(std::uint16_t column, SQLSMALLINT cType,
                                           BaseOutString* out, const void* value,
                                           SQLLEN valueLength, InternalType internalType,
                                           bool convertCodePage) {
  const BaseColumnInfo info = columnInfo(column);
  return BaseConvertInternalToC(info, convertSettings(info.sqlType, cType, kMsgGetDataColumn),
                                cType, *out, value, valueLength, internalType, convertCodePage,
                                &m_piece);
}

// Converts into the buffer bound in the ARD, for the row that m_rowInRowset names, so that member
// must be set before the call.
NxStatus BaseStatement::convertInternalToC(std::uint16_t column, const void* value,
                                           SQLLEN valueLength, InternalType internalType) {
  BaseAXD* ard = m_ard.load();
  const auto* record =
      ard != nullptr ? static_cast<const BaseAXDRecord*>(ard->record(static_cast<SQLSMALLINT>(column)))
                     : nullptr;
  // An unbound column is not an error: nothing is written and the caller can go on to the next
  // one.
  if (record == nullptr || record->m_dataPtr == nullptr) return NxSuccess;
  const BaseRowAddresses at = record->rowAddresses(ard->m_bindType, m_rowInRowset);
  BaseOutString out(at.data, record->m_octetLength);
  out.m_lengthLen = at.octetLength;
  // When one location serves as both length and indicator, it is passed only as the length; a
  // separate indicator is set only if it really differs.
  if (at.indicator != at.octetLength) out.m_indicator = at.indicator;
  const BaseColumnInfo info = columnInfo(column);
  const SQLSMALLINT cType = record->m_conciseType;
  // A bound value is converted in one go, hence null in place of m_piece.
  return BaseConvertInternalToC(info, convertSettings(info.sqlType, cType, kMsgBoundColumn),
                                cType, out, value, valueLength, internalType, true, nullptr);
}

// Takes no code page choice, but otherwise gathers the same column facts and settings as the form
// with a caller's target.
NxStatus BaseStatement::convertInternalToCHuge(std::uint16_t column, SQLSMALLINT cType,
                                               BaseOutString* out, const void* value,
                                               SQLLEN valueLength, InternalType internalType) {
  const BaseColumnInfo info = columnInfo(column);
  return BaseConvertInternalToCHuge(info, convertSettings(info.sqlType, cType, kMsgGetDataColumn),
                                    cType, *out, value, valueLength, internalType, &m_piece);
}
