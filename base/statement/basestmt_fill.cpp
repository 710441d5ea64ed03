// The bound columns of a fetched row filled: the plan of the bindings that a call works out
// once, and the fill of each row by it.
#include <new>

#include "catalog/basecatalog.h"
#include "convert/basectype.h"
#include "connection/baseconn.h"
#include "statement/basestmt.h"

namespace {

// Cursor capabilities: bookmarks are row numbers.
constexpr std::uint32_t kRowNumberBookmarks = 0x400000;

// WorkArounds: an empty value NULL. WorkArounds2: a long column into a buffer without room is
// not read; an empty value writes a zero byte.
constexpr std::uint32_t kWaEmptyIsNull = 0x80;
constexpr std::uint32_t kWa2SkipLongWithoutRoom = 0x100;
constexpr std::uint32_t kWa2EmptyWritesZero = 0x1000;

bool isLongType(SQLSMALLINT sqlType) {
  return sqlType == SQL_LONGVARCHAR || sqlType == SQL_LONGVARBINARY || sqlType == SQL_WLONGVARCHAR;
}

// The driver's getData reads a value directly unless the framework answers the result itself
// (`driverReads` false: a catalog result, the static cache), the C type is still SQL_ARD_TYPE,
// or the long-value limits apply (`longRules`) to a long column.
bool directRead(bool driverReads, bool longRules, SQLSMALLINT sqlType, SQLSMALLINT cType) {
  return driverReads && cType != SQL_ARD_TYPE && !(longRules && isLongType(sqlType));
}

}  // namespace

bool BaseStatement::driverReadsValues() const {
  return !(m_preparedKind == BaseCatalogResult && m_catalogInfo != nullptr) && !usesStaticCache();
}

bool BaseStatement::longValueRules() const {
  return m_stmtOptions.maxLength != 0 ||
         (m_connection->m_workArounds2 & kWa2SkipLongWithoutRoom) != 0;
}

bool BaseStatement::readsDirectly(SQLSMALLINT sqlType, SQLSMALLINT cType) const {
  // The same test as directRead, the cheap facts first: SQLGetData asks it for every value.
  return cType != SQL_ARD_TYPE && (!isLongType(sqlType) || !longValueRules()) &&
         driverReadsValues();
}

NxStatus BaseStatement::planBoundColumns() {
  BaseAXD* ard = m_ard.load();
  const std::uint32_t most = static_cast<std::uint32_t>(m_highestBoundColumn) + 1;
  if (most > m_boundPlanCapacity) {
    std::unique_ptr<BoundColumnPlan[]> grown(new (std::nothrow) BoundColumnPlan[most]);
    if (grown == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    m_boundPlan = std::move(grown);
    m_boundPlanCapacity = most;
  }
  const bool ansi = (m_connection->m_flags1 & BaseConnFlags1::AnsiApplication) != 0;
  const bool driverReads = driverReadsValues();
  const bool longRules = longValueRules();
  const bool emptyRules = (m_connection->m_workArounds & kWaEmptyIsNull) != 0 ||
                          (m_connection->m_workArounds2 & kWa2EmptyWritesZero) != 0 ||
                          (m_connection->m_flags1 & BaseConnFlags1::SetUnicodeWorkarounds) != 0;
  std::uint32_t count = 0;
  for (std::uint16_t c = 0; c <= m_highestBoundColumn; ++c) {
    const auto* record =
        static_cast<const BaseAXDRecord*>(ard->record(static_cast<SQLSMALLINT>(c)));
    if (record == nullptr || record->m_dataPtr == nullptr) continue;
    BoundColumnPlan& plan = m_boundPlan[count++];
    plan.record = record;
    plan.column = c;
    plan.cType = record->m_conciseType;
    plan.direct = false;
    plan.sqlType = 0;
    plan.isUnsigned = false;
    plan.emptyRules = false;
    if (c == 0) continue;
    const BaseRecord* described = m_ird->record(static_cast<SQLSMALLINT>(c));
    if (described == nullptr) continue;
    plan.sqlType = described->m_type;
    plan.isUnsigned = (described->m_flags & BaseRecFlags::Unsigned) != 0;
    if (plan.cType == SQL_C_DEFAULT) plan.cType = BaseMapSqlTypeToCType(plan.sqlType, ansi);
    plan.direct = directRead(driverReads, longRules, plan.sqlType, plan.cType);
    // Only text and binary values can be empty: a fixed-size value always has its size.
    plan.emptyRules = emptyRules && (plan.cType == SQL_C_CHAR || plan.cType == SQL_C_WCHAR ||
                                     plan.cType == SQL_C_BINARY);
  }
  m_boundPlanCount = count;
  m_boundPlanArd = ard;
  m_boundPlanMaxLength = m_stmtOptions.maxLength;
  m_boundPlanCursorType = m_stmtOptions.cursorType;
  m_boundPlanHighest = m_highestBoundColumn;
  m_boundPlanReady = true;
  return NxSuccess;
}

NxStatus BaseStatement::fillBoundColumns(SQLULEN i) {
  const BaseAXD* ard = m_ard.load();
  // What the plan was worked out for; a change that reaches the statement from its connection
  // (a statement attribute set there) shows here.
  if (!m_boundPlanReady || m_boundPlanArd != ard ||
      m_boundPlanMaxLength != m_stmtOptions.maxLength ||
      m_boundPlanCursorType != m_stmtOptions.cursorType ||
      m_boundPlanHighest != m_highestBoundColumn) {
    if (planBoundColumns() != NxSuccess) return NxFailure;
  }
  const SQLULEN bindType = ard->m_bindType;
  bool failed = false;
  m_fillingBoundColumns = true;
  // One buffer object serves the row: each column sets every field of it.
  BaseOutString out;
  for (std::uint32_t k = 0; k < m_boundPlanCount; ++k) {
    const BoundColumnPlan& plan = m_boundPlan[k];
    const BaseRowAddresses at = plan.record->rowAddresses(bindType, i);
    out.m_buffer = at.data;
    out.m_bufferLength = plan.record->m_octetLength;
    out.m_length16 = nullptr;
    out.m_length32 = nullptr;
    out.m_lengthLen = at.octetLength;
    out.m_indicator = at.indicator != at.octetLength ? at.indicator : nullptr;
    NxStatus status = NxSuccess;
    if (plan.column == 0 && (cursorCapabilities() & kRowNumberBookmarks) != 0) {
      status = convertBookmark(m_rowsetFirstRow + i, plan.cType, &out);
    } else if (plan.direct) {
      m_readColumn = {plan.column, plan.sqlType, plan.isUnsigned};
      status = getData(plan.column, plan.cType, &out);
      m_readColumn = {};
      if (status == NxSuccess && plan.emptyRules) status = finishEmptyValue(plan.cType, &out);
    } else {
      status = baseGetData(plan.column, plan.cType, &out);
    }
    if (status != NxSuccess) failed = true;
  }
  m_fillingBoundColumns = false;
  m_piece.reset();
  m_lastReadColumn = 0;
  return failed ? NxFailure : NxSuccess;
}
