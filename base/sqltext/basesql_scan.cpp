// BaseSqlString::scanSql: markers, clauses, FOR UPDATE, WHERE CURRENT OF and the ORDER BY
// rewrite into column numbers.
#include <cstdint>

#include "diagnostics/baseerr.h"
#include "sqltext/basesql.h"
#include "parse/nxscanner.h"
#include "sqltext/sqlword.h"

namespace {

constexpr std::uint16_t kStateSyntaxError = 51;
constexpr std::uint16_t kMsgNoCursorName = 6051;

}  // namespace

// The ORDER BY items of a SELECT at the statement's own parenthesis level, the select-list
// columns before its FROM, and where both lie.
struct BaseSqlString::OrderByScan {
  // Takes the next token (every token of the statement passes here).
  void take(NxScanner& scanner, NxToken& token, std::uint32_t type);
  // Ends the current item.
  void endItem() {
    if (itemEmpty) anyEmpty = true;
  }

  std::uint32_t depth = 0;      // open parentheses
  std::uint32_t baseDepth = 0;  // the level of the statement's own words
  bool baseKnown = false;
  bool fromSeen = false;
  std::uint32_t fromPosition = 0;
  std::uint32_t columns = 1;  // in the select list before FROM
  bool inList = false;        // behind ORDER BY
  bool listEnded = false;     // a ")" closed the statement's level
  std::uint32_t itemsStart = 0;
  std::uint32_t itemsEnd = 0;
  std::uint32_t previousEnd = 0;  // end of the last token read in the list
  bool itemEmpty = true;
  bool anyEmpty = false;
  bool failed = false;    // memory ran out
  NxString addition;      // "," and the item texts joined by ","
  NxArrayU32 descending;  // 1 for each item marked DESC
};

void BaseSqlString::OrderByScan::take(NxScanner& scanner, NxToken& token, std::uint32_t type) {
  if (!baseKnown) {
    if (type == '(') {
      ++depth;
      return;
    }
    baseKnown = true;
    baseDepth = depth;
  }
  if ((inList && listEnded) || type == TOKEN_COMMENT) return;
  const bool name = sqlIsName(type);
  if (type == ')' && depth <= baseDepth) {
    // Closes a parenthesis opened before the statement began: its ORDER BY ends here.
    if (inList) {
      listEnded = true;
      itemsEnd = token.position();
    }
    if (depth > 0) --depth;
    return;
  }
  const bool atBase = depth == baseDepth;
  if (type == '(') ++depth;
  if (type == ')') --depth;

  if (inList) {
    if (atBase && type == ',') {
      endItem();
      if (addition.concat(',') != NxSuccess ||
          descending.addAtIndex(0, descending.count()) != NxSuccess) {
        failed = true;
      }
      itemEmpty = true;
      previousEnd = token.position() + token.length();
      return;
    }
    if (atBase && name && (sqlWordIs(token, "DESC") || sqlWordIs(token, "ASC"))) {
      if (sqlWordIs(token, "DESC") && descending.count() != 0) {
        descending.setAt(descending.count() - 1, 1);
      }
      previousEnd = token.position() + token.length();
      return;
    }
    // An item keeps its own text: one blank wherever its words stood apart.
    if (!itemEmpty && token.position() > previousEnd && addition.concat(' ') != NxSuccess) {
      failed = true;
    }
    if (addition.concat(token.text(), token.length()) != NxSuccess) failed = true;
    itemEmpty = false;
    previousEnd = token.position() + token.length();
    return;
  }
  if (atBase && name && scanner.isEqualCi(token, "ORDER BY")) {
    inList = true;
    itemsStart = scanner.position();
    previousEnd = itemsStart;
    if (addition.concat(',') != NxSuccess || descending.addAtIndex(0, 0) != NxSuccess) {
      failed = true;
    }
    return;
  }
  if (atBase && !fromSeen) {
    if (name && sqlWordIs(token, "FROM")) {
      fromSeen = true;
      fromPosition = token.position();
    } else if (type == ',') {
      ++columns;
    }
  }
}

NxStatus BaseSqlString::scanSql(std::uint32_t flags, std::uint16_t* orderItems) {
  if (orderItems != nullptr) *orderItems = 0;
  if ((flags & BaseSqlScan::Markers) != 0) m_markers.deleteContents();
  const bool select = m_verb == NxVerbSelect;
  const bool positioned = m_verb == NxVerbUpdate || m_verb == NxVerbDelete;
  const bool orderBy = select && (flags & BaseSqlScan::OrderByNumbers) != 0;
  OrderByScan order;

  NxScanner scanner(m_text, m_length);
  setUpScanner(scanner);
  bool fromBegun = false;
  bool clauseFollowed = false;
  NxToken token;
  for (;;) {
    const std::uint32_t type = scanner.getToken(token, NxScanner::SearchNames);
    if (type == TOKEN_END) break;
    const bool name = sqlIsName(type);

    if (select) {
      if (name && sqlWordIs(token, "FROM")) {
        fromBegun = true;
      } else if (fromBegun && !clauseFollowed) {
        if (type == ',') {
          m_severalTables = 1;
        } else if (name && (sqlWordIs(token, "WHERE") || sqlWordIs(token, "ORDER") ||
                            sqlWordIs(token, "MINUS"))) {
          clauseFollowed = true;
        }
      }
      if (name) {
        if (scanner.isEqualCi(token, "FOR UPDATE")) {
          m_forUpdatePosition = token.position();
          return NxSuccess;
        }
        if (sqlWordIs(token, "UNION")) {
          m_hasUnion = 1;
          clauseFollowed = true;
        } else if (sqlWordIs(token, "INTERSECT")) {
          m_hasIntersect = 1;
          clauseFollowed = true;
        } else if (sqlWordIs(token, "HAVING")) {
          m_hasHaving = 1;
          clauseFollowed = true;
        } else if (scanner.isEqualCi(token, "GROUP BY")) {
          m_hasGroupBy = 1;
          clauseFollowed = true;
        }
      }
    }

    if ((flags & BaseSqlScan::Markers) != 0 && type == '?' &&
        m_markers.addAtIndex(token.position(), m_markers.count()) != NxSuccess) {
      return NxFailure;
    }

    if (positioned && name && (flags & BaseSqlScan::CurrentOf) != 0 && sqlWordIs(token, "WHERE")) {
      const std::uint32_t whereEnd = token.position() + token.length();
      NxToken phrase = token;
      if (scanner.isEqualCi(phrase, "WHERE CURRENT OF")) {
        NxScanner words(m_text, m_length);
        setUpScanner(words);
        words.m_position = whereEnd;
        NxToken current;
        words.getToken(current, NxScanner::SearchNames);
        NxToken cursor;
        std::uint32_t cursorType;
        do {
          cursorType = scanner.getToken(cursor, NxScanner::SearchTokens);
        } while (cursorType == TOKEN_COMMENT);
        if (cursorType == TOKEN_END) {
          addOdbcError(kStateSyntaxError, kMsgNoCursorName);
          return NxFailure;
        }
        m_currentOfPosition = current.position();
        m_currentOfLength = cursor.position() + cursor.length() - current.position();
        m_cursorName = NxSubString(cursor.text(), cursor.length());
        return NxSuccess;
      }
    }

    if (orderBy) order.take(scanner, token, type);
  }
  return orderBy ? rewriteOrderBy(order, flags, orderItems) : NxSuccess;
}

NxStatus BaseSqlString::rewriteOrderBy(OrderByScan& scan, std::uint32_t flags,
                                       std::uint16_t* orderItems) {
  if (scan.failed) return NxFailure;
  if (!scan.inList) return NxSuccess;
  scan.endItem();
  const std::uint32_t items = scan.descending.count();
  if (!scan.fromSeen || scan.anyEmpty || items > UINT16_MAX ||
      static_cast<std::uint64_t>(scan.columns) + items > UINT32_MAX) {
    return NxSuccess;  // left as it is; the server judges the statement
  }
  if (!scan.listEnded) scan.itemsEnd = m_length;

  // " 3 DESC,4 ": the numbers of the added columns, and ",c,d " the columns themselves.
  NxString numbers;
  if (numbers.initialize(" ") != NxSuccess) return NxFailure;
  for (std::uint32_t i = 0; i < items; ++i) {
    if ((i != 0 && numbers.concat(',') != NxSuccess) ||
        numbers.concat(scan.columns + i + 1) != NxSuccess ||
        (scan.descending.at(i) != 0 && numbers.concat(" DESC") != NxSuccess)) {
      return NxFailure;
    }
  }
  if (numbers.concat(' ') != NxSuccess || scan.addition.concat(' ') != NxSuccess) {
    return NxFailure;
  }
  // One replacement from FROM to the end of the items, so that a failure leaves the text whole:
  // the added columns, the text from FROM to the items, the numbers.
  NxString replacement;
  if (replacement.initialize(scan.addition.text(), scan.addition.length()) != NxSuccess ||
      replacement.concat(m_text + scan.fromPosition, scan.itemsStart - scan.fromPosition) !=
          NxSuccess ||
      replacement.concat(numbers.text(), numbers.length()) != NxSuccess) {
    return NxFailure;
  }
  const NxSubString part(m_text + scan.fromPosition, scan.itemsEnd - scan.fromPosition);
  if (replaceSubString(&part, replacement.text(), replacement.length()) != NxSuccess) {
    return NxFailure;
  }
  if ((flags & BaseSqlScan::Markers) != 0 && recordMarkers() != NxSuccess) return NxFailure;
  if (orderItems != nullptr) *orderItems = static_cast<std::uint16_t>(items);
  return NxSuccess;
}
