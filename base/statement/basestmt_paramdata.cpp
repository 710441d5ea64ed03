// Data at execution: SQLParamData hands the application the parameter the execution stopped at
// and, once SQLPutData has brought its value, gives the value to the driver and lets the
// execution go on.
//
// Character and binary values may come in pieces, which are gathered in the parameter's
// collection buffer up to a limit of the parameter's type (or streamed to a driver that takes
// long values piecewise); every other value comes in one piece and goes to the driver at once.
// A call that fails after its sequence check ends the data-at-execution sequence, as the Driver
// Manager then takes the statement back to before its execution: the collected values are
// dropped and the statement is prepared again (SQLPrepare) or allocated (SQLExecDirect).
#include <cstring>
#include <limits>

#include "convert/basectype.h"
#include "connection/baseconn.h"
#include "statement/basestmt.h"
#include "convert/basetext.h"
#include "errors/err.h"

namespace {

constexpr std::uint16_t kStateGeneralError = 60;
constexpr std::uint16_t kStateTruncated = 4;
constexpr std::uint16_t kStateTooLong = 32;
constexpr std::uint16_t kStateNotInPieces = 34;
constexpr std::uint16_t kStateNullPointer = 66;
constexpr std::uint16_t kStateSequence = 67;
constexpr std::uint16_t kStateAfterNull = 77;
constexpr std::uint16_t kStateBadLength = 82;

constexpr std::uint16_t kMsgBadLength = 6001;
constexpr std::uint16_t kMsgNotBound = 6012;
constexpr std::uint16_t kMsgRefused = 6044;

// What a value of a type without a length of its own may collect.
constexpr SQLLEN kOtherTypeLimit = 4096;
// The first size of a collection buffer: small values need no second allocation.
constexpr SQLLEN kFirstCollectionSize = 256;

// The resume point of SQLParamData: the execution it continues.
constexpr std::uintptr_t kResumeExecute = 0;

bool comesInPieces(SQLSMALLINT cType) {
  return cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY;
}

bool isLongType(SQLSMALLINT sqlType) {
  return sqlType == SQL_LONGVARCHAR || sqlType == SQL_LONGVARBINARY || sqlType == SQL_WLONGVARCHAR;
}

SQLLEN saturatingTimes(SQLLEN value, SQLLEN factor) {
  constexpr SQLLEN kMax = std::numeric_limits<SQLLEN>::max();
  return value > kMax / factor ? kMax : value * factor;
}

// The parameter that needs data, as SQLParamData and SQLPutData see it.
struct PendingParameter {
  std::uint16_t number = 0;        // the application's number
  std::uint16_t driverNumber = 0;  // the driver's: one less behind a return value
  BaseAXDRecord* application = nullptr;
  BaseIPDRecord* implementation = nullptr;
  SQLSMALLINT cType = SQL_C_DEFAULT;  // SQL_C_DEFAULT resolved
};

// The records of the parameter the execution stopped at; 07002 when it has none (the binding
// went away under the sequence).
NxStatus pendingParameter(const BaseStatement& statement, PendingParameter* out) {
  const std::uint16_t number = statement.m_needDataParam;
  BaseAXD* apd = statement.m_apd.load();
  auto* implementation = number != 0 && number <= BASE_MAX_RECORD && statement.m_ipd != nullptr
                             ? statement.m_ipd->param(static_cast<SQLSMALLINT>(number))
                             : nullptr;
  auto* application =
      implementation != nullptr && apd != nullptr
          ? static_cast<BaseAXDRecord*>(apd->record(static_cast<SQLSMALLINT>(number)))
          : nullptr;
  if (application == nullptr) {
    addOdbcError(15, kMsgNotBound) << std::uint32_t{number};
    return NxFailure;
  }
  const bool returnValue = (statement.m_flags1.load() & BaseStmtFlags1::ReturnValueMarker) != 0;
  out->number = number;
  out->driverNumber = returnValue ? static_cast<std::uint16_t>(number - 1) : number;
  out->application = application;
  out->implementation = implementation;
  out->cType = implementation->getCType();
  return NxSuccess;
}

// The most bytes a character or binary value of the parameter (or of the column a row
// modification waits for) may collect. The declared sizes
// count characters: the application's wide text takes two bytes a character in UCS-2 and up to
// three in UTF-8, and binary data sent as text two hexadecimal digits a byte. Long types are
// limited by the long-data size the execution gave them.
SQLLEN collectionLimit(const BaseRecord& parameter, SQLSMALLINT cType, const nxUnicodeInfo& modes) {
  const bool text = cType == SQL_C_CHAR || cType == SQL_C_WCHAR;
  const SQLLEN width = cType != SQL_C_WCHAR ? 1 : modes.mode2 == 1 ? 2 : modes.mode2 == 2 ? 3 : 1;
  const SQLLEN length =
      parameter.m_length > static_cast<SQLULEN>(std::numeric_limits<SQLLEN>::max())
          ? std::numeric_limits<SQLLEN>::max()
          : static_cast<SQLLEN>(parameter.m_length);
  switch (parameter.m_type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
      return saturatingTimes(length, width);
    case SQL_BINARY:
    case SQL_VARBINARY:
      return text ? saturatingTimes(saturatingTimes(length, 2), width) : length;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      return parameter.m_longDataLimit;
    case SQL_LONGVARBINARY:
      return text ? saturatingTimes(parameter.m_longDataLimit, 2) : parameter.m_longDataLimit;
    default:
      return kOtherTypeLimit;
  }
}

// Appends n bytes to the parameter's collection buffer, which grows by doubling up to the
// limit (the caller has checked that the bytes fit). An empty value still gets a buffer, so the
// driver always receives an address.
NxStatus collect(BaseIXDRecord& parameter, const void* data, SQLLEN n, SQLLEN limit) {
  const SQLLEN have = parameter.m_collectedLength > 0 ? parameter.m_collectedLength : 0;
  const SQLLEN needed = have + n;
  if (parameter.m_collectionBuffer == nullptr || needed > parameter.m_collectionSize) {
    SQLLEN size = parameter.m_collectionBuffer == nullptr
                      ? kFirstCollectionSize
                      : saturatingTimes(parameter.m_collectionSize, 2);
    if (size > limit) size = limit;
    if (size < needed) size = needed;
    if (size < 1) size = 1;
    void* buffer = parameter.m_collectionBuffer;
    if (static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max() ||
        ramResize(&buffer, static_cast<std::size_t>(size)) != NxSuccess) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    parameter.m_collectionBuffer = buffer;
    parameter.m_collectionSize = size;
  }
  if (n > 0) {
    std::memcpy(static_cast<char*>(parameter.m_collectionBuffer) + have, data,
                static_cast<std::size_t>(n));
  }
  return NxSuccess;
}

// Whether the driver takes the pieces of a long value as they come.
bool streamsPieces(const BaseStatement& statement, const BaseIPDRecord& parameter) {
  return isLongType(parameter.m_type) &&
         (statement.m_connection->m_flags1 & BaseConnFlags1::StreamedPutData) != 0;
}

// The driver refused a value of parameter `number`.
void postRefused(std::uint16_t number) {
  addOdbcError(kStateGeneralError, kMsgRefused) << std::uint32_t{number};
}

}  // namespace

SQLRETURN BaseStatement::SQLPutData(SQLPOINTER data, SQLLEN strLenOrInd) {
  if (standardEntrance(BASE_API_SQLPUTDATA, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  if (m_state != BaseStmtParamData && m_state != BaseStmtPutData) {
    addOdbcError(kStateSequence);
    return standardExit(SQL_ERROR, 0);
  }
  if ((m_flags1.load() & BaseStmtFlags1::RowModification) != 0) {
    m_errorList.m_currentRow = &m_diagRow;
    if (rowModificationPutData(data, strLenOrInd) != NxSuccess) {
      endRowModification(true);
      return standardExit(SQL_ERROR, 0);
    }
    return standardExit(SQL_SUCCESS, 0);
  }
  m_errorList.m_currentRow = &m_diagParamRow;
  if (putDataPiece(data, strLenOrInd) != NxSuccess) {
    releaseLongData();
    return standardExit(SQL_ERROR, 0);
  }
  return standardExit(SQL_SUCCESS, 0);
}

NxStatus BaseStatement::putDataPiece(SQLPOINTER data, SQLLEN strLenOrInd) {
  PendingParameter pending;
  if (pendingParameter(*this, &pending) != NxSuccess) return NxFailure;
  BaseIPDRecord& parameter = *pending.implementation;
  m_paramPieces = true;
  const bool isNull = strLenOrInd == SQL_NULL_DATA;
  const bool firstPiece = m_state == BaseStmtParamData;
  if (!firstPiece && (isNull || parameter.m_collectedLength == SQL_NULL_DATA)) {
    addOdbcError(kStateAfterNull);
    return NxFailure;
  }
  const bool pieces = comesInPieces(pending.cType);
  // Nothing is read for NULL or a default; an empty piece of text reads nothing either.
  if (data == nullptr && !isNull && strLenOrInd != SQL_DEFAULT_PARAM &&
      (!pieces || strLenOrInd != 0)) {
    addOdbcError(kStateNullPointer);
    return NxFailure;
  }

  if (!pieces) {
    // A value of fixed size is one piece, which the driver takes at once.
    if (!firstPiece) {
      addOdbcError(kStateNotInPieces);
      return NxFailure;
    }
    if (bindParam(pending.driverNumber, data, strLenOrInd, ParamBindWhole) != NxSuccess) {
      postRefused(pending.number);
      return NxFailure;
    }
    parameter.m_collectedLength = isNull ? SQL_NULL_DATA : BaseCTypeOctetLength(pending.cType);
    m_state = BaseStmtPutData;
    return NxSuccess;
  }

  SQLLEN length = strLenOrInd;
  if (length < 0 && !isNull) {
    if (length != SQL_NTS) {
      addOdbcError(kStateBadLength, kMsgBadLength) << std::uint32_t{pending.number};
      return NxFailure;
    }
    const BaseTextForm form = pending.cType == SQL_C_WCHAR
                                  ? baseTextFormOfMode(m_connection->m_unicodeInfo.mode2)
                                  : BaseTextAnsi;
    length = static_cast<SQLLEN>(baseTerminatedTextBytes(form, data));
  }
  const SQLLEN collected = firstPiece ? 0 : parameter.m_collectedLength;
  if (!isNull) {
    const SQLLEN limit = collectionLimit(parameter, pending.cType, m_connection->m_unicodeInfo);
    const SQLLEN room = limit > collected ? limit - collected : 0;
    if (length > room) {
      if (!isOdbc2()) {
        addOdbcError(kStateTooLong);
        return NxFailure;
      }
      addOdbcWarning(kStateTruncated);
      length = room;
    }
    if (!streamsPieces(*this, parameter) && collect(parameter, data, length, limit) != NxSuccess) {
      return NxFailure;
    }
  }
  if (streamsPieces(*this, parameter) &&
      bindParam(pending.driverNumber, data, isNull ? SQL_NULL_DATA : length,
                firstPiece ? ParamBindFirst : ParamBindNext) != NxSuccess) {
    postRefused(pending.number);
    return NxFailure;
  }
  parameter.m_collectedLength = isNull ? SQL_NULL_DATA : collected + length;
  m_state = BaseStmtPutData;
  return NxSuccess;
}

SQLRETURN BaseStatement::SQLParamData(SQLPOINTER* value) {
  if (standardEntrance(BASE_API_SQLPARAMDATA, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  if ((m_flags1.load() & BaseStmtFlags1::RowModification) != 0) {
    return rowModificationParamData(value);
  }
  const bool resuming = isOperationPending();
  if (resuming) {
    resumePop();  // kResumeExecute, the only point
  } else if (m_state != BaseStmtNeedData && m_state != BaseStmtPutData) {
    addOdbcError(kStateSequence);
    return standardExit(SQL_ERROR, 0);
  }
  m_errorList.m_currentRow = &m_diagParamRow;

  if (resuming || m_state == BaseStmtPutData) {
    std::uint16_t needData = 0;
    if ((!resuming && supplyCollectedValue() != NxSuccess) ||
        execute(m_needDataParam, &needData, nullptr) != NxSuccess) {
      releaseLongData();
      return standardExit(SQL_ERROR, 0);
    }
    if (isOperationPending()) {
      if (resumePush(kResumeExecute) != NxSuccess) {
        releaseLongData();
        return standardExit(SQL_ERROR, 0);
      }
      return standardExit(SQL_STILL_EXECUTING, 0);
    }
    if (needData == 0) {
      // The execution is complete: its ending is SQLExecute's.
      if (applyOutputDefaults() != NxSuccess) return standardExit(SQL_ERROR, 0);
      changeCursorConcurrency();
      return standardExit(SQL_SUCCESS, 0);
    }
  }

  // The execution stopped at a parameter: hand it out.
  if (handOutParameter(value) != NxSuccess) {
    releaseLongData();
    return standardExit(SQL_ERROR, 0);
  }
  return standardExit(SQL_NEED_DATA, 0);
}

NxStatus BaseStatement::handOutParameter(SQLPOINTER* value) {
  PendingParameter pending;
  if (pendingParameter(*this, &pending) != NxSuccess) return NxFailure;
  pending.implementation->m_collectedLength = 0;
  if (value != nullptr) *value = pending.application->m_dataPtr;
  m_state = BaseStmtParamData;
  return NxSuccess;
}

SQLRETURN BaseStatement::rowModificationParamData(SQLPOINTER* value) {
  m_errorList.m_currentRow = &m_diagRow;
  const bool resuming = isOperationPending();
  if (!resuming && m_state != BaseStmtNeedData && m_state != BaseStmtPutData) {
    addOdbcError(kStateSequence);
    return standardExit(SQL_ERROR, 0);
  }
  if (resuming || m_state == BaseStmtPutData) {
    // The value is there: the row goes on, and the rows after it.
    bool needData = false;
    if (setPosCore(true, &needData) != NxSuccess) return standardExit(SQL_ERROR, 0);
    if (isOperationPending()) return standardExit(SQL_STILL_EXECUTING, 0);
    if (!needData) return standardExit(SQL_SUCCESS, 0);
  }
  // Hand out the column the row waits for: the child's parameter of an emulated statement, or
  // the bound column of the driver's own modification.
  BaseStatement* child = m_childStatement;
  if (child != nullptr) {
    if (child->handOutParameter(value) != NxSuccess) {
      endRowModification(true);
      return standardExit(SQL_ERROR, 0);
    }
  } else {
    const BaseRecord* bound = m_ard.load()->record(static_cast<SQLSMALLINT>(m_needDataParam));
    auto* column =
        dynamic_cast<BaseIXDRecord*>(m_ird->record(static_cast<SQLSMALLINT>(m_needDataParam)));
    if (bound == nullptr || column == nullptr) {
      addOdbcError(kStateGeneralError);
      endRowModification(true);
      return standardExit(SQL_ERROR, 0);
    }
    column->freeCollection();
    if (value != nullptr) *value = bound->m_dataPtr;
  }
  m_state = BaseStmtParamData;
  return standardExit(SQL_NEED_DATA, 0);
}

NxStatus BaseStatement::rowModificationPutData(SQLPOINTER data, SQLLEN strLenOrInd) {
  if (m_childStatement != nullptr) {
    // The emulated statement's parameter takes the value as any parameter does.
    const NxStatus status = m_childStatement->putDataPiece(data, strLenOrInd);
    if (status == NxSuccess) m_state = BaseStmtPutData;
    return status;
  }
  const std::uint16_t number = m_needDataParam;
  const auto* bound =
      static_cast<const BaseAXDRecord*>(m_ard.load()->record(static_cast<SQLSMALLINT>(number)));
  auto* column = dynamic_cast<BaseIXDRecord*>(m_ird->record(static_cast<SQLSMALLINT>(number)));
  if (bound == nullptr || column == nullptr) {
    addOdbcError(kStateGeneralError);
    return NxFailure;
  }
  SQLSMALLINT cType = bound->m_conciseType;
  if (cType == SQL_C_DEFAULT) {
    cType = BaseMapSqlTypeToCType(column->m_type,
                                  (m_connection->m_flags1 & BaseConnFlags1::AnsiApplication) != 0);
  }
  const bool isNull = strLenOrInd == SQL_NULL_DATA;
  const bool firstPiece = m_state == BaseStmtParamData;
  if (!firstPiece && (isNull || column->m_collectedLength == SQL_NULL_DATA)) {
    addOdbcError(kStateAfterNull);
    return NxFailure;
  }
  const bool pieces = comesInPieces(cType);
  if (data == nullptr && !isNull && (!pieces || strLenOrInd != 0)) {
    addOdbcError(kStateNullPointer);
    return NxFailure;
  }
  if (isNull) {
    column->m_collectedLength = SQL_NULL_DATA;
    m_state = BaseStmtPutData;
    return NxSuccess;
  }
  SQLLEN length = strLenOrInd;
  SQLLEN limit = kOtherTypeLimit;
  if (!pieces) {
    // A value of fixed size is one piece of the C type's size.
    if (!firstPiece) {
      addOdbcError(kStateNotInPieces);
      return NxFailure;
    }
    length = BaseCTypeOctetLength(cType);
  } else {
    if (length < 0) {
      if (length != SQL_NTS) {
        addOdbcError(kStateBadLength, kMsgBadLength) << std::uint32_t{number};
        return NxFailure;
      }
      const BaseTextForm form = cType == SQL_C_WCHAR
                                    ? baseTextFormOfMode(m_connection->m_unicodeInfo.mode2)
                                    : BaseTextAnsi;
      length = static_cast<SQLLEN>(baseTerminatedTextBytes(form, data));
    }
    limit = collectionLimit(*column, cType, m_connection->m_unicodeInfo);
  }
  const SQLLEN collected = firstPiece ? 0 : column->m_collectedLength;
  const SQLLEN room = limit > collected ? limit - collected : 0;
  if (length > room) {
    if (!isOdbc2() || !pieces) {
      addOdbcError(kStateTooLong);
      return NxFailure;
    }
    addOdbcWarning(kStateTruncated);
    length = room;
  }
  if (firstPiece) column->m_collectedLength = 0;
  if (collect(*column, data, length, limit) != NxSuccess) return NxFailure;
  column->m_collectedLength = collected + length;
  m_state = BaseStmtPutData;
  return NxSuccess;
}

NxStatus BaseStatement::supplyCollectedValue() {
  PendingParameter pending;
  if (pendingParameter(*this, &pending) != NxSuccess) return NxFailure;
  BaseIPDRecord& parameter = *pending.implementation;
  // Values of fixed size went to the driver with their piece.
  if (comesInPieces(pending.cType)) {
    const NxStatus status = streamsPieces(*this, parameter)
                                ? bindParam(pending.driverNumber, nullptr, 0, ParamBindLast)
                                : bindParam(pending.driverNumber, parameter.m_collectionBuffer,
                                            parameter.m_collectedLength, ParamBindWhole);
    if (status != NxSuccess) {
      postRefused(pending.number);
      return NxFailure;
    }
  }
  return NxSuccess;
}
