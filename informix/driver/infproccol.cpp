// The procedure-text parser of SQLProcedureColumns (infproccol.h).
#include "infproccol.h"

#include <sql.h>
#include <sqlext.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "infvalues.h"
#include "sqli_column.h"
#include "sqli_values.h"

namespace {

// The largest 32-bit value, reported as the size of BYTE and TEXT, which are declared without a
// length.
constexpr std::int32_t LONG_SIZE = 2147483647;
// Size reported for a variable-length character type written without one. A size in the text, as
// in VARCHAR(20), takes precedence.
constexpr std::int32_t VARCHAR_DEFAULT_SIZE = 2048;

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 may have.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string upperCase(const std::string& text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

// Finds substrings, ignoring case, not whole words: "VARCHAR" also contains "CHAR". Callers must
// therefore test the longer or more specific name first.
bool contains(const std::string& text, const char* word) {
  return infFindOutsideQuotes(text.data(), static_cast<std::uint32_t>(text.size()), word, false) >=
         0;
}

// Prefix test without regard to case. A text shorter than the word fails before the loop, so the
// indexing stays in range.
bool beginsWith(const std::string& text, const char* word) {
  const std::size_t n = std::strlen(word);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (upper(text[i]) != upper(word[i])) return false;
  }
  return true;
}

// The item with line ends and tabs outside quotes made blanks, without blanks around and with
// no two blanks in a row.
std::string normalise(const std::string& item) {
  std::string out;
  char quote = 0;
  for (char c : item) {
    if (quote == 0 && (c == '\r' || c == '\n' || c == '\t')) c = ' ';
    if (quote == 0 && (c == '\'' || c == '"')) {
      // Remembers which quote opened the literal, so an apostrophe inside double quotes does not
      // end it, and the reverse.
      quote = c;
    } else if (c == quote) {
      quote = 0;  // a doubled quote closes and opens again: the same thing
    }
    if (c == ' ' && quote == 0 && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The words of a normalised item: blanks outside quotes and parentheses separate them, and a
// parenthesised part after a blank belongs to the word before it ("CHAR (10)" is "CHAR(10)").
std::vector<std::string> splitWords(const std::string& item) {
  std::vector<std::string> words;
  std::string word;
  char quote = 0;
  int depth = 0;
  for (std::size_t i = 0; i < item.size(); ++i) {
    const char c = item[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0) --depth;
    } else if (c == ' ' && depth == 0) {
      // Looking one character ahead is enough because a normalised item has no two blanks in a row
      // outside quotes. Blanks inside parentheses are kept, so "DECIMAL(10, 2)" stays one word.
      const bool parenthesisNext = i + 1 < item.size() && item[i + 1] == '(';
      if (parenthesisNext && !word.empty()) continue;
      if (!word.empty()) words.push_back(word);
      word.clear();
      continue;
    }
    word.push_back(c);
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The number after the first `mark` of `text`, 0 when there is none.
std::int32_t numberAfter(const std::string& text, char mark, std::size_t from = 0) {
  // strtol skips blanks and stops at the first character that is no digit, so for "DECIMAL(10, 2)"
  // the mark '(' gives 10 and the mark ',' gives 2. The search starts at `from`, which lets a
  // caller pass over an earlier mark.
  const std::size_t at = text.find(mark, from);
  if (at == std::string::npos) return 0;
  return static_cast<std::int32_t>(std::strtol(text.c_str() + at + 1, nullptr, 10));
}

// Accepts letters, digits, '_' and '$' only. An empty name, a quoted one or one that still holds a
// dot is refused.
bool isIdentifier(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_' && c != '$') return false;
  }
  return true;
}

// The parentheses stay empty in each name, as the leading precision is reported through
// columnSize. SQL_INTERVAL_SECOND has no case of its own and is served by the default.
const char* intervalTypeName(std::int16_t sqlType) {
  switch (sqlType) {
    case SQL_INTERVAL_YEAR:
      return "INTERVAL YEAR() TO YEAR";
    case SQL_INTERVAL_YEAR_TO_MONTH:
      return "INTERVAL YEAR() TO MONTH";
    case SQL_INTERVAL_MONTH:
      return "INTERVAL MONTH() TO MONTH";
    case SQL_INTERVAL_DAY:
      return "INTERVAL DAY() TO DAY";
    case SQL_INTERVAL_DAY_TO_HOUR:
      return "INTERVAL DAY() TO HOUR";
    case SQL_INTERVAL_DAY_TO_MINUTE:
      return "INTERVAL DAY() TO MINUTE";
    case SQL_INTERVAL_DAY_TO_SECOND:
      return "INTERVAL DAY() TO SECOND";
    case SQL_INTERVAL_HOUR:
      return "INTERVAL HOUR() TO HOUR";
    case SQL_INTERVAL_HOUR_TO_MINUTE:
      return "INTERVAL HOUR() TO MINUTE";
    case SQL_INTERVAL_HOUR_TO_SECOND:
      return "INTERVAL HOUR() TO SECOND";
    case SQL_INTERVAL_MINUTE:
      return "INTERVAL MINUTE() TO MINUTE";
    case SQL_INTERVAL_MINUTE_TO_SECOND:
      return "INTERVAL MINUTE() TO SECOND";
    default:
      return "INTERVAL SECOND() TO SECOND";
  }
}

}  // namespace

// Returns the offset of the first match that starts outside quotes, or -1, ignoring case. With
// depthZero, matches inside parentheses are passed over too: searching "," in "a(1,2),b" gives 6,
// without it 3. A null text, an empty word or a word longer than the text gives -1.
std::int32_t infFindOutsideQuotes(const char* text, std::uint32_t length, const char* word,
                                  bool depthZero) {
  const std::size_t n = std::strlen(word);
  if (text == nullptr || n == 0 || n > length) return -1;
  char quote = 0;
  int depth = 0;
  for (std::uint32_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (quote != 0) {
      // A doubled quote closes and opens again: the position stays inside.
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    // The match is tried before the depth changes, so an opening parenthesis at the outer level
    // can itself be found with depthZero set.
    if (depth == 0 || !depthZero) {
      if (i + n <= length) {
        std::size_t k = 0;
        while (k < n && upper(text[i + k]) == upper(word[k])) ++k;
        if (k == n) return static_cast<std::int32_t>(i);
      }
    }
    if (c == '(') ++depth;
    // An unmatched closing parenthesis is ignored. A negative depth would never equal zero at the
    // outer level and would hide later matches.
    if (c == ')' && depth > 0) --depth;
  }
  return -1;
}

// Must come before the text of another procedure: appendPiece only adds to m_text, so new pieces
// would otherwise follow the old text. The fields describing a column are left alone, since fill
// sets them anew for each item.
void InfProcColParser::restart() {
  m_state = IDLE;
  m_text.clear();
  m_list.clear();
  m_returning.clear();
  m_hasReturning = false;
  m_position = 0;
  ordinal = 0;
}

// Collects the procedure text, which may arrive in pieces cut at any point. A piece that would
// exceed TEXT_LIMIT drops everything collected and ends in DONE, after which parse yields no rows.
bool InfProcColParser::appendPiece(const char* piece, std::uint32_t length) {
  if (m_text.size() + length > TEXT_LIMIT) {
    m_text.clear();
    m_state = DONE;
    return false;
  }
  m_text.append(piece, length);
  const auto n = static_cast<std::uint32_t>(m_text.size());
  // The whole text is searched again after each piece, not just the new part, because a word such
  // as "END PROCEDURE" may be split across two pieces.
  if (infFindOutsideQuotes(m_text.data(), n, ";", true) >= 0 ||
      infFindOutsideQuotes(m_text.data(), n, "END PROCEDURE", true) >= 0) {
    // The added semicolon guarantees that a text completed by "END PROCEDURE" also has the end
    // mark that parse looks for.
    m_text.push_back(';');
    m_state = TEXT_COMPLETE;
  }
  return true;
}

// Cuts the next item at a comma outside quotes and parentheses. In "a INT, b DECIMAL(10,2)" the
// first call gives "a INT" and moves m_position to 6; the second takes the rest, its inner comma
// ignored. False means the list is used up.
bool InfProcColParser::nextItem(std::string* item) {
  if (m_position >= m_list.size()) return false;
  const char* start = m_list.data() + m_position;
  const auto left = static_cast<std::uint32_t>(m_list.size() - m_position);
  const std::int32_t comma = infFindOutsideQuotes(start, left, ",", true);
  const std::uint32_t n = comma < 0 ? left : static_cast<std::uint32_t>(comma);
  item->assign(start, n);
  // Steps over the comma when there is one; after the last item the position equals the list size,
  // which stops the next call.
  m_position += n + (comma < 0 ? 0 : 1);
  return true;
}

// Describes one column per call: 1 means the fields hold a new row, 0 that there are no more. The
// first call on a complete text splits it into parameter list and RETURNING list; m_state and
// m_position let later calls go on from there.
std::uint16_t InfProcColParser::parse(const InfColumnLookup& lookup) {
  if (m_state == TEXT_COMPLETE) {
    std::string header = m_text;
    const std::int32_t end =
        infFindOutsideQuotes(header.data(), static_cast<std::uint32_t>(header.size()), ";", true);
    // Only the part before the first outer semicolon is kept, so nothing in the statements after
    // it can be taken for the header.
    if (end >= 0) header.resize(static_cast<std::size_t>(end));
    const auto n = static_cast<std::uint32_t>(header.size());
    const std::int32_t create = infFindOutsideQuotes(header.data(), n, "CREATE", false);
    std::int32_t kind = -1;
    if (create >= 0) {
      const char* after = header.data() + create;
      const std::uint32_t rest = n - static_cast<std::uint32_t>(create);
      kind = infFindOutsideQuotes(after, rest, "PROCEDURE", false);
      if (kind < 0) kind = infFindOutsideQuotes(after, rest, "FUNCTION", false);
      // The search began at CREATE, so its offset is added to make `kind` an index into the
      // header. In "CREATE PROCEDURE p(a INT)" kind is 7, the parenthesis lies 11 further on, and
      // the list starts at 19.
      if (kind >= 0) kind += create;
    }
    const std::int32_t open =
        kind < 0 ? -1
                 : infFindOutsideQuotes(header.data() + kind, n - static_cast<std::uint32_t>(kind),
                                        "(", false);
    if (open < 0) {
      m_state = DONE;
      return 0;
    }
    // The matching parenthesis, nested ones counted (quotes and all).
    const std::uint32_t listStart = static_cast<std::uint32_t>(kind + open) + 1;
    std::uint32_t close = listStart;
    int depth = 1;
    char quote = 0;
    // Stops on the parenthesis that closes the list. If none does, `close` reaches n: the list
    // then runs to the end of the header and no RETURNING part is looked for.
    for (; close < n; ++close) {
      const char c = header[close];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        break;
      }
    }
    m_list.assign(header, listStart, close - listStart);
    m_hasReturning = false;
    m_returning.clear();
    if (close < n) {
      const char* tail = header.data() + close + 1;
      const std::uint32_t tailLength = n - close - 1;
      const std::int32_t returning = infFindOutsideQuotes(tail, tailLength, "RETURNING", true);
      if (returning >= 0) {
        m_hasReturning = true;
        // 9 is the length of "RETURNING"; what follows it is kept until the parameters have been
        // handed out.
        m_returning.assign(tail + returning + 9,
                           tailLength - static_cast<std::uint32_t>(returning) - 9);
      }
    }
    m_position = 0;
    ordinal = 0;
    m_state = PARAMETERS;
  }
  // The body runs at most once per call, since each way through it returns or moves the state on.
  while (m_state == PARAMETERS || m_state == RETURNING) {
    std::string item;
    const bool returning = m_state == RETURNING;
    if (!nextItem(&item)) {
      m_state = returning ? DONE : PARAMETERS_DONE;
      break;
    }
    if (fill(item, returning, lookup) != 0) return 1;
    // An empty item ends the list.
    m_state = returning ? DONE : PARAMETERS_DONE;
  }
  if (m_state == PARAMETERS_DONE) {
    if (!m_hasReturning) {
      m_state = DONE;
      return 0;
    }
    // The returned values go through the same list code, with ordinals starting again at 1. The
    // nested call goes one level deep at most, because the RETURNING state ends in DONE and never
    // in PARAMETERS_DONE.
    m_list = m_returning;
    m_position = 0;
    ordinal = 0;
    m_state = RETURNING;
    return parse(lookup);
  }
  return 0;
}

// Resolves "LIKE table.column" by asking the lookup for the column's type and length. The type is
// cleared first because typeName still holds the word LIKE; if the reference or the lookup fails,
// the row is still reported, with sqlType 0 and no type name.
void InfProcColParser::fillFromLike(const std::string& reference, const InfColumnLookup& lookup) {
  sqlType = 0;
  typeName.clear();
  const std::size_t dot = reference.find('.');
  if (dot == std::string::npos) return;
  const std::string table = reference.substr(0, dot);
  // The cut is at the first dot, so in a reference with two dots the column part keeps one and
  // isIdentifier refuses it.
  const std::string column = reference.substr(dot + 1);
  // Only names reach the server's column probe.
  if (!isIdentifier(table) || !isIdentifier(column) || !lookup) return;
  std::uint16_t type = 0;
  std::int32_t length = 0;
  if (!lookup(table.c_str(), column.c_str(), &type, &length)) return;
  switch (sqliBaseType(type)) {
    case SQLI_CHAR:
    case SQLI_NCHAR:
      sqlType = SQL_CHAR;
      columnSize = length;
      typeName = "CHAR";
      break;
    case SQLI_SMALLINT:
      sqlType = SQL_SMALLINT;
      columnSize = 5;
      typeName = "SMALLINT";
      break;
    case SQLI_INTEGER:
    case SQLI_SERIAL:
      sqlType = SQL_INTEGER;
      columnSize = 10;
      typeName = "INTEGER";
      break;
    case SQLI_FLOAT:
      sqlType = SQL_DOUBLE;
      columnSize = 15;
      typeName = "FLOAT";
      break;
    case SQLI_SMALLFLOAT:
      sqlType = SQL_REAL;
      columnSize = 7;
      typeName = "SMALLFLOAT";
      break;
    case SQLI_DECIMAL:
    case SQLI_MONEY: {
      sqlType = SQL_DECIMAL;
      // The length packs the precision in its high byte and the scale in its low byte: 2562 is 10
      // * 256 + 2, so size 10 and 2 digits. A scale byte of 255 is reported as 0 digits.
      columnSize = (length >> 8) & 0xFF;
      const std::int32_t scale = length & 0xFF;
      decimalDigits = scale == 255 ? 0 : scale;
      typeName = "DECIMAL";
      break;
    }
    case SQLI_DATE:
      sqlType = SQL_TYPE_DATE;
      columnSize = 10;
      typeName = "DATE";
      break;
    case SQLI_DATETIME:
      sqlType = SQL_TYPE_TIMESTAMP;
      columnSize = 25;
      decimalDigits = 5;
      typeName = "DATETIME YEAR TO FRACTION(5)";
      break;
    case SQLI_BYTE:
      sqlType = SQL_LONGVARBINARY;
      columnSize = LONG_SIZE;
      typeName = "BYTE";
      break;
    case SQLI_TEXT:
      sqlType = SQL_LONGVARCHAR;
      columnSize = LONG_SIZE;
      typeName = "TEXT";
      break;
    case SQLI_VARCHAR:
    case SQLI_NVARCHAR:
      sqlType = SQL_VARCHAR;
      // Only the low byte is the maximum size; the high byte holds the reserved minimum. A length
      // of 2580, or 10 * 256 + 20, gives 20.
      columnSize = length & 0xFF;
      typeName = "VARCHAR";
      break;
    case SQLI_INT8:
    case SQLI_SERIAL8:
      sqlType = SQL_BIGINT;
      columnSize = 19;
      typeName = "INT8";
      break;
    case SQLI_INTERVAL: {
      const auto qualifier = static_cast<std::uint16_t>(length);
      const std::uint8_t first = sqliQualifierStart(qualifier);
      const std::uint8_t last = sqliQualifierEnd(qualifier);
      const std::int32_t total = (length >> 8) & 0xFF;
      decimalDigits = last > SQLI_TU_SECOND ? last - SQLI_TU_SECOND : 0;
      // Leaves the digits of the leading unit, plus the fraction and its point. With the Informix
      // unit codes DAY 4 and SECOND 10, a DAY TO SECOND of 8 digits gives 8 + 4 - 10 = 2, and the
      // 9 added below makes 11, the width of "12 03:04:05".
      columnSize = decimalDigits + total + first - last + (decimalDigits > 0 ? 1 : 0);
      sqlType = infIntervalSqlType(qualifier);
      typeName = intervalTypeName(sqlType);
      // Every unit after the leading one takes three characters, a separator and two digits.
      switch (sqlType) {
        case SQL_INTERVAL_YEAR_TO_MONTH:
        case SQL_INTERVAL_DAY_TO_HOUR:
        case SQL_INTERVAL_HOUR_TO_MINUTE:
        case SQL_INTERVAL_MINUTE_TO_SECOND:
          columnSize += 3;
          break;
        case SQL_INTERVAL_DAY_TO_MINUTE:
        case SQL_INTERVAL_HOUR_TO_SECOND:
          columnSize += 6;
          break;
        case SQL_INTERVAL_DAY_TO_SECOND:
          columnSize += 9;
          break;
        default:
          break;
      }
      break;
    }
    default:
      sqlType = 0;
      typeName.clear();
      break;
  }
}

// Turns one item into the public fields and returns 1, or returns 0 for a blank item without
// touching them. `next` walks through the words, and each type branch must leave it just past the
// type, where DEFAULT is looked for.
std::uint16_t InfProcColParser::fill(const std::string& item, bool returning,
                                     const InfColumnLookup& lookup) {
  std::vector<std::string> words = splitWords(normalise(item));
  if (words.empty()) return 0;
  // Cleared for every item, as later steps read zero as "not determined yet" and would otherwise
  // keep the previous column's values.
  columnSize = 0;
  decimalDigits = 0;
  sqlType = 0;
  hasDefault = false;
  defaultValue.clear();
  std::size_t next = 0;
  if (returning) {
    // A returned value may be named: "type AS name".
    name.clear();
    // Starts at 1 because the type comes first, and needs a word after AS. "INT AS total" gives
    // the name "total", and the words are cut back to "INT" so that the type code sees no name.
    for (std::size_t k = 1; k + 1 < words.size(); ++k) {
      if (words[k].size() == 2 && beginsWith(words[k], "AS")) {
        name = words[k + 1];
        words.resize(k);
        break;
      }
    }
    columnType = COLUMN_RESULT;
  } else {
    name = words[next++];
    columnType = COLUMN_PARAMETER;
  }
  // A parameter written as a bare name gets an empty type, which matches no test below and ends as
  // sqlType 0.
  std::string type = next < words.size() ? words[next++] : std::string();
  // For "CHARACTER VARYING(20)" the second word becomes the type, since it carries the size; the
  // VARYING test below makes it a VARCHAR.
  if (beginsWith(type, "CHAR") && next < words.size() && beginsWith(words[next], "VARYING")) {
    type = words[next++];
  }
  // REFERENCES only precedes the type, so the word after it is taken instead.
  if (contains(type, "REFERENCES") && next < words.size()) type = words[next++];
  typeName = upperCase(type);
  bool typeKnown = false;
  if (contains(type, "LIKE")) {
    fillFromLike(next < words.size() ? words[next] : std::string(), lookup);
    if (next < words.size()) ++next;
    // Set even when the lookup found nothing, so the tests on the type's text do not run on the
    // word LIKE.
    typeKnown = true;
  } else if (contains(type, "DATETIME")) {
    // Passes over a three-word qualifier such as "YEAR TO SECOND" without reading it. This may
    // move `next` beyond the end, so later uses compare it with the word count first.
    next += 3;
    sqlType = SQL_TYPE_TIMESTAMP;
    columnSize = 25;
    decimalDigits = 5;
  } else if (contains(type, "INTERVAL")) {
    std::string qualifier;
    // Joined with single blanks, so that the searches for "TO DAY" and the like can match across
    // words.
    for (std::size_t k = 0; k < 3 && next < words.size(); ++k) {
      if (!qualifier.empty()) qualifier.push_back(' ');
      qualifier += upperCase(words[next++]);
    }
    const bool day = contains(qualifier, "DAY");
    const bool hour = contains(qualifier, "HOUR");
    const bool minute = contains(qualifier, "MIN");
    // The end unit is tested with its TO, ahead of the plain unit: "YEAR TO YEAR" also contains
    // "YEAR" and would otherwise be taken for YEAR TO MONTH.
    if (contains(qualifier, "TO YEAR")) {
      sqlType = SQL_INTERVAL_YEAR;
    } else if (contains(qualifier, "YEAR")) {
      sqlType = SQL_INTERVAL_YEAR_TO_MONTH;
    } else if (contains(qualifier, "MONTH")) {
      sqlType = SQL_INTERVAL_MONTH;
    } else if (contains(qualifier, "TO DAY")) {
      sqlType = SQL_INTERVAL_DAY;
    } else if (contains(qualifier, "TO HOUR")) {
      sqlType = day ? SQL_INTERVAL_DAY_TO_HOUR : SQL_INTERVAL_HOUR;
      // Room for the units after the leading one, three characters each; the leading precision is
      // added further down.
      if (day) columnSize = 3;
    } else if (contains(qualifier, "TO MIN")) {
      if (day) {
        sqlType = SQL_INTERVAL_DAY_TO_MINUTE;
        columnSize = 6;
      } else if (hour) {
        sqlType = SQL_INTERVAL_HOUR_TO_MINUTE;
        columnSize = 3;
      } else {
        sqlType = SQL_INTERVAL_MINUTE;
      }
    } else if (contains(qualifier, "TO SEC") || contains(qualifier, "TO FRAC")) {
      if (day) {
        sqlType = SQL_INTERVAL_DAY_TO_SECOND;
        columnSize = 9;
      } else if (hour) {
        sqlType = SQL_INTERVAL_HOUR_TO_SECOND;
        columnSize = 6;
      } else if (minute) {
        sqlType = SQL_INTERVAL_MINUTE_TO_SECOND;
        columnSize = 3;
      } else {
        sqlType = SQL_INTERVAL_SECOND;
      }
    }
    const std::size_t to = qualifier.find(" TO");
    const std::size_t open = qualifier.find('(');
    // A parenthesis counts as leading precision only before TO; after it, it belongs to the
    // fraction. "DAY(3) TO SECOND" gives 9 + 3 = 12, while "SECOND TO FRACTION(3)" takes the
    // default 2 and has its 3 read as decimalDigits below.
    if (open != std::string::npos && to != std::string::npos && open < to) {
      columnSize += numberAfter(qualifier, '(');
    } else {
      columnSize += contains(qualifier, "YEAR") ? 4 : 2;
    }
    const std::size_t frac = qualifier.find("TO FRAC");
    if (frac != std::string::npos && qualifier.find('(', frac) != std::string::npos) {
      decimalDigits = numberAfter(qualifier, '(', frac);
    }
  }
  // Splits a type such as "DECIMAL(10,2)" into name DECIMAL, size 10 and 2 digits. Types whose
  // size is already set are left out.
  if (!typeKnown && columnSize == 0 && type.find('(') != std::string::npos) {
    const std::size_t open = type.find('(');
    typeName = upperCase(type.substr(0, open));
    columnSize = numberAfter(type, '(');
    const std::size_t comma = type.find(',', open);
    if (comma != std::string::npos) decimalDigits = numberAfter(type, ',', open);
  }
  // The order of these tests matters because they match substrings: SMALLINT must precede INT,
  // SMALLFLOAT must precede FLOAT, and VARCHAR must precede CHAR. DATETIME never gets here, as its
  // branch has already set sqlType.
  if (!typeKnown && sqlType == 0) {
    if (contains(type, "BYTE")) {
      sqlType = SQL_LONGVARBINARY;
      columnSize = LONG_SIZE;
    } else if (contains(type, "TEXT")) {
      sqlType = SQL_LONGVARCHAR;
      columnSize = LONG_SIZE;
    } else if (contains(type, "DEC") || contains(type, "NUMERIC")) {
      sqlType = SQL_DECIMAL;
      typeName = "DECIMAL";
    } else if (contains(type, "MONEY")) {
      // Unlike a MONEY column reached through LIKE, which is named DECIMAL, this one keeps the
      // name MONEY.
      sqlType = SQL_DECIMAL;
    } else if (contains(type, "SMALLINT")) {
      sqlType = SQL_SMALLINT;
      columnSize = 5;
    } else if (contains(type, "SMALLFLOAT") || contains(type, "REAL")) {
      sqlType = SQL_REAL;
      typeName = "SMALLFLOAT";
      columnSize = 7;
    } else if (contains(type, "FLOAT")) {
      sqlType = SQL_DOUBLE;
      typeName = "FLOAT";
      columnSize = 15;
    } else if (contains(type, "VARCHAR") || contains(type, "VARYING")) {
      sqlType = SQL_VARCHAR;
      typeName = "VARCHAR";
      if (columnSize == 0) columnSize = VARCHAR_DEFAULT_SIZE;
    } else if (contains(type, "CHAR")) {
      sqlType = SQL_CHAR;
      typeName = "CHAR";
    } else if (contains(type, "DATE")) {
      sqlType = SQL_TYPE_DATE;
      columnSize = 10;
    } else if (contains(type, "DOUBLE")) {
      // Passes over the second word of "DOUBLE PRECISION", so that a following DEFAULT is still
      // found.
      if (next < words.size()) ++next;
      sqlType = SQL_DOUBLE;
      typeName = "FLOAT";
      columnSize = 15;
    } else if (contains(type, "INT8") || contains(type, "SERIAL8")) {
      // Before INT: a 64-bit integer is no INTEGER.
      sqlType = SQL_BIGINT;
      typeName = upperCase(type);
      columnSize = 19;
    } else if (contains(type, "INT") || contains(type, "SERIAL")) {
      sqlType = SQL_INTEGER;
      typeName = "INTEGER";
      columnSize = 10;
    } else {
      // An unrecognised type still makes a row, with sqlType 0 and an empty type name.
      typeName.clear();
    }
  }
  // Needs a value after the word. For "a INT DEFAULT 5" next is 2 and the value "5"; a quoted
  // literal is one word and keeps its quotes and case.
  if (next + 1 < words.size() && upperCase(words[next]) == "DEFAULT") {
    defaultValue = words[next + 1];
    hasDefault = true;
  }
  // Raised only for an item that was described, so the first row of each list has ordinal 1.
  ++ordinal;
  return 1;
}
