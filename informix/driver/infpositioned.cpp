// Positioned UPDATE and DELETE by ROWID: over a keyset cursor, WHERE CURRENT OF becomes a
// condition on the current row's ROWID, which each execution binds as the text's last marker.
// Any other cursor is left to the framework's emulation by key columns.
#include <cstdlib>

#include "errors/err.h"
#include "infstmt.h"
#include "sqli_column.h"
#include "sqli_values.h"
#include "sqltext/basesql.h"

namespace {

// State index of an invalid cursor state, and the framework's message for a cursor not on a
// row.
constexpr std::uint16_t STATE_INVALID_CURSOR_STATE = 44;
constexpr std::uint16_t MSG_CURSOR_NOT_ON_ROW = 6038;

// What takes the place of «CURRENT OF <cursor>».
constexpr char ROWID_CONDITION[] = " ROWID = ?";

// The ROWID of the row `cursor` stands on; false when it stands on no row of its keyset.
bool currentRowId(const InfStatement& cursor, std::uint32_t* rowId) {
  if (cursor.keysetMode == 0 || cursor.keysetFilled == 0) return false;
  const SQLULEN first = cursor.m_rowsetFirstRow;
  if (first == 0 || first == BASE_AFTER_LAST) return false;
  const SQLULEN row = first + cursor.m_rowInRowset;
  if (row < 1 || row > cursor.keysetRowIds.count()) return false;
  *rowId = cursor.keysetRowIds.at(static_cast<std::uint32_t>(row - 1));
  return true;
}

}  // namespace

NxStatus InfStatement::replaceCOfCClause(BaseStatement* cursorStatement, BaseSqlString* text) {
  auto* cursor = dynamic_cast<InfStatement*>(cursorStatement);
  std::uint32_t rowId = 0;
  if (cursor == nullptr || !currentRowId(*cursor, &rowId)) {
    return BaseStatement::replaceCOfCClause(cursorStatement, text);
  }
  if (replaceCurrentOfWithCondition(text, ROWID_CONDITION, sizeof ROWID_CONDITION - 1) !=
      NxSuccess) {
    return NxFailure;
  }
  cofcStatement = cursor;
  return NxSuccess;
}

std::int16_t InfStatement::serverMarkers() const {
  const bool byRowId = (m_flags2 & BaseStmtFlags2::PositionedByRowId) != 0;
  return static_cast<std::int16_t>(applicationParams + literalParams.count() + (byRowId ? 1 : 0));
}

NxStatus InfStatement::bindCurrentRowId() {
  if ((m_flags2 & BaseStmtFlags2::PositionedByRowId) == 0) return NxSuccess;
  // The cursor as it stands now: a freed cursor is forgotten by the framework.
  const BaseStatement* cursor = m_cursorStatement.load();
  std::uint32_t rowId = 0;
  if (cursor == nullptr || cursor != cofcStatement || !currentRowId(*cofcStatement, &rowId)) {
    addOdbcError(STATE_INVALID_CURSOR_STATE, MSG_CURSOR_NOT_ON_ROW);
    return NxFailure;
  }
  // The condition ends the text: its marker is the last.
  const std::int16_t slotIndex = static_cast<std::int16_t>(serverMarkers() - 1);
  if (paramValues == nullptr || slotIndex >= paramValues->count) {
    addOdbcError(STATE_INVALID_CURSOR_STATE, MSG_CURSOR_NOT_ON_ROW);
    return NxFailure;
  }
  SQLIColumnInfo& slot = paramValues->columns[slotIndex];
  if (slot.data == nullptr || slot.dataSize < sizeof(std::int32_t)) {
    std::free(slot.data);
    slot.dataSize = 0;
    slot.data = std::calloc(1, sizeof(std::int32_t));
    if (slot.data == nullptr) return NxErrorKeeper::addMemoryError(), NxFailure;
    slot.dataSize = sizeof(std::int32_t);
  }
  if (slot.indicator == nullptr) {
    slot.indicator = static_cast<std::int16_t*>(std::calloc(1, sizeof(std::int16_t)));
    if (slot.indicator == nullptr) return NxErrorKeeper::addMemoryError(), NxFailure;
  }
  slot.type = SQLI_INTEGER;
  slot.length = sizeof(std::int32_t);
  *static_cast<std::int32_t*>(slot.data) = static_cast<std::int32_t>(rowId);
  *slot.indicator = 0;
  return NxSuccess;
}
