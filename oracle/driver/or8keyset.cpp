// The keyset-driven cursor of an Oracle statement: the query rewritten to give its rows'
// ROWIDs, the keyset of those ROWIDs, and the statement that fetches one row by its ROWID.
#include <cstdint>
#include <cstring>

#include "connection/baseconn.h"
#include "text/but.h"
#include "errors/err.h"
#include "parse/nxscanner.h"
#include "text/nxstring.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "memory/ram.h"
#include "ttc_statement.h"

namespace {

// ROWIDs fetched to a round trip.
constexpr std::uint32_t KEYSET_ROWS = 2000;
// Server errors the ROWID query's describe looks at.
constexpr TTCStatus ORA_NOT_ALL_BOUND = 1008;
// The null value bound at each parameter position for a describe that needs binds.
std::uint8_t g_nullValue[4] = {0, 0, 0, 0};
constexpr std::uint8_t TYPE_VARCHAR = 9;
// Words of a select list whose rows have no ROWID of their own.
constexpr const char* NO_ROWID_WORDS =
    "COUNT\0AVG\0MIN\0MAX\0GLB\0LUB\0STDDEV\0VARIANCE\0SUM\0DISTINCT\0";
// Where the row part of the query ends for the refetch statement.
constexpr const char* REFETCH_STOPS = "WHERE\0ORDER BY\0GROUP BY\0HAVING\0";

// A scanner over the keyset text in which a parenthesised part (a subquery, a function's
// arguments) is one token, so that nothing inside it ends a clause.
void scanQuery(NxScanner* scanner) { scanner->m_grouping = NxScanner::GroupParens; }

bool appendText(NxString* out, const char* text, std::uint32_t length) {
  return out->concat(text, length) == NxSuccess;
}

}  // namespace

NxStatus Or8Statement::addRowIdToSelect() {
  if (sqlText == nullptr) return NxFailure;
  const auto textLength = static_cast<std::uint32_t>(std::strlen(sqlText));
  NxScanner scanner(sqlText, textLength);
  scanQuery(&scanner);
  NxToken token;
  scanner.getToken(token);
  if (scanner.isEqualCi(token, "SELECT") == 0) return NxFailure;
  std::uint32_t from = textLength;
  for (;;) {
    const std::uint32_t type = scanner.getToken(token);
    if (type == TOKEN_END) return NxFailure;
    if (scanner.isEqualCi(token, "FROM") != 0) {
      from = token.position();
      break;
    }
    if (scanner.isInSetCi(token, NO_ROWID_WORDS) != 0) return NxFailure;
  }
  NxString query;
  const char* head =
      connection()->serverBelow("8.0") ? " SELECT ROWID " : " SELECT ROWIDTOCHAR(ROWID) ";
  if (!appendText(&query, head, static_cast<std::uint32_t>(std::strlen(head))) ||
      !appendText(&query, sqlText + from, textLength - from)) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  if (sendParse(query.text(), query.length()) != NxSuccess) return NxFailure;

  bool nullBound = false;
  for (;;) {
    TTCStatus status = 0;
    do {
      status =
          connection()->checkStatus(ttcStatement->execute(0, TTCStatement::MODE_DESCRIBE_ONLY));
    } while (status == OR8_WOULD_BLOCK);
    if (status == 0) break;
    NxErrorList* list = NxErrorKeeper::currentList();
    if (list != nullptr && list->getErrorsMix() != ErrorsMixBoth) NxErrorKeeper::clearLastError();
    if (status != ORA_NOT_ALL_BOUND || nullBound || m_paramMarkers == 0) return NxFailure;
    // The server wants the placeholders bound before it describes: null values, dropped by a
    // fresh parse afterwards.
    for (std::uint32_t position = 1; position <= m_paramMarkers; ++position) {
      TTCBind* slot = nullptr;
      do {
        status = connection()->checkStatus(ttcStatement->bindByPos(&slot, position, g_nullValue,
                                                                   sizeof g_nullValue, TYPE_VARCHAR,
                                                                   nullptr, nullptr, nullptr));
      } while (status == OR8_WOULD_BLOCK);
      if (status != 0) return NxFailure;
    }
    nullBound = true;
  }
  if (nullBound) return sendParse(query.text(), query.length());
  return NxSuccess;
}

NxStatus Or8Statement::fetchKeyset(TTCStatement* cursor) {
  Or8Connection* conn = connection();
  TTCStatus status = 0;
  do {
    status = conn->checkStatus(cursor->execute(0, conn->m_commitMode));
  } while (status == OR8_WOULD_BLOCK);
  if (status != 0 && status != 100) return NxFailure;

  auto* rows = static_cast<char*>(ramAlloc(KEYSET_ROWS * Or8RowId::LENGTH));
  auto* indicators = static_cast<std::int16_t*>(ramAllocZ(KEYSET_ROWS * sizeof(std::int16_t)));
  NxStatus result = NxFailure;
  if (rows == nullptr || indicators == nullptr) {
    NxErrorKeeper::addMemoryError();
  } else {
    TTCDefine* slot = nullptr;
    do {
      status = conn->checkStatus(cursor->defineByPos(
          &slot, 1, rows, Or8RowId::LENGTH, Or8Type::Varchar2,
          static_cast<std::int16_t>(conn->m_serverCharsetId), 1, indicators, nullptr, nullptr));
    } while (status == OR8_WOULD_BLOCK);
    if (status == 0) {
      if (keysetFilled != 0) {
        keyset.deleteContents();
        keysetFilled = 0;
      }
      keyset.setGrowthStep(0);
      result = NxSuccess;
      std::uint32_t seen = cursor->rowCount;
      do {
        do {
          status = conn->checkStatus(cursor->fetch(KEYSET_ROWS, TTCStatement::FETCH_NORMAL));
        } while (status == OR8_WOULD_BLOCK);
        if (status != 0 && status != 100) {
          result = NxFailure;
          break;
        }
        const std::uint32_t arrived = cursor->rowCount - seen;
        seen = cursor->rowCount;
        for (std::uint32_t i = 0; i < arrived && i < KEYSET_ROWS; ++i) {
          auto* entry = new Or8RowId();
          if (entry == nullptr || keyset.addAtIndex(entry, keyset.count()) != NxSuccess) {
            delete entry;
            NxErrorKeeper::addMemoryError();
            result = NxFailure;
            break;
          }
          std::memcpy(entry->text, rows + i * Or8RowId::LENGTH, Or8RowId::LENGTH);
        }
      } while (result == NxSuccess && status != 100);
    } else {
      result = NxFailure;
    }
  }
  ramFree(rows);
  ramFree(indicators);
  // The buffers are gone: the cursor must not fetch into them again.
  do {
    status = cursor->cancelCursor();
  } while (status == OR8_WOULD_BLOCK);
  if (result != NxSuccess) return NxFailure;
  keysetFilled = 1;
  m_numRowsCached = static_cast<SQLLEN>(keyset.count());
  return NxSuccess;
}

NxStatus Or8Statement::buildRefetchStatement() {
  if (sqlText == nullptr) return NxFailure;
  const auto textLength = static_cast<std::uint32_t>(std::strlen(sqlText));
  NxScanner scanner(sqlText, textLength);
  scanQuery(&scanner);
  NxToken token;
  scanner.getToken(token);
  const std::uint32_t first = token.type() == TOKEN_END ? textLength : token.position();
  std::uint32_t stop = textLength;
  bool forUpdate = false;
  while (token.type() != TOKEN_END) {
    if (scanner.isInSetCi(token, REFETCH_STOPS) != 0) {
      stop = token.position();
      break;
    }
    if (scanner.isEqualCi(token, "FOR UPDATE") != 0) {
      stop = token.position();
      forUpdate = true;
      break;
    }
    scanner.getToken(token);
  }
  NxString refetch;
  constexpr const char* BY_ROWID = " WHERE ROWID = :n1";
  constexpr const char* FOR_UPDATE = " FOR UPDATE";
  if (!appendText(&refetch, " ", 1) || !appendText(&refetch, sqlText + first, stop - first) ||
      !appendText(&refetch, BY_ROWID, static_cast<std::uint32_t>(std::strlen(BY_ROWID))) ||
      (forUpdate &&
       !appendText(&refetch, FOR_UPDATE, static_cast<std::uint32_t>(std::strlen(FOR_UPDATE))))) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  if (reopenCursor() != NxSuccess) return NxFailure;
  if (sendParse(refetch.text(), refetch.length()) != NxSuccess) return NxFailure;
  if (refetchRowId == nullptr) {
    refetchRowId = static_cast<char*>(ramAllocZ(Or8RowId::LENGTH + 1));
    if (refetchRowId == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
  }
  TTCBind* slot = nullptr;
  TTCStatus status = 0;
  do {
    status = connection()->checkStatus(ttcStatement->bindByPos(
        &slot, 1, refetchRowId, Or8RowId::LENGTH, Or8Type::Varchar2, nullptr, nullptr, nullptr));
  } while (status == OR8_WOULD_BLOCK);
  return status == 0 ? NxSuccess : NxFailure;
}
