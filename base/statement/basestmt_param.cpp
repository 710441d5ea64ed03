// Parameters: SQLBindParameter, the check of a binding before it is used, SQLNumParams,
// SQLDescribeParam, and the accessors through which the drivers reach the parameter records.
#include <cstring>
#include <limits>

#include "convert/basectype.h"
#include "connection/baseconn.h"
#include "connection/baseinfo.h"
#include "statement/basestmt.h"

namespace {

// Keeps a parameter in two records of the same number: SQLBindParameter writes the SQL type, size
// and direction to the IPD and the application's buffer to the APD. It also clears BindingChecked,
// so that checkParamBinding examines the pair at the next use, normalizes precision, scale and
// length, and sets the flag to make later calls cheap. Bindings with an output direction are
// checked at once. The accessors at the end number the markers from 1, followed by the key values
// in m_extraParams[1], and some of them leave out a return value marker. SQLDescribeParam goes
// through the doDescrParam hook instead of the bound records.
constexpr std::uint16_t kStateGeneralWarning = 2;
constexpr std::uint16_t kStateNotBound = 15;
constexpr std::uint16_t kStateBadIndex = 19;
constexpr std::uint16_t kStateNullPointer = 66;
constexpr std::uint16_t kStateSequence = 67;
constexpr std::uint16_t kStateInconsistent = 78;
constexpr std::uint16_t kStateBadLength = 82;
constexpr std::uint16_t kStateBadPrecision = 94;
constexpr std::uint16_t kStateBadParamType = 95;

constexpr std::uint16_t kMsgNotBound = 6012;
constexpr std::uint16_t kMsgBadLength = 6053;
constexpr std::uint16_t kMsgBadTimestampPrecision = 6054;
constexpr std::uint16_t kMsgBadTimestampScale = 6055;
constexpr std::uint16_t kMsgNegativeScale = 6056;
constexpr std::uint16_t kMsgLiteralMaximum = 6076;

// WorkArounds: NUMERIC parameters bound as 40 digits with 20 decimals; character parameters of
// size 0 bound as 256, of size -1 as 2000.
constexpr std::uint32_t kWaWideNumeric = 0x80000;
constexpr std::uint32_t kWaCharSizeZero = 0x100000;
constexpr std::uint32_t kWaCharSizeMinusOne = 0x200000;
// WorkArounds2: a TIMESTAMP parameter takes the server's timestamp precision; the NULL test of a
// parameter row reads the length without the bind offset.
constexpr std::uint32_t kWa2ServerTimestamp = 0x2;
constexpr std::uint32_t kWa2NoOffsetInNullTest = 0x10;

// The precision and scale of a timestamp when the server's are not known.
constexpr SQLSMALLINT kTimestampPrecision = 19;

// The long types are left out, so the work-arounds for sizes 0 and -1 do not touch them.
bool isCharacter(SQLSMALLINT type) {
  return type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_WCHAR || type == SQL_WVARCHAR;
}

bool isTextOrBinaryCType(SQLSMALLINT cType) {
  return cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY;
}

// A size of 70000 becomes 32767 instead of wrapping to a wrong or negative precision. Where the
// full size matters it is kept in m_length.
SQLSMALLINT clamp16(SQLULEN value) {
  return value > static_cast<SQLULEN>(std::numeric_limits<SQLSMALLINT>::max())
             ? std::numeric_limits<SQLSMALLINT>::max()
             : static_cast<SQLSMALLINT>(value);
}

// The leading precision of an interval parameter of `columnSize` characters: what is left of
// the size when the separators and the fields behind the leading one are taken off.
SQLINTEGER leadingPrecision(SQLSMALLINT type, SQLULEN columnSize, SQLSMALLINT digits) {
  const std::int64_t d = digits;
  std::int64_t rest = 0;
  // A field behind the leading one takes two digits and a separator, 3 characters, and a fraction
  // takes its digits and a point. For SQL_INTERVAL_DAY_TO_SECOND with size 15 and 3 digits, rest
  // is 13 and the leading precision 2.
  switch (type) {
    case SQL_INTERVAL_SECOND:
      rest = d > 0 ? d + 1 : 0;
      break;
    case SQL_INTERVAL_YEAR_TO_MONTH:
    case SQL_INTERVAL_DAY_TO_HOUR:
    case SQL_INTERVAL_HOUR_TO_MINUTE:
      rest = 3;
      break;
    case SQL_INTERVAL_DAY_TO_MINUTE:
      rest = 6;
      break;
    case SQL_INTERVAL_DAY_TO_SECOND:
      rest = d > 0 ? d + 10 : 9;
      break;
    case SQL_INTERVAL_HOUR_TO_SECOND:
      rest = d > 0 ? d + 7 : 6;
      break;
    case SQL_INTERVAL_MINUTE_TO_SECOND:
      rest = d > 0 ? d + 4 : 3;
      break;
    default:
      break;  // a single field: the whole size
  }
  // Capping the size first makes the subtraction safe from overflow and lets the result fit
  // SQLINTEGER.
  const std::int64_t size =
      columnSize > static_cast<SQLULEN>(std::numeric_limits<SQLINTEGER>::max())
          ? std::numeric_limits<SQLINTEGER>::max()
          : static_cast<std::int64_t>(columnSize);
  const std::int64_t precision = size - rest;
  // A size too small for the trailing fields gives 0: hour to minute with size 2 would come to -1.
  return precision > 0 ? static_cast<SQLINTEGER>(precision) : 0;
}

// Both pairs must change together: checkParamBinding judges by the m_param pair, so a write to one
// pair alone would leave the record contradicting itself.
void setPrecisionScale(BaseIPDRecord& record, SQLSMALLINT precision, SQLSMALLINT scale) {
  record.m_precision = precision;
  record.m_paramPrecision = precision;
  record.m_scale = scale;
  record.m_paramScale = scale;
}

// The precision and length of a number of fixed size, scale 0.
void setFixedSize(BaseIPDRecord& record, SQLSMALLINT precision, SQLULEN length) {
  setPrecisionScale(record, precision, 0);
  record.m_length = length;
}

}  // namespace

SQLRETURN BaseStatement::SQLBindParameter(SQLUSMALLINT number, SQLSMALLINT ioType,
                                          SQLSMALLINT valueType, SQLSMALLINT parameterType,
                                          SQLULEN columnSize, SQLSMALLINT decimalDigits,
                                          SQLPOINTER valuePtr, SQLLEN bufferLength,
                                          SQLLEN* strLenOrIndPtr) {
  // Even a failed entrance leaves through standardExit, as does each return below. A plain return
  // would skip the exit half of the pair.
  if (standardEntrance(BASE_API_SQLBINDPARAMETER, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  // Index 0 adds no error here and serves the steps that report failure through their own status.
  auto fail = [this](std::uint16_t index) {
    if (index != 0) addOdbcError(index);
    return standardExit(SQL_ERROR, 0);
  };
  // Record 0 is the bookmark record; record numbers are 16-bit signed.
  if (number == 0 || number > static_cast<SQLUSMALLINT>(BASE_MAX_RECORD)) {
    return fail(kStateBadIndex);
  }
  // The directions are compared one by one, so the streamed output directions of ODBC 3.8 are
  // refused as well.
  const bool output = ioType == SQL_PARAM_OUTPUT || ioType == SQL_PARAM_INPUT_OUTPUT;
  if (!output && ioType != SQL_PARAM_INPUT) return fail(kStateBadParamType);
  // Must come before the types are used: the switch below knows only the ODBC 3 codes such as
  // SQL_TYPE_TIMESTAMP.
  if (isOdbc2()) {
    valueType = BaseOdbc3DateType(valueType);
    parameterType = BaseOdbc3DateType(parameterType);
  }
  const bool ansi = (m_connection->m_flags1 & BaseConnFlags1::AnsiApplication) != 0;
  // The resolved type serves only the argument checks. The application record receives valueType
  // as given, and checkParamBinding resolves SQL_C_DEFAULT again.
  const SQLSMALLINT cType =
      valueType == SQL_C_DEFAULT ? BaseMapSqlTypeToCType(parameterType, ansi) : valueType;
  if (output && bufferLength > 0 && valuePtr == nullptr && isTextOrBinaryCType(cType)) {
    return fail(kStateNullPointer);
  }
  // Rows of a column-wise parameter array lie buffer length apart; -1 is the length of a single
  // input value.
  if (bufferLength < -1 && BaseCTypeOctetLength(cType) == 0) return fail(kStateBadLength);

  // The direction the connection can take.
  const SQLSMALLINT given = bufferLength == -1 ? SQL_PARAM_INPUT : ioType;
  bool boundAsInput = false;
  // Without output support on the connection, an input/output parameter is still accepted but sent
  // as input: given stays SQL_PARAM_INPUT_OUTPUT and effective becomes SQL_PARAM_INPUT. A pure
  // output has no value to send, so it is refused unless it is parameter 1 and the connection
  // allows a return value there.
  if ((given == SQL_PARAM_OUTPUT || given == SQL_PARAM_INPUT_OUTPUT) &&
      (m_connection->m_flags1 & BaseConnFlags1::OutputParameters) == 0) {
    if (given == SQL_PARAM_INPUT_OUTPUT) {
      boundAsInput = true;
    } else if (number != 1 ||
               (m_connection->m_flags1 & BaseConnFlags1::ReturnValueParameter) == 0) {
      return fail(kStateBadParamType);
    }
  }
  const SQLSMALLINT effective = boundAsInput ? SQL_PARAM_INPUT : given;

  // Has to succeed before the record lookups below, whose results are used without a null test.
  if (allocArrays(number, 0x4) != NxSuccess) return fail(0);
  if (verifyBindInfo(number, effective, valueType, parameterType, columnSize, decimalDigits,
                     bufferLength) != NxSuccess) {
    return fail(0);
  }

  auto& parameter = *static_cast<BaseIPDRecord*>(m_ipd->record(static_cast<SQLSMALLINT>(number)));
  parameter.m_type = parameterType;
  // The record may hold an earlier binding, so the flag is cleared before the one pair of types
  // that sets it is tested.
  parameter.m_flags &= static_cast<std::uint16_t>(~BaseRecFlags::Unsigned);
  if (parameterType == SQL_BIGINT && valueType == SQL_C_UBIGINT) {
    parameter.m_flags |= BaseRecFlags::Unsigned;
  }
  // The datetime and interval SQL types have the numbers of their C types.
  parameter.m_intervalCode = BaseCTypeDatetimeCode(parameterType);
  parameter.m_intervalPrecision = BaseSqlTypeToIntervalCode(parameterType) != 0
                                      ? leadingPrecision(parameterType, columnSize, decimalDigits)
                                      : 0;

  // The numeric, time and timestamp cases do not set m_length. Without this reset they would keep
  // the length of an earlier binding.
  parameter.m_length = 0;
  setPrecisionScale(parameter, 0, 0);
  switch (parameterType) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      if ((m_connection->m_workArounds & kWaWideNumeric) != 0) {
        setPrecisionScale(parameter, 40, 20);
      } else {
        setPrecisionScale(parameter, clamp16(columnSize), decimalDigits);
      }
      break;
    case SQL_TYPE_TIME:
      setPrecisionScale(parameter, clamp16(columnSize), decimalDigits);
      break;
    case SQL_TYPE_TIMESTAMP:
      // The server's own timestamp type decides; without a type-information table of the
      // connection that is a timestamp of whole seconds.
      if ((m_connection->m_workArounds2 & kWa2ServerTimestamp) != 0) {
        setPrecisionScale(parameter, kTimestampPrecision, 0);
      } else {
        setPrecisionScale(parameter, clamp16(columnSize), decimalDigits);
      }
      break;
    default: {
      // Size -1 arrives as the largest SQLULEN, hence the cast in the comparison. With its
      // work-around on, a VARCHAR of size 0 gets length and precision 256. With it off the length
      // stays 0, which checkParamBinding accepts only for a NULL row.
      SQLULEN size = columnSize;
      if (isCharacter(parameterType)) {
        if (size == 0 && (m_connection->m_workArounds & kWaCharSizeZero) != 0) size = 256;
        if (size == static_cast<SQLULEN>(-1) &&
            (m_connection->m_workArounds & kWaCharSizeMinusOne) != 0) {
          size = 2000;
        }
      }
      parameter.m_length = size;
      setPrecisionScale(parameter, clamp16(size), decimalDigits);
      break;
    }
  }

  // This is the direction after the buffer length rule: an output bound with length -1 is recorded
  // as input. hasOutputParams and planColumns look at the effective direction instead.
  parameter.m_paramType = given;
  parameter.m_effectiveParamType = effective;
  // Clearing BindingChecked is what makes a new binding of the same number go through the checks
  // again.
  parameter.m_ipdFlags &= ~(BaseIPDRecord::BindingChecked | BaseIPDRecord::BoundAsInput);
  if (boundAsInput) {
    parameter.m_ipdFlags |= BaseIPDRecord::BoundAsInput;
    m_flags1.fetch_or(BaseStmtFlags1::OutputsAsInputs);
  }

  auto& application =
      *static_cast<BaseAXDRecord*>(m_apd.load()->record(static_cast<SQLSMALLINT>(number)));
  application.bindBuffer(valueType, valuePtr, bufferLength, strLenOrIndPtr);

  // No row is being executed yet, so the NULL test is switched off. Both records are already
  // written at this point, and a failure leaves the binding in place, unchecked.
  if (given != SQL_PARAM_INPUT && checkParamBinding(number, false) != NxSuccess) return fail(0);
  return standardExit(SQL_SUCCESS, 0);
}

NxStatus BaseStatement::checkParamBinding(std::uint16_t number, bool checkNullRow) {
  BaseAXD* apd = m_apd.load();
  // A bad number, a missing descriptor and a missing record all end in a null application record
  // and so in the same "not bound" error.
  auto* parameter = number != 0 && number <= BASE_MAX_RECORD && m_ipd != nullptr
                        ? m_ipd->param(static_cast<SQLSMALLINT>(number))
                        : nullptr;
  auto* application =
      parameter != nullptr && apd != nullptr
          ? static_cast<BaseAXDRecord*>(apd->record(static_cast<SQLSMALLINT>(number)))
          : nullptr;
  if (application == nullptr) {
    addOdbcError(kStateNotBound, kMsgNotBound) << std::uint32_t{number};
    return NxFailure;
  }
  if ((parameter->m_ipdFlags & BaseIPDRecord::BindingChecked) != 0) return NxSuccess;

  const SQLSMALLINT sqlType = parameter->m_type;
  const bool ansi = (m_connection->m_flags1 & BaseConnFlags1::AnsiApplication) != 0;
  SQLSMALLINT cType = application->m_conciseType;
  // Only a C type the application chose needs the conversion check. A default type is derived from
  // the SQL type itself.
  if (cType == SQL_C_DEFAULT) {
    cType = BaseMapSqlTypeToCType(sqlType, ansi);
  } else if (BaseCheckCToSqlConversion(number, cType, sqlType) != NxSuccess) {
    return NxFailure;
  }

  const SQLSMALLINT precision = parameter->m_paramPrecision;
  const SQLSMALLINT scale = parameter->m_paramScale;
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY: {
      // The row's indicator (the length when there is no indicator) says NULL.
      bool nullRow = false;
      if (checkNullRow && application->m_octetLengthPtr != nullptr) {
        // The addresses are those of the current parameter set, so for an array the row at
        // m_paramSetIndex is tested, not the first.
        const BaseRowAddresses at = application->rowAddresses(apd->m_bindType, m_paramSetIndex);
        auto* indicator =
            reinterpret_cast<char*>(at.indicator != nullptr ? at.indicator : at.octetLength);
        if ((m_connection->m_workArounds2 & kWa2NoOffsetInNullTest) != 0 &&
            apd->m_bindOffsetPtr != nullptr) {
          // The offset counts bytes, which is why the indicator is held as a char pointer.
          indicator -= *apd->m_bindOffsetPtr;
        }
        SQLLEN length = 0;
        // Copied rather than dereferenced, since a row-wise layout or an offset may leave the
        // length unaligned.
        std::memcpy(&length, indicator, sizeof length);
        nullRow = length == SQL_NULL_DATA;
      }
      // A NULL needs no length, so zero is refused only when the row holds a value.
      if (!nullRow && parameter->m_length == 0) {
        addOdbcError(kStateBadPrecision, kMsgBadLength) << std::uint32_t{number};
        return NxFailure;
      }
      break;
    }
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      if (scale < 0 && (m_connection->m_flags1 & BaseConnFlags1::NegativeScale) == 0) {
        addOdbcError(kStateInconsistent, kMsgNegativeScale);
        return NxFailure;
      }
      // The precision comes from the column size, so a DECIMAL bound with size 0 is refused here
      // unless the wide-numeric work-around replaced it with 40.
      if (precision == 0) {
        addOdbcError(kStateBadPrecision, kMsgBadLength) << std::uint32_t{number};
        return NxFailure;
      }
      break;
    case SQL_INTEGER:
      // For the fixed-size types the application's column size and digits are overwritten, not
      // checked: an INTEGER bound with size 0 still becomes 10 digits in 4 bytes.
      setFixedSize(*parameter, 10, 4);
      break;
    case SQL_SMALLINT:
      setFixedSize(*parameter, 5, 2);
      break;
    case SQL_TINYINT:
      setFixedSize(*parameter, 3, 1);
      break;
    case SQL_BIGINT:
      setFixedSize(*parameter, 20, 8);
      break;
    case SQL_REAL:
      setFixedSize(*parameter, 7, 4);
      break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      setFixedSize(*parameter, 15, 8);
      break;
    case SQL_BIT:
      setFixedSize(*parameter, 1, 1);
      break;
    case SQL_TYPE_TIME:
      parameter->m_scale = 0;
      parameter->m_paramScale = 0;
      break;
    case SQL_TYPE_TIMESTAMP: {
      if (scale < 0) {
        addOdbcError(kStateInconsistent);
        return NxFailure;
      }
      SQLSMALLINT newScale = scale;
      // A timestamp to the second takes 19 characters, and a fraction adds a point and its digits.
      // Precision 23 with scale 0 therefore becomes scale 3, while 20, a point without digits, is
      // refused.
      if (scale == 0) {
        // Minutes (16), or the minutes without a separator (13), or seconds with fractions.
        if (precision == 13) {
          newScale = -4;
        } else if (precision == 16) {
          newScale = -2;
        } else if (precision >= 21 && precision <= 29) {
          newScale = static_cast<SQLSMALLINT>(precision - 20);
        } else if (precision != 19) {
          addOdbcError(kStateBadPrecision, kMsgBadTimestampPrecision)
              << std::uint32_t{number} << std::int32_t{precision};
          return NxFailure;
        }
      } else if (scale > 9 || precision != scale + 20) {
        addOdbcError(kStateInconsistent, kMsgBadTimestampScale)
            << std::uint32_t{number} << std::int32_t{precision} << std::int32_t{scale};
        return NxFailure;
      }
      // The new scale may be -4 or -2, which the test at the top of this case would refuse on a
      // second pass. BindingChecked prevents that pass until a new binding rewrites the scale.
      setPrecisionScale(*parameter, precision, newScale);
      break;
    }
    case SQL_GUID:
      if (precision != 16) {
        addOdbcError(kStateInconsistent);
        return NxFailure;
      }
      break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_LONGVARBINARY: {
      // A server that takes values only inside the statement text limits them to its longest
      // literal.
      if ((m_connection->m_flags1 & BaseConnFlags1::NativeParameterBinding) != 0) break;
      void* answer = nullptr;
      BaseInfoValType kind = BaseInfoNotFound;
      std::uint32_t mustFree = 0;
      const std::uint16_t info =
          sqlType == SQL_LONGVARBINARY ? SQL_MAX_BINARY_LITERAL_LEN : SQL_MAX_CHAR_LITERAL_LEN;
      if (m_connection->getInfo(info, &answer, &kind, &mustFree) != NxSuccess) return NxFailure;
      // A text answer counts as 0, and 0 means no known limit. The number must be read before the
      // answer is freed.
      const std::uintptr_t longest = kind == BaseInfoText ? 0 : baseInfoNumber(answer);
      if (mustFree != 0) ramFree(answer);
      // The length is cut and the check goes on: with a limit of 2000, a parameter of length 8000
      // continues as 2000 with a warning.
      if (longest != 0 && longest < parameter->m_length) {
        parameter->m_length = longest;
        addOdbcWarning(kStateGeneralWarning, kMsgLiteralMaximum) << std::uint32_t{number};
      }
      break;
    }
    default:
      break;
  }

  const SQLLEN fixed = BaseCTypeOctetLength(cType);
  // For a fixed-size C type the buffer length the application passed is replaced. A type that
  // reports 0 keeps it.
  if (fixed != 0) application->m_octetLength = fixed;
  // A binding that failed is checked again at its next use.
  parameter->m_ipdFlags |= BaseIPDRecord::BindingChecked;
  return NxSuccess;
}

SQLRETURN BaseStatement::SQLNumParams(SQLSMALLINT* count) {
  if (standardEntrance(BASE_API_SQLNUMPARAMS, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  // Key values are not counted, since the application did not write those markers.
  if (count != nullptr) *count = static_cast<SQLSMALLINT>(m_paramMarkers);
  return standardExit(SQL_SUCCESS, 0);
}

SQLRETURN BaseStatement::SQLDescribeParam(SQLUSMALLINT number, SQLSMALLINT* dataType, SQLULEN* size,
                                          SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
  if (standardEntrance(BASE_API_SQLDESCRIBEPARAM, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  // A statement that is only allocated has no text yet, so there are no markers to describe.
  if (m_state == BaseStmtAllocated) {
    addOdbcError(kStateSequence);
    return standardExit(SQL_ERROR, 0);
  }
  // The application numbers every marker, a return value included.
  if (number == 0 || number > m_paramMarkers) {
    addOdbcError(kStateBadIndex);
    return standardExit(SQL_ERROR, 0);
  }
  if (doDescrParam(number, dataType, size, decimalDigits, nullable) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  // Set only after the hook has succeeded, so a failed describe leaves the flag as it was.
  m_flags1.fetch_or(BaseStmtFlags1::DescribeParam);
  return standardExit(SQL_SUCCESS, 0);
}

namespace {

// The number of key values an emulated positioned statement adds behind the markers.
std::uint16_t keyValues(const BaseCofC* extra) {
  // Key records count from 0: a highest record of 2 means 3 keys, and a negative one means none.
  return extra != nullptr && extra->highestRecord() >= 0
             ? static_cast<std::uint16_t>(extra->highestRecord() + 1)
             : 0;
}

// The limit must be tested before the callers narrow the number to SQLSMALLINT, where a larger one
// could turn negative.
bool beyondRecords(const void* descriptor, std::uint32_t number) {
  return descriptor == nullptr || number > static_cast<std::uint32_t>(BASE_MAX_RECORD);
}

// Record `number` of an IPD, or of the key values, null beyond them.
BaseIPDRecord* parameterRecord(const BaseIPD* descriptor, std::uint32_t number) {
  return beyondRecords(descriptor, number) ? nullptr
                                           : descriptor->param(static_cast<SQLSMALLINT>(number));
}

BaseIPDRecord* parameterRecord(const BaseCofC* descriptor, std::uint32_t number) {
  return beyondRecords(descriptor, number) ? nullptr
                                           : descriptor->key(static_cast<SQLSMALLINT>(number));
}

}  // namespace

// Leaves out the return value: 3 markers, one of them the return value, and 2 key values give 4.
// The test for zero markers keeps the subtraction from wrapping.
std::uint16_t BaseStatement::getNumParams() const {
  const bool returnValue = (m_flags1.load() & BaseStmtFlags1::ReturnValueMarker) != 0;
  const std::uint32_t markers =
      m_paramMarkers > 0 && returnValue ? m_paramMarkers - 1u : m_paramMarkers;
  return static_cast<std::uint16_t>(markers + keyValues(m_extraParams[1]));
}

// Counts the return value too, so it matches the numbering of getActualParam. The same example
// gives 5 here.
std::uint16_t BaseStatement::getActualNumParams() const {
  return static_cast<std::uint16_t>(m_paramMarkers + keyValues(m_extraParams[1]));
}

// With 3 markers and 2 key values, 1 to 3 are IPD records, 4 and 5 are keys 0 and 1, and 6 gives
// null.
BaseIPDRecord* BaseStatement::getActualParam(std::uint16_t n) const {
  if (n == 0) return nullptr;
  if (n <= m_paramMarkers) return parameterRecord(m_ipd, n);
  const std::uint32_t key = static_cast<std::uint32_t>(n) - m_paramMarkers - 1;
  return key < keyValues(m_extraParams[1]) ? parameterRecord(m_extraParams[1], key) : nullptr;
}

// An input/output parameter bound as input does not count, because the effective direction is
// tested. m_plainInputs skips the scan, so it may be set only while no record has an output
// direction.
bool BaseStatement::hasOutputParams() const {
  if (m_plainInputs) return false;
  const auto output = [](const BaseIPDRecord* parameter) {
    return parameter != nullptr && (parameter->m_effectiveParamType == SQL_PARAM_OUTPUT ||
                                    parameter->m_effectiveParamType == SQL_PARAM_INPUT_OUTPUT);
  };
  for (std::uint32_t n = 1; n <= m_paramMarkers; ++n) {
    if (output(parameterRecord(m_ipd, n))) return true;
  }
  const std::uint16_t keys = keyValues(m_extraParams[1]);
  for (std::uint32_t key = 0; key < keys; ++key) {
    if (output(parameterRecord(m_extraParams[1], key))) return true;
  }
  return false;
}

// With a return value marker the numbers shift by one: 1 gives marker 2, and 0 gives the return
// value itself. Without one, 0 gives null. The limit test keeps 65535 from wrapping to 0.
BaseIPDRecord* BaseStatement::getParam(std::uint16_t n) const {
  const bool returnValue = (m_flags1.load() & BaseStmtFlags1::ReturnValueMarker) != 0;
  if (!returnValue) return getActualParam(n);
  return n < std::numeric_limits<std::uint16_t>::max()
             ? getActualParam(static_cast<std::uint16_t>(n + 1))
             : nullptr;
}

// Shifts like getParam but reads m_describeIpd and stops at the markers, so key values give null.
// The sum is formed in 32 bits and cannot wrap.
BaseIPDRecord* BaseStatement::getDescribeParam(std::uint16_t n) const {
  const bool returnValue = (m_flags1.load() & BaseStmtFlags1::ReturnValueMarker) != 0;
  const std::uint32_t number = returnValue ? n + 1u : n;
  if (number == 0 || number > m_paramMarkers) return nullptr;
  return parameterRecord(m_describeIpd, number);
}
