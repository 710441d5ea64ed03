// processOuterJoinEscape: an {oj ...} clause in one of the servers' native outer-join forms, its
// join conditions moved into the statement's WHERE clause.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "connection/baseconn.h"
#include "diagnostics/baseerr.h"
#include "text/but.h"
#include "parse/nxscanner.h"
#include "sqltext/odbcesc.h"
#include "sqltext/sqlword.h"

namespace {

constexpr std::uint16_t kStateSyntaxError = 51;
constexpr std::uint16_t kMsgSyntax = 6005;
constexpr std::uint16_t kMsgNotSupported = 6022;
constexpr std::uint16_t kMsgNoJoin = 6046;
constexpr std::uint16_t kMsgNoOn = 6047;

// WorkArounds: only the first join of a clause is rewritten.
constexpr std::uint32_t kWaFirstJoinOnly = 0x40000;

enum JoinKind { JoinNone = 0, JoinLeft = 1, JoinRight = 2, JoinFull = 3 };

const char kMarker[] = " (+)";

// Reads a join phrase at `token` (the scanner behind it then); JoinNone when there is none.
JoinKind joinPhrase(NxScanner& scanner, NxToken& token, std::uint32_t type) {
  if (!sqlIsName(type)) return JoinNone;
  if (scanner.isEqualCi(token, "LEFT OUTER JOIN")) return JoinLeft;
  if (scanner.isEqualCi(token, "RIGHT OUTER JOIN")) return JoinRight;
  if (scanner.isEqualCi(token, "FULL OUTER JOIN")) return JoinFull;
  return JoinNone;
}

bool isComparison(std::uint32_t type) {
  constexpr std::uint32_t kGreaterEqual = '>' * 256 + '=';
  constexpr std::uint32_t kLessEqual = '<' * 256 + '=';
  constexpr std::uint32_t kNotEqual = '!' * 256 + '=';
  constexpr std::uint32_t kLessGreater = '<' * 256 + '>';
  return type == '=' || type == '>' || type == '<' || type == kGreaterEqual || type == kLessEqual ||
         type == kNotEqual || type == kLessGreater;
}

// Pieces of text, appended in order to an empty string.
struct Piece {
  const char* bytes;
  std::uint32_t length;
};
NxStatus append(NxString& out, std::initializer_list<Piece> pieces) {
  if (out.initialize("") != NxSuccess) return NxFailure;
  for (const Piece& piece : pieces) {
    if (out.concat(piece.bytes, piece.length) != NxSuccess) return NxFailure;
  }
  return NxSuccess;
}

// Where a join lies in the clause's argument.
struct Join {
  JoinKind kind = JoinNone;
  std::uint32_t start = 0;  // the phrase
  std::uint32_t phraseEnd = 0;
  std::uint32_t onStart = 0;  // its ON
  std::uint32_t onEnd = 0;
};

class OuterJoinRewrite {
 public:
  OuterJoinRewrite(BaseConnection* connection, BaseOuterJoinTypes style)
      : m_connection(connection), m_style(style) {}

  // Finds the first join phrase of the argument and its ON. A missing phrase is not an error
  // here (kind JoinNone); a missing ON is.
  NxStatus find(const char* argument, std::uint32_t length, Join& join);
  // The tables: the phrase becomes the style's separator.
  NxStatus tables(const char* argument, const Join& join, NxString& out);
  // The join condition in the style's form.
  NxStatus condition(const char* text, std::uint32_t length, JoinKind kind, NxString& out);
  // The rest of the statement with the condition in its WHERE clause.
  NxStatus rest(const char* text, std::uint32_t length, const NxString& condition, NxString& out);

 private:
  void setQuotes(NxScanner& scanner) { sqlSetQuotes(scanner, m_connection->m_quoteChars); }

  BaseConnection* m_connection;
  BaseOuterJoinTypes m_style;
};

NxStatus OuterJoinRewrite::find(const char* argument, std::uint32_t length, Join& join) {
  NxScanner scanner(argument, length);
  setQuotes(scanner);
  if (m_style != OuterJoinOuterList) scanner.m_grouping = NxScanner::GroupParens;
  NxToken token;
  for (;;) {
    const std::uint32_t type = scanner.getToken(token);
    if (type == TOKEN_END) return NxSuccess;
    join.kind = joinPhrase(scanner, token, type);
    if (join.kind != JoinNone) break;
  }
  join.start = token.position();
  join.phraseEnd = scanner.position();
  // The ON of this join: the joins nested in its right side take theirs first.
  std::uint32_t nested = 0;
  for (;;) {
    const std::uint32_t type = scanner.getToken(token);
    if (type == TOKEN_END) {
      addOdbcError(kStateSyntaxError, kMsgNoOn);
      return NxFailure;
    }
    if (joinPhrase(scanner, token, type) != JoinNone) {
      ++nested;
    } else if (sqlIsName(type) && sqlWordIs(token, "ON")) {
      if (nested == 0) break;
      --nested;
    }
  }
  join.onStart = token.position();
  join.onEnd = token.position() + token.length();
  return NxSuccess;
}

NxStatus OuterJoinRewrite::tables(const char* argument, const Join& join, NxString& out) {
  const char* left = argument;
  const std::uint32_t leftLength = join.start;
  const char* right = argument + join.phraseEnd;
  const std::uint32_t rightLength = join.onStart - join.phraseEnd;
  if (m_style != OuterJoinOuterList) {
    return append(out, {{left, leftLength}, {",", 1}, {right, rightLength}});
  }
  // The outer table goes into the OUTER list: the right one of a LEFT join, the left one of a
  // RIGHT join.
  const bool leftOuter = join.kind == JoinLeft;
  return append(out, {{leftOuter ? left : right, leftOuter ? leftLength : rightLength},
                      {", OUTER (", 9},
                      {leftOuter ? right : left, leftOuter ? rightLength : leftLength},
                      {")", 1}});
}

NxStatus OuterJoinRewrite::condition(const char* text, std::uint32_t length, JoinKind kind,
                                     NxString& out) {
  if (out.initialize("") != NxSuccess) return NxFailure;
  if (m_style == OuterJoinOuterList) return out.concat(text, length);
  NxScanner scanner(text, length);
  NxToken token;
  std::uint32_t copied = 0;
  if (m_style == OuterJoinStarEquals) {
    const char* replacement = kind == JoinRight ? "=*" : "*=";
    while (scanner.getToken(token) != TOKEN_END) {
      if (token.type() != '=') continue;
      if (out.concat(text + copied, token.position() - copied) != NxSuccess ||
          out.concat(replacement) != NxSuccess) {
        return NxFailure;
      }
      copied = token.position() + token.length();
    }
    return out.concat(text + copied, length - copied);
  }

  // The "(+)" marks: behind the operand before each AND, OR and the end for a LEFT join, before
  // each comparison for the others; closing parentheses in front of that point stay behind the
  // mark. A quoted string or a number gets none. Double quotes are not quotes here: a quoted
  // name is marked like any other.
  scanner.setQuoteChars('\'', '`', 0);
  std::uint32_t lastEnd = 0;
  std::uint32_t lastType = TOKEN_NONE;
  bool marked = false;
  auto mark = [&]() {
    if (lastType == TOKEN_NONE || lastType == TOKEN_QUOTED || lastType == TOKEN_NUMBER ||
        lastType == TOKEN_DECIMAL_AT_END) {
      return NxSuccess;
    }
    if (m_style == OuterJoinFirstPlusMarker && marked) return NxSuccess;
    marked = true;
    if (out.concat(text + copied, lastEnd - copied) != NxSuccess ||
        out.concat(kMarker) != NxSuccess) {
      return NxFailure;
    }
    copied = lastEnd;
    return NxSuccess;
  };
  for (;;) {
    const std::uint32_t type = scanner.getToken(token);
    if (type == TOKEN_END) break;
    const bool point = kind == JoinLeft
                           ? sqlIsName(type) && (sqlWordIs(token, "AND") || sqlWordIs(token, "OR"))
                           : isComparison(type);
    if (point && mark() != NxSuccess) return NxFailure;
    if (type != ')') {
      lastEnd = token.position() + token.length();
      lastType = type;
    }
  }
  if (kind == JoinLeft && mark() != NxSuccess) return NxFailure;
  return out.concat(text + copied, length - copied);
}

NxStatus OuterJoinRewrite::rest(const char* text, std::uint32_t length, const NxString& condition,
                                NxString& out) {
  static const char kClauseEnds[] =
      "GROUP BY\0HAVING\0UNION\0ORDER BY\0FOR UPDATE OF\0FOR UPDATE\0";
  NxScanner scanner(text, length);
  setQuotes(scanner);
  scanner.m_grouping = NxScanner::GroupParens;
  bool where = false;
  std::uint32_t whereEnd = 0;
  std::uint32_t clauseEnd = length;
  bool parenPassed = false;
  NxToken token;
  for (;;) {
    const std::uint32_t type = scanner.getToken(token);
    if (type == TOKEN_END) break;
    if (type == ')') {
      // A ")" without its "(" ends the clause: the statement is a subquery. The ")" of a
      // "*)--" closer does not count, and the Informix form passes over the first one.
      const std::uint32_t at = token.position();
      const bool closer = at > 0 && text[at - 1] == '*' && length - at >= 3 &&
                          text[at + 1] == '-' && text[at + 2] == '-';
      if (closer) continue;
      if (m_style == OuterJoinOuterList && !parenPassed) {
        parenPassed = true;
        continue;
      }
      clauseEnd = at;
      break;
    }
    if (!sqlIsName(type)) continue;
    if (!where && sqlWordIs(token, "WHERE")) {
      where = true;
      whereEnd = token.position() + token.length();
      continue;
    }
    const std::uint32_t at = token.position();
    const char* extra = m_connection->m_clauseKeywords;
    if (scanner.isInSetCi(token, kClauseEnds) ||
        (extra != nullptr && scanner.isInSetCi(token, extra))) {
      clauseEnd = at;
      break;
    }
  }
  if (where) {
    return append(out, {{text, whereEnd},
                        {condition.text(), condition.length()},
                        {" AND (", 6},
                        {text + whereEnd, clauseEnd - whereEnd},
                        {")", 1},
                        {text + clauseEnd, length - clauseEnd}});
  }
  return append(out, {{text, clauseEnd},
                      {" WHERE", 6},
                      {condition.text(), condition.length()},
                      {" ", 1},
                      {text + clauseEnd, length - clauseEnd}});
}

// True when the n bytes are white space only.
bool blank(const char* s, std::uint32_t n) { return strRightTrim(s, n) == 0; }

}  // namespace

NxStatus BaseConnection::processOuterJoinEscape(NxReplaceString* writer, std::size_t argumentLength,
                                                BaseOuterJoinTypes style) {
  NxReplaceString& out = *writer;
  std::uint32_t length =
      static_cast<std::uint32_t>(std::min<std::size_t>(argumentLength, out.m_length));
  OuterJoinRewrite rewrite(this, style);
  for (bool first = true;; first = false) {
    // The unread text is the argument, then the clause's closer and the rest of the statement.
    const char* argument = out.m_text;
    const std::uint32_t total = out.m_length;
    Join join;
    if (rewrite.find(argument, length, join) != NxSuccess) return NxFailure;
    if (join.kind == JoinNone) {
      if (first) {
        addOdbcError(kStateSyntaxError, kMsgNoJoin);
        return NxFailure;
      }
      out.passThrough(length);  // every join is rewritten
      return NxSuccess;
    }
    if (join.kind == JoinFull &&
        ((m_flags1 & BaseConnFlags1::FullOuterJoin) == 0 || style == OuterJoinOuterList)) {
      addOdbcError(kStateSyntaxError, kMsgNotSupported);
      return NxFailure;
    }
    if (blank(argument + join.onEnd, length - join.onEnd)) {
      addOdbcError(kStateSyntaxError, kMsgSyntax);  // ON without a condition
      return NxFailure;
    }
    NxString tables;
    NxString condition;
    NxString rest;
    if (rewrite.tables(argument, join, tables) != NxSuccess ||
        rewrite.condition(argument + join.onEnd, length - join.onEnd, join.kind, condition) !=
            NxSuccess ||
        rewrite.rest(argument + length, total - length, condition, rest) != NxSuccess) {
      return NxFailure;
    }
    // The tables are written; the rest goes back to the unread side, so that the expansion
    // copies it (and expands its clauses) in its turn.
    out.skip(total);
    const std::uint32_t tablesAt = out.m_writeOffset;
    if (out.concat(tables.text(), tables.length()) != NxSuccess) return NxFailure;
    const std::uint32_t restAt = out.m_writeOffset;
    if (out.concat(rest.text(), rest.length()) != NxSuccess) return NxFailure;
    out.rewindTo(restAt);
    if ((m_workArounds & kWaFirstJoinOnly) != 0) return NxSuccess;
    // Look for a further join in what was written.
    out.rewindTo(tablesAt);
    length = tables.length();
  }
}
