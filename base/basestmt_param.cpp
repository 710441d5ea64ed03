// Parameters: the check of a binding before the execution uses it.
#include "basectype.h"
#include "baseconn.h"
#include "basestmt.h"

// The range test precedes the cast to SQLSMALLINT, where a large number could turn negative. A
// missing record on either side posts the same error, with the number.
NxStatus BaseStatement::checkParamBinding(std::uint16_t number, bool) {
  BaseAXD* apd = m_apd.load();
  auto* parameter =
      number != 0 && number <= BASE_MAX_RECORD && m_ipd != nullptr
          ? dynamic_cast<BaseIPDRecord*>(m_ipd->record(static_cast<SQLSMALLINT>(number)))
          : nullptr;
  auto* application =
      parameter != nullptr && apd != nullptr
          ? static_cast<BaseAXDRecord*>(apd->record(static_cast<SQLSMALLINT>(number)))
          : nullptr;
  if (application == nullptr) {
    addOdbcError(15, 6012) << std::uint32_t{number};
    return NxFailure;
  }
  // A passed check is remembered, so a changed binding is checked again only if this flag is
  // cleared.
  if ((parameter->m_ipdFlags & BaseIPDRecord::BindingChecked) != 0) return NxSuccess;
  const SQLSMALLINT cType = application->m_conciseType;
  // SQL_C_DEFAULT names no particular conversion to check. A failure leaves the flag unset.
  if (cType != SQL_C_DEFAULT && BaseCheckCToSqlConversion(number, cType, parameter->m_type) != NxSuccess) {
    return NxFailure;
  }
  parameter->m_ipdFlags |= BaseIPDRecord::BindingChecked;
  return NxSuccess;
}
