// The return value of a called function: the server answers "EXECUTE PROCEDURE f(...)" with
// the function's values as a one-row result, which the application asked for as parameter 1
// ("{? = call f(...)}"). The execution hands the first value to that parameter and leaves the
// statement without a result set.
#include "connection/baseconn.h"
#include "convert/basectype.h"
#include "infstmt.h"

namespace {

bool isOutput(SQLSMALLINT type) {
  return type == SQL_PARAM_OUTPUT || type == SQL_PARAM_INPUT_OUTPUT;
}

}  // namespace

NxStatus InfStatement::executeReturnValueCall() {
  fetchFailed = 0;
  if (cursorOpen != 0 && closeServerCursor() != NxSuccess) return NxFailure;
  // The value's columns are those the server described at the prepare; the application sees
  // none of them.
  const std::int16_t described = describeInfo != nullptr ? describeInfo->count : 0;
  m_numResultCols = static_cast<SQLSMALLINT>(described > 0 ? described : 0);
  std::int32_t sqlCode = 0;
  NxStatus status = executeOnServer(&sqlCode);
  if (status == NxSuccess && m_numResultCols > 0) status = giveResultBuffers();
  const bool opened = cursorOpen != 0;
  std::uint16_t noRow = 1;
  if (status == NxSuccess && opened) status = fetchRow(&noRow);

  BaseAXD* apd = m_apd.load();
  const BaseIPDRecord* parameter = getActualParam(1);
  auto* application = apd != nullptr && apd->highestRecord() >= 1
                          ? static_cast<BaseAXDRecord*>(apd->record(1))
                          : nullptr;
  if (status == NxSuccess && parameter != nullptr && application != nullptr &&
      isOutput(parameter->m_paramType)) {
    const BaseRowAddresses at = application->rowAddresses(apd->m_bindType, m_paramSetIndex);
    BaseOutString out(at.data, application->m_octetLength);
    out.m_lengthLen = at.octetLength;
    if (at.indicator != at.octetLength) out.m_indicator = at.indicator;
    SQLSMALLINT cType = application->m_conciseType;
    if (cType == SQL_C_DEFAULT) {
      cType = BaseMapSqlTypeToCType(
          parameter->m_type, (m_connection->m_flags1 & BaseConnFlags1::AnsiApplication) != 0);
    }
    // Delivered whole, as into a bound column: a parameter is written once, never read on in
    // pieces.
    const bool filling = m_fillingBoundColumns;
    m_fillingBoundColumns = true;
    if (noRow != 0 || m_numResultCols < 1) {
      status = convertInternalToC(1, cType, &out, nullptr, SQL_NULL_DATA, IT_TEXT, false);
    } else {
      status = getData(1, cType, &out);
    }
    m_fillingBoundColumns = filling;
  }

  // The cursor goes whatever happened (a cursor the fetch found at its end is closed already);
  // a statement that opened none commits as one without a result does.
  NxStatus closed = NxSuccess;
  if (cursorOpen != 0) {
    closed = closeServerCursor();
  } else if (!opened && status == NxSuccess) {
    closed = commitAfterClose();
  }
  releaseLongValues();
  m_numResultCols = 0;
  return status == NxSuccess ? closed : NxFailure;
}
