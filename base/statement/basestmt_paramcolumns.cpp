// A parameter array handed to a driver that executes it whole, column by column: each
// parameter's addresses and strides settled once for the sets that follow the first, so that the
// driver converts one parameter over all those sets in a tight loop instead of receiving every
// value through its own bindParam call.
#include <cstring>
#include <limits>

#include "statement/basestmt_paramcolumns.h"

namespace {

bool isLongType(SQLSMALLINT type) {
  return type == SQL_LONGVARCHAR || type == SQL_LONGVARBINARY || type == SQL_WLONGVARCHAR;
}

}  // namespace

SQLLEN BaseTerminatedLength(const void* data, SQLSMALLINT cType, SQLLEN bufferLength) {
  if (data == nullptr) return 0;
  const auto limit = bufferLength > 0 ? static_cast<std::size_t>(bufferLength)
                                      : std::numeric_limits<std::size_t>::max();
  if (cType == SQL_C_WCHAR) {
    const auto* units = static_cast<const char16_t*>(data);
    const std::size_t maxUnits = limit / 2;
    std::size_t n = 0;
    while (n < maxUnits && units[n] != 0) ++n;
    return static_cast<SQLLEN>(2 * n);
  }
  return static_cast<SQLLEN>(strnlen(static_cast<const char*>(data), limit));
}

NxStatus BaseStatement::bindParamSetsAsColumns(SQLULEN sets, BaseParamColumnPlan* plan,
                                               SQLULEN* taken) {
  *taken = 0;
  const SQLULEN first = m_paramSetIndex;
  // The last set always goes through bindParam: the execution follows it.
  if (plan->state == BaseParamColumnPlan::Out || first == 0 || first + 1 >= sets ||
      first == plan->stop) {
    return NxSuccess;
  }
  if (plan->state == BaseParamColumnPlan::Unplanned) {
    plan->state = planColumns(plan) ? BaseParamColumnPlan::Plain : BaseParamColumnPlan::Out;
    if (plan->state == BaseParamColumnPlan::Out) return NxSuccess;
  }
  const SQLULEN end = sets - 1;
  if (bindParamColumns(plan->columns, plan->count, first, end, taken) != NxSuccess) {
    *taken = 0;
    return NxFailure;
  }
  if (*taken > end - first) *taken = end - first;
  if (*taken > 0) plan->stop = first + *taken;
  return NxSuccess;
}

bool BaseStatement::planColumns(BaseParamColumnPlan* plan) {
  BaseAXD* apd = m_apd.load();
  if (apd == nullptr || m_paramMarkers == 0 || m_paramMarkers > BaseParamColumnPlan::kMostColumns ||
      apd->m_arrayStatusPtr != nullptr ||
      (m_flags1.load() &
       (BaseStmtFlags1::ReturnValueMarker | BaseStmtFlags1::PositionedEmulation)) != 0 ||
      m_textualBinding != nullptr) {
    return false;
  }
  for (std::uint16_t p = 1; p <= m_paramMarkers; ++p) {
    auto* parameter = m_ipd->param(static_cast<SQLSMALLINT>(p));
    auto* application = static_cast<BaseAXDRecord*>(apd->record(static_cast<SQLSMALLINT>(p)));
    if (parameter == nullptr || application == nullptr ||
        parameter->m_effectiveParamType != SQL_PARAM_INPUT ||
        (parameter->m_ipdFlags & BaseIPDRecord::BindingChecked) == 0 ||
        isLongType(parameter->m_type) ||
        (application->m_dataPtr != nullptr && application->m_octetLength == -1)) {
      return false;
    }
    BaseDescribeParamColumn(&plan->columns[p - 1], parameter, *application, apd->m_bindType, p, 0,
                            true);
  }
  plan->count = m_paramMarkers;
  return true;
}
