// Positioned UPDATE and DELETE by ROWID: over a keyset cursor, WHERE CURRENT OF becomes a
// condition on the current row's ROWID, which the execution binds as the text's last
// placeholder. Any other cursor is left to the framework's emulation by key columns.
#include <cstring>

#include "sqltext/basesql.h"
#include "errors/err.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "ttc_statement.h"

namespace {

// State index of an invalid cursor state, and the framework's message for a cursor not on a
// row.
constexpr std::uint16_t STATE_INVALID_CURSOR_STATE = 44;
constexpr std::uint16_t MSG_CURSOR_NOT_ON_ROW = 6038;

// What takes the place of «CURRENT OF <cursor>».
constexpr char ROWID_CONDITION[] = " ROWID = :COFC1";

}  // namespace

NxStatus Or8Statement::getCurrentRowId(char* buffer) const {
  if (useKeyset == 0 || keysetFilled == 0) return NxFailure;
  const SQLULEN first = m_rowsetFirstRow;
  if (first == 0 || first == BASE_AFTER_LAST) return NxFailure;
  const SQLULEN row = first + m_rowInRowset;
  if (row == 0 || row > keyset.count()) return NxFailure;
  const auto* entry = static_cast<const Or8RowId*>(keyset.at(static_cast<std::uint32_t>(row - 1)));
  if (entry == nullptr) return NxFailure;
  std::memcpy(buffer, entry->text, Or8RowId::LENGTH);
  buffer[Or8RowId::LENGTH] = '\0';
  return NxSuccess;
}

NxStatus Or8Statement::replaceCOfCClause(BaseStatement* cursorStatement, BaseSqlString* text) {
  auto* cursor = dynamic_cast<Or8Statement*>(cursorStatement);
  char rowId[Or8RowId::LENGTH + 1];
  if (cursor == nullptr || cursor->getCurrentRowId(rowId) != NxSuccess) {
    return BaseStatement::replaceCOfCClause(cursorStatement, text);
  }
  if (replaceCurrentOfWithCondition(text, ROWID_CONDITION, sizeof ROWID_CONDITION - 1) !=
      NxSuccess) {
    return NxFailure;
  }
  cofcStatement = cursor;
  return NxSuccess;
}

NxStatus Or8Statement::bindCurrentRowId() {
  if ((m_flags2 & BaseStmtFlags2::PositionedByRowId) == 0) return NxSuccess;
  // The cursor as it stands now: a freed cursor is forgotten by the framework.
  BaseStatement* cursor = m_cursorStatement.load();
  auto* keyed = cursor == cofcStatement ? dynamic_cast<Or8Statement*>(cursor) : nullptr;
  if (keyed == nullptr || keyed->getCurrentRowId(cofcRowId) != NxSuccess) {
    addOdbcError(STATE_INVALID_CURSOR_STATE, MSG_CURSOR_NOT_ON_ROW);
    return NxFailure;
  }
  // The ROWID condition ends the text: its placeholder follows the parameters' and the long
  // literals'.
  const auto position = static_cast<std::uint32_t>(m_paramMarkers + lobParams.count() + 1);
  TTCBind* slot = nullptr;
  TTCStatus status = 0;
  do {
    status = connection()->checkStatus(ttcStatement->bindByPos(&slot, position, cofcRowId,
                                                               Or8RowId::LENGTH, Or8Type::Varchar2,
                                                               nullptr, nullptr, nullptr));
  } while (status == OR8_WOULD_BLOCK);
  return status == 0 ? NxSuccess : NxFailure;
}
