// The values of a statement's output parameters, after its execution, converted from their
// Oracle bind buffers into the application's buffers.
#include <cstdint>
#include <cstring>

#include "connection/baseconn.h"
#include "descriptor/basedesc.h"
#include "convert/baseconvert.h"
#include "convert/basectype.h"
#include "convert/basestr.h"
#include "errors/err.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "or8values.h"
#include "memory/ram.h"
#include "ttc_bind.h"

namespace {

// The length words in front of the values of the variable-length forms.
constexpr std::uint32_t SHORT_WORD = 2;
constexpr std::uint32_t LONG_WORD = 4;

// State index of a general error, and the framework's message that names a parameter.
constexpr std::uint16_t STATE_GENERAL_ERROR = 60;
constexpr std::uint16_t STATE_TRUNCATED = 4;  // 01004
constexpr std::uint16_t MSG_PARAMETER = 6072;

// What a large object converted to a C type other than text or binary is read of.
constexpr std::uint32_t VIA_TEXT_UNITS = 80;

bool isOutput(SQLSMALLINT type) {
  return type == SQL_PARAM_OUTPUT || type == SQL_PARAM_INPUT_OUTPUT;
}

// The units (characters of a CLOB, bytes of a BLOB) of a large object that `out` can show in
// C type `cType`, one more so that a value that does not fit is told from one that just does.
std::uint64_t lobUnitsShown(bool binary, SQLSMALLINT cType, const BaseOutString& out) {
  const SQLLEN size = out.m_buffer != nullptr && out.m_bufferLength > 0 ? out.m_bufferLength : 0;
  const std::uint64_t units = Or8Statement::outputUnits(binary, cType, size, true);
  return units != 0 ? units : VIA_TEXT_UNITS + 1;
}

// The whole length of a value of `bytes` bytes (units of a large object) that came back cut,
// where C type `cType` counts it alike: bytes as bytes or as hex digits, text of single-byte
// characters (`bytesAreCharacters`) as text; SQL_NO_TOTAL otherwise.
SQLLEN wholeLength(bool binary, SQLSMALLINT cType, std::uint64_t bytes, bool bytesAreCharacters) {
  if (binary && cType == SQL_C_BINARY) return static_cast<SQLLEN>(bytes);
  if (binary && cType == SQL_C_CHAR) return 2 * static_cast<SQLLEN>(bytes);
  if (!binary && cType == SQL_C_CHAR && bytesAreCharacters) return static_cast<SQLLEN>(bytes);
  return SQL_NO_TOTAL;
}

// Records on the calling thread's error list.
std::uint32_t recordCount() {
  const NxErrorList* list = NxErrorKeeper::currentList();
  return list != nullptr ? list->count() : 0;
}

}  // namespace

std::uint64_t Or8Statement::outputUnits(bool binary, SQLSMALLINT cType, SQLLEN bytes, bool buffer) {
  std::uint64_t perUnit = 0;
  std::uint64_t terminator = 0;
  switch (cType) {
    case SQL_C_CHAR:
      perUnit = binary ? 2 : 1;
      terminator = 1;
      break;
    case SQL_C_WCHAR:
      perUnit = (binary ? 2 : 1) * sizeof(SQLWCHAR);
      terminator = sizeof(SQLWCHAR);
      break;
    case SQL_C_BINARY:
      perUnit = 1;
      break;
    default:
      return 0;
  }
  const std::uint64_t n = bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
  if (!buffer) return n / perUnit;
  return (n > terminator ? n - terminator : 0) / perUnit + 1;
}

NxStatus Or8Statement::returnLobOutput(const BaseIPDRecord& parameter, const Or8BindState& state,
                                       std::uint16_t number, SQLSMALLINT cType,
                                       BaseOutString* out) {
  // A CLOB parameter is bound only while the driver's text is single-byte (no Unicode mode):
  // its characters are bytes here.
  const bool binary = state.externalType == Or8Type::Blob;
  std::uint64_t units = lobUnitsShown(binary, cType, *out);
  if (units > UINT32_MAX) units = UINT32_MAX;
  const auto wanted = static_cast<std::uint32_t>(units);
  auto* value = static_cast<std::uint8_t*>(ramAlloc(wanted));
  if (value == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  // The value from its start, as much as the buffer shows and one unit more.
  std::uint32_t lobLength = 0;
  std::uint32_t done = 0;
  std::uint32_t bytes = 0;
  NxStatus status =
      readLob(state.lob, state.externalType, &lobLength, 1, value, wanted, wanted, &done, &bytes);
  if (status == NxSuccess && lobLength == 0 &&
      (binary || (connection()->m_optionFlags & Or8Option::TreatEmptyAsNull) != 0)) {
    // An empty BLOB is NULL, and so is an empty CLOB when empty texts are taken as NULL.
    ramFree(value);
    return out->setNull(1);
  }
  if (status == NxSuccess && m_connection->m_translationLibrary != nullptr && bytes > 0 &&
      cType != SQL_C_WCHAR) {
    status = m_connection->toDriver(binary ? SQL_LONGVARBINARY : SQL_LONGVARCHAR, value,
                                    static_cast<SQLINTEGER>(bytes));
  }
  Or8ValueScratch scratch;
  Or8InternalValue internal;
  if (status == NxSuccess &&
      !or8InternalForm(binary ? Or8Type::LongRaw : Or8Type::Long, cType, wideText(), false, value,
                       bytes, &scratch, &internal)) {
    addOdbcError(STATE_GENERAL_ERROR);
    status = NxFailure;
  }
  if (status == NxSuccess) {
    BaseColumnInfo info;
    info.number = number;
    info.sqlType = parameter.m_type;
    info.size = parameter.m_length;
    const BaseConvertSettings settings = baseConvertSettings(*m_connection, MSG_PARAMETER);
    status = BaseConvertInternalToC(info, settings, cType, *out, internal.value, internal.length,
                                    internal.type, true, nullptr);
  }
  ramFree(value);
  if (status != NxSuccess || done >= lobLength) return status;
  // Cut (the conversion said so): the whole length where bytes count alike on both sides.
  out->setWritten(
      wholeLength(binary, cType, lobLength, m_connection->m_translationLibrary == nullptr));
  return NxSuccess;
}

SQLSMALLINT Or8Statement::outputCType(const BaseIPDRecord& parameter,
                                      const BaseAXDRecord& application) const {
  return application.m_conciseType == SQL_C_DEFAULT
             ? BaseMapSqlTypeToCType(parameter.m_type, !wideText())
             : application.m_conciseType;
}

NxStatus Or8Statement::returnOutputParams() {
  BaseAXD* apd = m_apd.load();
  if (apd == nullptr || !hasOutputParams()) return NxSuccess;
  const bool wholeArray = (m_flags1.load() & BaseStmtFlags1::DriverExecutesArray) != 0;
  const SQLULEN rows = wholeArray && apd->m_arraySize > 1 ? apd->m_arraySize : 1;
  const std::uint16_t count = getNumParams();
  for (std::uint16_t p = 1; p <= count; ++p) {
    BaseIPDRecord* parameter = getParam(p);
    if (parameter == nullptr || !isOutput(parameter->m_effectiveParamType)) continue;
    auto* state = static_cast<Or8BindState*>(parameter->getDriverInfo());
    // The application's number of the parameter: its markers count a return value first.
    const bool returnValue = (m_flags1.load() & BaseStmtFlags1::ReturnValueMarker) != 0;
    const auto number = static_cast<std::uint16_t>(returnValue ? p + 1 : p);
    auto* application = static_cast<BaseAXDRecord*>(apd->record(static_cast<SQLSMALLINT>(number)));
    if (state == nullptr || application == nullptr || state->bind == nullptr ||
        state->valueBuffer == nullptr) {
      continue;
    }
    std::uint16_t type = state->externalType;
    const bool lob = type == Or8Type::Clob || type == Or8Type::Blob;
    if (lob && state->lob == nullptr) continue;
    for (SQLULEN r = 0; r < rows; ++r) {
      // Sets run one at a time all have their values in the binds' first rows; each goes to
      // its own row of the application's buffers.
      const SQLULEN appRow = wholeArray ? r : m_paramSetIndex;
      const BaseRowAddresses at = application->rowAddresses(apd->m_bindType, appRow);
      BaseOutString out(at.data, application->m_octetLength);
      out.m_lengthLen = at.octetLength;
      if (at.indicator != at.octetLength) out.m_indicator = at.indicator;
      const std::int16_t indicator = state->indicators[r];
      if (indicator == -1) {
        if (out.setNull(1) != NxSuccess) return NxFailure;
        continue;
      }
      if (lob) {
        // A large object comes back as its locator: the value is read from the server.
        if (returnLobOutput(*parameter, *state, number, outputCType(*parameter, *application),
                            &out) != NxSuccess) {
          return NxFailure;
        }
        continue;
      }
      auto* element = static_cast<std::uint8_t*>(
          state->bind->elementAt(state->valueBuffer, static_cast<std::uint32_t>(r)));
      if (element == nullptr) continue;
      const std::uint8_t* value = element;
      std::uint32_t length = 0;
      std::uint16_t valueType = type;
      if (type == Or8Type::Varchar || type == Or8Type::Varraw) {
        std::uint16_t word = 0;
        std::memcpy(&word, element, SHORT_WORD);
        value = element + SHORT_WORD;
        length = word;
        valueType = type == Or8Type::Varchar ? Or8Type::Varchar2 : Or8Type::Raw;
      } else if (type == Or8Type::LongVarchar || type == Or8Type::LongVarraw ||
                 type == Or8Type::Long || type == Or8Type::LongRaw) {
        std::memcpy(&length, element, LONG_WORD);
        value = element + LONG_WORD;
        valueType = type == Or8Type::LongVarchar || type == Or8Type::Long ? Or8Type::Long
                                                                          : Or8Type::LongRaw;
      } else {
        length = state->lengths[r];
        // The server's bytes of a CHARZ value end without a terminator.
        if (type == Or8Type::Charz) {
          if (length > 0 && length <= state->bind->outSpace() && element[length - 1] == 0) {
            --length;
          }
          valueType = Or8Type::Varchar2;
        }
      }
      // The reader keeps what fits and gives the whole length: never more than it kept.
      const std::uint32_t whole = length;
      if (length > state->bind->outSpace()) length = state->bind->outSpace();
      if (value == element) {
        if (m_connection->m_translationLibrary != nullptr &&
            m_connection->toDriver(parameter->m_type, element, static_cast<SQLINTEGER>(length)) !=
                NxSuccess) {
          return NxFailure;
        }
      }
      // The parameter's facts stand where a column's would: diagnostics name its number.
      const SQLSMALLINT cType = outputCType(*parameter, *application);
      Or8ValueScratch scratch;
      Or8InternalValue internal;
      if (!or8InternalForm(valueType, cType, wideText(), parameter->m_type == SQL_DOUBLE, value,
                           length, &scratch, &internal)) {
        addOdbcError(STATE_GENERAL_ERROR);
        return NxFailure;
      }
      serverTextSource = nullptr;
      if (serverTextAsUtf8(&internal) != NxSuccess) return NxFailure;
      BaseColumnInfo info;
      info.number = number;
      info.sqlType = parameter->m_type;
      info.size = parameter->m_length != 0 ? parameter->m_length
                                           : static_cast<SQLULEN>(parameter->m_precision);
      info.scale = parameter->m_scale;
      const BaseConvertSettings settings = baseConvertSettings(*m_connection, MSG_PARAMETER);
      const std::uint32_t before = recordCount();
      if (BaseConvertInternalToC(info, settings, cType, out, internal.value, internal.length,
                                 internal.type, true, nullptr) != NxSuccess) {
        return NxFailure;
      }
      if (whole > length) {
        // Cut on the way in: the application learns it, and the whole length where it counts.
        if (recordCount() == before) addOdbcWarning(STATE_TRUNCATED);
        const bool binary = valueType == Or8Type::Raw || valueType == Or8Type::LongRaw;
        out.setWritten(wholeLength(binary, cType, whole,
                                   !wideText() && m_connection->m_translationLibrary == nullptr));
      }
    }
  }
  return NxSuccess;
}
