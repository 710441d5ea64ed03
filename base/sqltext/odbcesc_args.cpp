// copyEscapeArgument: one argument of a scalar function's argument list, for the drivers' hooks.
#include <algorithm>
#include <cstring>

#include "connection/baseconn.h"
#include "diagnostics/baseerr.h"
#include "parse/nxscanner.h"
#include "sqltext/odbcesc.h"
#include "sqltext/sqlword.h"

namespace {

constexpr std::uint16_t kStateSyntaxError = 51;
constexpr std::uint16_t kMsgMissingArgument = 6040;
constexpr std::uint16_t kMsgTextAfterArguments = 6041;

// Removes n bytes at `offset` of the writer's unread text: the bytes before them move up, so
// that the unread text stays one piece behind the gap.
void cutUnread(NxReplaceString& writer, std::uint32_t offset, std::uint32_t n) {
  if (n == 0) return;
  if (offset != 0) std::memmove(writer.m_text + n, writer.m_text, offset);
  writer.skip(n);
}

}  // namespace

NxStatus BaseConnection::copyEscapeArgument(NxReplaceString* writer, std::size_t* argumentLength,
                                            std::uint16_t argument, std::uint16_t flags) {
  NxReplaceString& out = *writer;
  auto unreadLength = [&]() {
    return static_cast<std::uint32_t>(std::min<std::size_t>(*argumentLength, out.m_length));
  };
  if ((flags & EscapeArg::OpenFirst) != 0 && out.concat("(", 1) != NxSuccess) return NxFailure;
  if ((flags & EscapeArg::CommaFirst) != 0 && out.concat(",", 1) != NxSuccess) return NxFailure;

  if ((flags & EscapeArg::NoArgument) == 0) {
    // The first token opens the list; arguments end at a "," or the ")" of the list, nested
    // parentheses read whole.
    NxScanner scanner(out.m_text, unreadLength());
    sqlSetQuotes(scanner, m_quoteChars);
    NxToken token;
    scanner.getToken(token);
    scanner.m_grouping = NxScanner::GroupParens;
    std::uint32_t number = 1;
    std::uint32_t start = scanner.position();
    bool found = false;
    std::uint32_t end = 0;
    for (;;) {
      const std::uint32_t type = scanner.getToken(token);
      if (type == TOKEN_END) break;
      if (type != ',' && type != ')') continue;
      if (number == argument) {
        found = true;
        end = token.position();
        break;
      }
      if (type == ')') break;
      ++number;
      start = token.position() + 1;
    }
    if (!found) {
      addOdbcError(kStateSyntaxError, kMsgMissingArgument);
      return NxFailure;
    }
    const std::uint32_t length = end - start;
    const bool parenthesised = (flags & EscapeArg::Parenthesised) != 0;
    if (parenthesised && out.concat("(", 1) != NxSuccess) return NxFailure;
    if (out.concat(out.m_text + start, length) != NxSuccess) return NxFailure;
    if (parenthesised && out.concat(")", 1) != NxSuccess) return NxFailure;
    if ((flags & EscapeArg::Keep) == 0) {
      cutUnread(out, start, length);
      *argumentLength -= length;
    }
  }

  if ((flags & EscapeArg::CloseAfter) != 0 && out.concat(")", 1) != NxSuccess) return NxFailure;
  if ((flags & EscapeArg::Last) != 0) {
    // What is left of the list must be one bracketed group; it goes with the clause.
    NxScanner scanner(out.m_text, unreadLength());
    sqlSetQuotes(scanner, m_quoteChars);
    scanner.m_grouping = NxScanner::GroupParens;
    NxToken token;
    if (scanner.getToken(token) != TOKEN_QUOTED || token.text()[0] != '(' ||
        scanner.getToken(token) != TOKEN_END) {
      addOdbcError(kStateSyntaxError, kMsgTextAfterArguments);
      return NxFailure;
    }
    out.skip(unreadLength());
    *argumentLength = 0;
  }
  return NxSuccess;
}
