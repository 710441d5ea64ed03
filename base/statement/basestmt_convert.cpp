// Column values into the application's buffers and application values into the drivers'
// internal forms: the statement's forms of the conversions, with the facts of the column's and
// the parameter's records.
#include "descriptor/basecolumn.h"
#include "convert/baseconvert_internal.h"
#include "connection/baseconn.h"
#include "diagnostics/baseerr.h"
#include "statement/basestmt.h"

namespace {

// Messages appended to the diagnostics of one column's conversion.
constexpr std::uint16_t kMsgGetDataColumn = 6072;
// Chosen while m_fillingBoundColumns is set, and always by the overload that writes straight into
// a bound column.
constexpr std::uint16_t kMsgBoundColumn = 6073;

}  // namespace

// Collects what the general conversions need to know about a result column from its IRD record.
// Without an IRD or a record, only the column number is filled in.
BaseColumnInfo BaseStatement::columnInfo(std::uint16_t column) const {
  BaseColumnInfo info;
  info.number = column;
  const BaseRecord* record =
      m_ird != nullptr ? m_ird->record(static_cast<SQLSMALLINT>(column)) : nullptr;
  if (record == nullptr) return info;
  info.sqlType = record->m_type;
  // One size member serves both kinds of type: those measured by length take m_length, the others
  // their precision. A DECIMAL(10,2) column gives size 10 and scale 2.
  info.size = baseIsLengthType(record->m_type) ? record->m_length
                                               : static_cast<SQLULEN>(record->m_precision);
  info.scale = record->m_scale;
  info.isUnsigned = (record->m_flags & BaseRecFlags::Unsigned) != 0;
  return info;
}

// Starts from the connection's settings and adds the one fact that depends on the column's type.
// The conversions from C to internal form pass 0 as the message.
BaseConvertSettings BaseStatement::convertSettings(SQLSMALLINT sqlType, SQLSMALLINT cType,
                                                   std::uint16_t columnMessage) {
  BaseConvertSettings settings = baseConvertSettings(*m_connection, columnMessage);
  // The driver is asked only when the application wants binary data, as the answer matters for no
  // other C type.
  if (cType == SQL_C_BINARY) {
    settings.driverTakesBinary = m_connection->isBinaryCTypeHandled(sqlType) != 0;
  }
  return settings;
}

// Tries the direct conversion with just the SQL type and signedness, and hands whatever that
// declines to convertInternalToCGeneral, which looks up the full facts.
NxStatus BaseStatement::convertInternalToC(std::uint16_t column, SQLSMALLINT cType,
                                           BaseOutString* out, const void* value,
                                           SQLLEN valueLength, InternalType internalType,
                                           bool convertCodePage) {
  // SQLGetData may fetch a long value in several calls, and m_piece remembers how far it got. A
  // bound column is filled in one go, so it must neither use nor disturb that state.
  BasePieceState* piece = m_fillingBoundColumns ? nullptr : &m_piece;
  baseconv::FastColumn facts;
  // m_readColumn spares the record lookup for the column being read. Column 0 is excluded, so a
  // cache whose column is 0 is never mistaken for the bookmark column. The cached type and sign
  // must match the IRD record, or the value would be converted as the wrong type.
  if (column != 0 && column == m_readColumn.column) {
    facts = {m_readColumn.sqlType, m_readColumn.isUnsigned};
  } else if (const BaseRecord* record =
                 m_ird != nullptr ? m_ird->record(static_cast<SQLSMALLINT>(column)) : nullptr;
             record != nullptr) {
    facts = {record->m_type, (record->m_flags & BaseRecFlags::Unsigned) != 0};
  }
  // A type of 0 means that no facts were found, so the direct conversion is not tried.
  if (facts.sqlType != 0 &&
      baseconv::convertFast(facts, cType, *out, value, valueLength, internalType, piece)) {
    return NxSuccess;
  }
  return convertInternalToCGeneral(column, cType, out, value, valueLength, internalType,
                                   convertCodePage);
}

// Kept out of line: its frame (the column's facts, the settings) would otherwise be set up for
// every value that the direct conversions take.
[[gnu::noinline]] NxStatus BaseStatement::convertInternalToCGeneral(
    std::uint16_t column, SQLSMALLINT cType, BaseOutString* out, const void* value,
    SQLLEN valueLength, InternalType internalType, bool convertCodePage) {
  // Unlike the direct path, this one also needs size and scale, so it reads the record even when
  // m_readColumn holds the type.
  const BaseColumnInfo info = columnInfo(column);
  const std::uint16_t message = m_fillingBoundColumns ? kMsgBoundColumn : kMsgGetDataColumn;
  return BaseConvertInternalToC(info, convertSettings(info.sqlType, cType, message), cType, *out,
                                value, valueLength, internalType, convertCodePage,
                                m_fillingBoundColumns ? nullptr : &m_piece);
}

// Writes a value directly into the buffer bound to the column, for the current row of the rowset.
// The target's type, length and addresses come from the ARD record, the source's facts from the
// IRD.
NxStatus BaseStatement::convertInternalToC(std::uint16_t column, const void* value,
                                           SQLLEN valueLength, InternalType internalType) {
  BaseAXD* ard = m_ard.load();
  const auto* record =
      ard != nullptr
          ? static_cast<const BaseAXDRecord*>(ard->record(static_cast<SQLSMALLINT>(column)))
          : nullptr;
  // An unbound column is no error: there is nowhere to put the value, so it is dropped and the
  // call succeeds.
  if (record == nullptr || record->m_dataPtr == nullptr) return NxSuccess;
  // The bind type and the row's place in the rowset together select this row's elements of the
  // application's arrays.
  const BaseRowAddresses at = record->rowAddresses(ard->m_bindType, m_rowInRowset);
  BaseOutString out(at.data, record->m_octetLength);
  out.m_lengthLen = at.octetLength;
  // SQLBindCol gives one pointer for both length and indicator. The indicator is set on its own
  // only when the descriptor holds two different addresses.
  if (at.indicator != at.octetLength) out.m_indicator = at.indicator;
  const BaseColumnInfo info = columnInfo(column);
  const SQLSMALLINT cType = record->m_conciseType;
  // The final null stands for the piece state: a bound value is delivered whole.
  return BaseConvertInternalToC(info, convertSettings(info.sqlType, cType, kMsgBoundColumn), cType,
                                out, value, valueLength, internalType, true, nullptr);
}

// Picks message and piece state as convertInternalToCGeneral does, but has no direct attempt
// before it and takes no code page choice.
NxStatus BaseStatement::convertInternalToCHuge(std::uint16_t column, SQLSMALLINT cType,
                                               BaseOutString* out, const void* value,
                                               SQLLEN valueLength, InternalType internalType) {
  const BaseColumnInfo info = columnInfo(column);
  const std::uint16_t message = m_fillingBoundColumns ? kMsgBoundColumn : kMsgGetDataColumn;
  return BaseConvertInternalToCHuge(info, convertSettings(info.sqlType, cType, message), cType,
                                    *out, value, valueLength, internalType,
                                    m_fillingBoundColumns ? nullptr : &m_piece);
}

// The form that the two parameter overloads below end in. The caller supplies all the facts, so no
// descriptor is read here.
NxStatus BaseStatement::convertCToInternal(SQLSMALLINT cType, SQLULEN columnSize, SQLSMALLINT scale,
                                           bool isUnsigned, const void* value, SQLLEN valueLength,
                                           SQLSMALLINT sqlType, const BaseInternalTarget& target,
                                           bool convertCodePage, std::uint16_t number) {
  BaseColumnInfo info;
  info.number = number;
  info.sqlType = sqlType;
  info.size = columnSize;
  info.scale = scale;
  info.isUnsigned = isUnsigned;
  // The direct conversion comes first because it needs no settings; convertSettings runs only when
  // it declines.
  if (BaseConvertCToInternalDirect(info, cType, value, valueLength, target)) return NxSuccess;
  return BaseConvertCToInternal(info, cType, convertSettings(sqlType, cType, 0), value, valueLength,
                                target, convertCodePage);
}

NxStatus BaseStatement::convertCToInternal(std::uint16_t parameter, const void* value,
                                           SQLLEN valueLength, const BaseInternalTarget& target,
                                           bool convertCodePage) {
  // The limit is checked before the cast to a signed 16-bit number: parameter 40000 would
  // otherwise become -25536.
  auto* record = m_ipd != nullptr && parameter <= BASE_MAX_RECORD
                     ? m_ipd->param(static_cast<SQLSMALLINT>(parameter))
                     : nullptr;
  // Parameters count from 1, so 0 is refused like a parameter without a record, and the number is
  // added to the message.
  if (record == nullptr || parameter == 0) {
    addOdbcError(15, 6012) << std::uint32_t{parameter};
    return NxFailure;
  }
  return convertCToInternal(*record, parameter, value, valueLength, target, convertCodePage);
}

// For callers that already hold the record, which saves the lookup.
NxStatus BaseStatement::convertCToInternal(BaseIPDRecord& record, std::uint16_t parameter,
                                           const void* value, SQLLEN valueLength,
                                           const BaseInternalTarget& target, bool convertCodePage) {
  // Precision and scale come from the record's m_paramPrecision and m_paramScale, not from
  // m_precision and m_scale; types measured by length use m_length.
  const SQLULEN size = baseIsLengthType(record.m_type)
                           ? record.m_length
                           : static_cast<SQLULEN>(record.m_paramPrecision);
  return convertCToInternal(record.getCType(), size, record.m_paramScale,
                            (record.m_flags & BaseRecFlags::Unsigned) != 0, value, valueLength,
                            record.m_type, target, convertCodePage, parameter);
}

// Converts an application value for a result column instead of a parameter, so the facts come from
// the IRD.
NxStatus BaseStatement::convertCToInternal(std::uint16_t column, SQLSMALLINT cType,
                                           const void* value, SQLLEN valueLength,
                                           BaseInternalTarget target, InternalType* targetType,
                                           bool convertCodePage) {
  const BaseColumnInfo info = columnInfo(column);
  // The internal type follows from the column and replaces whatever the caller put in target. As
  // target is passed by value, the caller learns the type only through targetType.
  target.type = BaseInternalTypeOfSqlType(info.sqlType, info.isUnsigned);
  // Written before the conversion, so the caller has the type even if the conversion fails.
  if (targetType != nullptr) *targetType = target.type;
  return BaseConvertCToInternal(info, cType, convertSettings(info.sqlType, cType, 0), value,
                                valueLength, target, convertCodePage);
}
