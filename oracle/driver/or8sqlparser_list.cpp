// Or8SqlParser: the walk over a statement's list (a call's arguments, the VALUES list, the SET
// list), the entries that pair its items with columns, and the WHERE clause.
#include <cstring>

#include "codepage/codepage.h"
#include "or8sqlparser.h"
#include "ttc_desc.h"

namespace {

// Item numbers are handed out as std::uint16_t, so the checks against this limit keep ++*index
// from wrapping to 0, which would read as the end of the list.
constexpr std::uint32_t kMaxItems = 65535;

}  // namespace

NxStatus Or8SqlParser::startList() {
  if (!analysed()) return NxFailure;
  m_listState = ListLooking;
  m_itemIndex = 0;
  if (m_saved[ListAtItem] != 0) return seekTo(m_saved[ListAtItem]);
  // The walk starts at the token that ended the target name.
  if (seekTo(m_targetEnd) != NxSuccess) return NxFailure;
  switch (m_verb) {
    case VerbCall:
      // Passes over whatever still stands between the name and its arguments. For BEGIN P; END; it
      // stops at ";" and FlagList stays off, so nextListItem merely counts.
      while (m_current.m_type != '(' && m_current.m_type != ';') {
        if (m_current.m_type == TOKEN_END) return NxFailure;
        readToken(m_current);
      }
      if (m_current.m_type == '(') m_flags |= FlagList;
      break;
    case VerbInsert:
      if (m_current.m_type == '(') {
        // The column list: passed over to what follows it.
        m_flags |= FlagNamedColumns;
        int depth = 0;
        // The opening parenthesis raises the depth to 1 before the first test; the read after the
        // matching ")" then leaves the token behind the column list current, normally VALUES.
        do {
          if (m_current.m_type == TOKEN_END) return NxFailure;
          if (m_current.m_type == '(') ++depth;
          if (m_current.m_type == ')') --depth;
          readToken(m_current);
        } while (depth > 0);
      }
      if (isWord(m_current, "VALUES")) {
        m_flags |= FlagList;
        // The "(" after VALUES becomes current and the scan stands behind it, which is where
        // nextListItem reads on.
        if (readToken(m_current) == TOKEN_END) return NxFailure;
      } else {
        // INSERT ... SELECT: no list of values.
        readToken(m_current);
      }
      break;
    case VerbUpdate: {
      int depth = 0;
      // SET counts only outside parentheses, because the target may be a subquery, as in UPDATE
      // (SELECT A FROM T) SET A = :V1. The depth is not taken below 0, so a stray ")" cannot hide
      // the SET.
      while (depth != 0 || !isWord(m_current, "SET")) {
        if (m_current.m_type == TOKEN_END) return NxFailure;
        if (m_current.m_type == '(') ++depth;
        if (m_current.m_type == ')' && depth > 0) --depth;
        readToken(m_current);
      }
      m_flags |= FlagList | FlagNamedColumns;
      break;
    }
    default:
      // A DELETE has no list.
      if (seekTo(0) != NxSuccess) return NxFailure;
      break;
  }
  m_saved[ListAtItem] = m_current.m_position;
  return NxSuccess;
}

NxStatus Or8SqlParser::nextListItem(std::uint16_t* index) {
  if (!analysed()) return NxFailure;
  if ((m_flags & FlagList) == 0) {
    if (*index >= kMaxItems) return NxFailure;
    m_itemIndex = ++*index;
    return NxSuccess;
  }
  if (m_listState == ListEnded) {
    *index = 0;
    return NxSuccess;
  }
  // Standing on an item that opens with "(", the walk is inside that parenthesis already.
  int depth = m_itemIndex != 0 && m_current.m_type == '(' ? 1 : 0;
  // At the list's start the next token is an item itself; later a comma has to come first. In
  // VALUES (F(1,2), :V2) the first call stops at F as item 1. The second passes "(1,2)" at depth
  // 1, meets the outer comma, which makes an item due, and stops at the ":" of :V2 as item 2.
  bool itemDue = *index == 0;
  NxToken t;
  for (;;) {
    const std::uint32_t type = readToken(t);
    if (type == TOKEN_END) {
      // Only a SET list may run to the end of the text, when the UPDATE has no WHERE; the other
      // lists need their closing parenthesis.
      if (m_verb != VerbUpdate) {
        m_listState = ListNotStarted;
        return NxFailure;
      }
      break;
    }
    if (m_verb == VerbUpdate && depth == 0 && isWord(t, "WHERE")) break;
    // Comes before the parentheses are counted, so an item that opens with "(" is returned with
    // that parenthesis not yet counted, and the next call starts at depth 1 to make up for it.
    // Excluding ")" lets an empty list () fall through to its end.
    if (depth == 0 && itemDue && type != ',' && type != ')') {
      if (*index >= kMaxItems) return NxFailure;
      m_itemIndex = ++*index;
      m_current = t;
      m_listState = ListAtItem;
      return NxSuccess;
    }
    if (type == '(') {
      ++depth;
    } else if (type == ')') {
      if (depth == 0) {
        if (m_verb != VerbUpdate) break;  // the list's closing parenthesis
      } else {
        --depth;
      }
    } else if (type == ',' && depth == 0) {
      // The first comma behind an item ends it.
      if (!itemDue && saveToken(&m_separator, t) != NxSuccess) return NxFailure;
      itemDue = true;
    }
  }
  *index = 0;
  m_itemIndex = 0;
  // The token that ended the list becomes current, and mapParamsToColumns takes its position as
  // the end of the last value.
  m_current = t;
  m_listState = ListEnded;
  return NxSuccess;
}

NxStatus Or8SqlParser::mapParamsToColumns() {
  if (!analysed()) return NxFailure;
  m_entries.deleteContents();
  if (m_verb != VerbDelete) {
    std::uint16_t item = 0;
    // An empty list, as in P(), fails here too, since the first nextListItem gives 0.
    if (startList() != NxSuccess || !hasList() || nextListItem(&item) != NxSuccess || item == 0) {
      return NxFailure;
    }
    // The INSERT's column list is read beside the values, one name per item.
    NxScanner columns(m_sql.m_text, m_sql.m_length);
    columns.setQuoteChars(m_quote[0], m_quote[1], m_quote[2]);
    columns.setCommentMode(true);
    if (columns.m_identifierChars.initialize(m_identifierChars.m_text,
                                             m_identifierChars.m_length) != NxSuccess) {
      return NxFailure;
    }
    bool columnsOpen = m_verb == VerbInsert && hasNamedColumns();
    bool columnsStarted = false;
    while (item != 0) {
      NxToken column;
      bool named = false;
      if (columnsOpen) {
        if (!columnsStarted) {
          columns.m_position = m_targetEnd;
          NxToken open;
          // The search starts behind the target name, so the first "(" found is the one that opens
          // the column list.
          do {
            if (columns.getToken(open) == TOKEN_END) return NxFailure;
          } while (open.m_type != '(');
          columnsStarted = true;
        }
        if (findColumnListItem(&columns, &column, &columnsOpen) != NxSuccess) return NxFailure;
        named = column.m_type != TOKEN_NONE;
      } else if (m_verb == VerbUpdate) {
        // Moves the current token past the "=", so that for SET A = :V1 the value starts at :V1
        // and not at A.
        if (readSetColumn(&column) != NxSuccess) return NxFailure;
        named = column.m_type != TOKEN_NONE;
      }
      // The start and the marker test must be taken now, because nextListItem moves the current
      // token to the next item.
      const std::uint32_t valueStart = m_current.m_position;
      const bool marker = isMarker(":V", 2);
      if (nextListItem(&item) != NxSuccess) return NxFailure;
      // With another item following, the value ends at the comma just saved; after the last one it
      // ends at the token that closed the list. VALUES (:V1 , 2) gives ":V1 " with its blank, and
      // "2".
      const std::uint32_t valueEnd = item != 0 ? m_separator->m_position : m_current.m_position;
      if (appendEntry(named ? &column : nullptr, valueStart, valueEnd, marker) != NxSuccess) {
        return NxFailure;
      }
    }
  }
  if (m_verb == VerbUpdate || m_verb == VerbDelete) {
    char* where = nullptr;
    // Called only to record the WHERE position; the copied text is freed at once.
    if (getWhereClause(&where, nullptr) != NxSuccess) return NxFailure;
    ramFree(where);
  }
  return NxSuccess;
}

// The next name of the column list and the token behind it; *open becomes false at the list's
// ")" (the later items get no name). A column of type TOKEN_NONE is no name.
NxStatus Or8SqlParser::findColumnListItem(NxScanner* columns, NxToken* column, bool* open) {
  NxToken t;
  do {
    if (columns->getToken(t) == TOKEN_END) return NxFailure;
  } while (t.m_type == TOKEN_COMMENT);
  // Reached when the column list is empty. After (A, B) the list is already closed by the call
  // that returned B, since each call also reads the token behind its name.
  if (t.m_type == ')') {
    *open = false;
    return NxSuccess;
  }
  *column = t;
  do {
    if (columns->getToken(t) == TOKEN_END) return NxFailure;
  } while (t.m_type == TOKEN_COMMENT);
  if (t.m_type == ')') *open = false;
  return NxSuccess;
}

// At an item of the SET list: *column becomes the name before "=" (behind any qualifier, "t.A"
// gives A; none for a parenthesised column list) and the current token the value's first token.
NxStatus Or8SqlParser::readSetColumn(NxToken* column) {
  int depth = 0;
  for (NxToken t = m_current;; readToken(t)) {
    if (t.m_type == TOKEN_END) return NxFailure;
    if (depth == 0 && t.m_type == '=') break;
    if (t.m_type == '(') {
      ++depth;
    } else if (t.m_type == ')' && depth > 0) {
      --depth;
    } else if (depth == 0 && (t.m_type == TOKEN_IDENTIFIER || t.m_type == TOKEN_QUOTED)) {
      *column = t;
    }
  }
  // The walk over the copy left the scan behind the "=", so this read gives the value's first
  // token; an item with nothing behind the "=" fails.
  return readToken(m_current) == TOKEN_END ? NxFailure : NxSuccess;
}

NxStatus Or8SqlParser::appendEntry(const NxToken* column, std::uint32_t valueStart,
                                   std::uint32_t valueEnd, bool marker) {
  // Both positions are unsigned, so an end before the start would otherwise turn into a huge
  // length.
  if (m_entries.count() >= kMaxItems || valueEnd < valueStart) return NxFailure;
  auto* entry = new Entry;
  if (entry == nullptr) return NxFailure;
  entry->flags = marker ? EntryMarker : 0;
  entry->value = ramAllocStr(m_sql.m_text + valueStart, valueEnd - valueStart);
  if (entry->value == nullptr) {
    delete entry;
    return NxFailure;
  }
  if (column != nullptr) {
    // The copy has the token's full length, which is enough for both forms below, as removing
    // quotes only shortens it. emp_id is stored as EMP_ID and "emp_id" as emp_id, the way Oracle
    // itself treats the two spellings.
    entry->column = ramAllocStr(column->m_text, column->m_length);
    if (entry->column == nullptr) {
      delete entry;
      return NxFailure;
    }
    if (column->m_type == TOKEN_QUOTED && column->m_length >= 2 && column->m_text[0] == '"') {
      column->getCopyUnquoted(entry->column);
    } else {
      cpUpperBuff(entry->column, column->m_length);
    }
  }
  // From here the array owns the entry; if it could not be added, it is still ours to delete.
  if (m_entries.addAtIndex(entry, m_entries.count()) != NxSuccess) {
    delete entry;
    return NxFailure;
  }
  return NxSuccess;
}

Or8SqlParser::Entry* Or8SqlParser::entryAt(std::uint16_t n) const {
  // Numbers run from 1 and array places from 0. The null for a number out of range is what the
  // getters turn into null or false.
  if (n == 0 || n > m_entries.count()) return nullptr;
  return static_cast<Entry*>(m_entries.at(n - 1u));
}

std::uint16_t Or8SqlParser::findParamByColumn(const char* text, std::uint32_t length) const {
  for (std::uint32_t i = 0; i < m_entries.count(); ++i) {
    const Entry* entry = static_cast<const Entry*>(m_entries.at(i));
    // Comparing the lengths first keeps ID from matching ID2. Entries without a name are passed
    // over, and of two equal names the first wins.
    if (entry->column != nullptr && std::strlen(entry->column) == length &&
        std::memcmp(entry->column, text, length) == 0) {
      return static_cast<std::uint16_t>(i + 1);
    }
  }
  return 0;
}

const char* Or8SqlParser::getParamValue(std::uint16_t n) const {
  const Entry* entry = entryAt(n);
  return entry != nullptr ? entry->value : nullptr;
}

const char* Or8SqlParser::getParamColumn(std::uint16_t n) const {
  const Entry* entry = entryAt(n);
  return entry != nullptr ? entry->column : nullptr;
}

bool Or8SqlParser::isParamMarkerItem(std::uint16_t n) const {
  const Entry* entry = entryAt(n);
  return entry != nullptr && (entry->flags & EntryMarker) != 0;
}

bool Or8SqlParser::isLobParamItem(std::uint16_t n) const {
  const Entry* entry = entryAt(n);
  return entry != nullptr && (entry->flags & EntryLob) != 0;
}

NxStatus Or8SqlParser::setParamColumn(std::uint16_t n, const char* text, std::uint32_t length) {
  Entry* entry = entryAt(n);
  if (entry == nullptr || text == nullptr) return NxFailure;
  // A name already taken from the statement is kept, not overwritten.
  if (entry->column != nullptr) return NxSuccess;
  entry->column = ramAllocStr(text, length);
  return entry->column != nullptr ? NxSuccess : NxFailure;
}

NxStatus Or8SqlParser::markLobParam(std::uint16_t n, std::uint16_t oracleType) {
  Entry* entry = entryAt(n);
  if (entry == nullptr) return NxFailure;
  if (oracleType == TTC_TYPE_CLOB || oracleType == TTC_TYPE_BLOB || oracleType == TTC_TYPE_BFILE) {
    entry->flags |= EntryLob;
  }
  return NxSuccess;
}

// Moves the current token to the WHERE, or to the end of the text, so a list walk in progress
// loses its place and has to begin again with startList.
NxStatus Or8SqlParser::getWhereClause(char** text, NxToken* token) {
  *text = nullptr;
  if (!analysed()) return NxFailure;
  if (m_verb != VerbUpdate && m_verb != VerbDelete) return NxSuccess;
  if (m_saved[ListAtWhere] == 0) {
    // The statement's own WHERE: not one inside a subquery of the SET list or the target.
    const std::uint32_t from =
        m_saved[ListAtItem] != 0 ? m_saved[ListAtItem] : m_saved[ListLooking];
    if (seekTo(from) != NxSuccess) return NxFailure;
    int depth = 0;
    for (;; readToken(m_current)) {
      if (m_current.m_type == TOKEN_END) break;
      // In SET A = (SELECT X FROM U WHERE K = 1) WHERE ID = :V2 the first WHERE is met at depth 1
      // and passed; the second, at depth 0, ends the search.
      if (depth == 0 && isWord(m_current, "WHERE")) break;
      if (m_current.m_type == '(') ++depth;
      if (m_current.m_type == ')' && depth > 0) --depth;
    }
    // Without a WHERE the position of the end is stored. It is not 0, so later calls do not search
    // again, and the length test below then leaves *text null.
    m_saved[ListAtWhere] = m_current.m_position;
  } else if (seekTo(m_saved[ListAtWhere]) != NxSuccess) {
    return NxFailure;
  }
  const std::uint32_t where = m_saved[ListAtWhere];
  if (where >= m_sql.m_length) return NxSuccess;
  *text = ramAllocStr(m_sql.m_text + where, m_sql.m_length - where);
  if (*text == nullptr) return NxFailure;
  if (token != nullptr) *token = m_current;
  return NxSuccess;
}
