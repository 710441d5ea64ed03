// Or8SqlParser: the edits of the analysed text that the preparation and the parameter binding
// make: inserted placeholders and argument names, the return-value placeholder, removed
// arguments and tokens, and the replaced procedure name.
#include "or8sqlparser.h"

NxStatus Or8SqlParser::insertText(const char* text, std::uint32_t length) {
  if (!analysed() || (length != 0 && text == nullptr)) return NxFailure;
  if (length == 0) return NxSuccess;
  // The old length of 0 makes this a pure insertion in front of the current token.
  return editText(m_current.m_position, 0, text, length);
}

NxStatus Or8SqlParser::insertNamedArgument(const char* name, std::uint32_t length) {
  if (!analysed() || name == nullptr || length == 0) return NxFailure;
  NxString text;
  if (text.addQuotedBytes(NxSubString(name, length), '"') != NxSuccess ||
      text.concat("=>") != NxSuccess) {
    return NxFailure;
  }
  return insertText(text.m_text, text.m_length);
}

NxStatus Or8SqlParser::insertReturnValue() {
  if (!analysed()) return NxFailure;
  if (m_verb != VerbCall) return NxSuccess;
  static constexpr char kReturnValue[] = " :RV1 := ";
  // insertText works in front of the current token, so the name's first token is made current:
  // BEGIN P(:V1); END; becomes BEGIN  :RV1 := P(:V1); END;.
  if (seekTo(m_saved[ListLooking]) != NxSuccess) return NxFailure;
  return insertText(kReturnValue, sizeof kReturnValue - 1);
}

NxStatus Or8SqlParser::replaceProcedureName(const NxSubString* parts, std::uint16_t count) {
  if (!analysed()) return NxFailure;
  if (m_verb != VerbCall) return NxSuccess;
  if (parts == nullptr || count == 0) return NxFailure;
  NxString name;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (parts[i].m_text == nullptr || parts[i].m_length == 0 || parts[i].isWide()) {
      return NxFailure;
    }
    if ((i != 0 && name.concat('.') != NxSuccess) ||
        name.addQuotedBytes(parts[i], '"') != NxSuccess) {
      return NxFailure;
    }
  }
  // Copied before the text is edited, so that running out of memory here leaves the text and
  // m_targetName still matching.
  char* target = ramAllocStr(name.m_text, name.m_length);
  if (target == nullptr) return NxFailure;
  const std::uint32_t start = m_saved[ListLooking];
  if (seekTo(start) != NxSuccess) {
    ramFree(target);
    return NxFailure;
  }
  // Stops at the "(" or ";", so dots, blanks and comments inside the old name go with it: pkg .
  // p(:V1) with the parts PKG and P becomes "PKG"."P"(:V1).
  while (m_current.m_type != '(' && m_current.m_type != ';') {
    if (m_current.m_type == TOKEN_END) {
      ramFree(target);
      return NxFailure;
    }
    readToken(m_current);
  }
  if (editText(start, m_current.m_position - start, name.m_text, name.m_length) != NxSuccess) {
    ramFree(target);
    return NxFailure;
  }
  ramFree(m_targetName);
  m_targetName = target;
  // startList resumes its search here, so the end must fit the new name: "PKG"."P" has 9 bytes,
  // and a start of 6 gives 15.
  m_targetEnd = start + name.m_length;
  return seekTo(start);
}

NxStatus Or8SqlParser::removeToken(const NxToken& token) {
  if (!analysed()) return NxFailure;
  // Goes by the token's position and length alone, so the token must have been read since the last
  // edit in front of it.
  return editText(token.m_position, token.m_length, nullptr, 0);
}

NxStatus Or8SqlParser::removeArgument(std::uint16_t* index) {
  if (!analysed()) return NxFailure;
  if (m_current.m_type == TOKEN_END) return NxSuccess;
  if (m_current.m_type == ',' || m_current.m_type == ')') return NxFailure;
  // The argument runs to the comma or ")" outside its own parentheses.
  const std::uint32_t start = m_current.m_position;
  NxToken t = m_current;
  int depth = 0;
  for (;; readToken(t)) {
    if (t.m_type == TOKEN_END) return NxFailure;
    // Tested before the parentheses are counted: in F(1,2), :V2 the inner comma is met at depth 1
    // and passed, the outer one at depth 0 ends the argument.
    if (depth == 0 && (t.m_type == ',' || t.m_type == ')')) break;
    if (t.m_type == '(') ++depth;
    if (t.m_type == ')') --depth;
  }
  if (t.m_type == ',') {
    if (*index >= 65535) return NxFailure;
    if (editText(start, t.m_position + 1 - start, nullptr, 0) != NxSuccess) return NxFailure;
    // The scan goes back to where the argument stood, so the next read gives the one that followed
    // it: (:V1, :V2) becomes ( :V2) with :V2 current.
    m_position = start;
    m_state &= ~AtEnd;
    readToken(m_current);
    m_itemIndex = ++*index;
    return NxSuccess;
  }
  // The last argument: the comma in front of it goes with it.
  std::uint32_t comma = start;
  // Taking :V2 out of (:V1, :V2) leaves (:V1); a sole argument has no comma in front of it and
  // leaves ().
  const std::uint32_t from = commaBefore(start, &comma) ? comma : start;
  if (editText(from, t.m_position - from, nullptr, 0) != NxSuccess) return NxFailure;
  m_position = from;
  m_state &= ~AtEnd;
  readToken(m_current);
  *index = 0;
  m_itemIndex = 0;
  m_listState = ListEnded;
  return NxSuccess;
}

bool Or8SqlParser::commaBefore(std::uint32_t position, std::uint32_t* comma) {
  // The saved comma counts only if it lies before the argument and a comma still stands at its
  // position.
  if (m_separator == nullptr || m_separator->m_position >= position ||
      !textAt(m_separator->m_position, ",", 1)) {
    return false;
  }
  // Only blanks and comments between the comma and the argument.
  const std::uint32_t after = m_separator->m_position + 1;
  // A scanner of its own reads just the gap, so the main scan keeps its place.
  NxScanner between(m_sql.m_text + after, position - after);
  between.setCommentMode(true);
  NxToken t;
  std::uint32_t type;
  while ((type = between.getToken(t)) == TOKEN_COMMENT) {
  }
  if (type != TOKEN_END) return false;
  *comma = m_separator->m_position;
  return true;
}
