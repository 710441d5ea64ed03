// BaseSqlString: the describe-only form of a statement and the numbering of its markers.
#include <cstring>

#include "diagnostics/baseerr.h"
#include "sqltext/basesql.h"
#include "parse/nxscanner.h"
#include "sqltext/sqlword.h"

namespace {

constexpr std::uint16_t kStateGeneralError = 60;

bool endsWhere(const NxSubString& token) {
  return sqlWordIs(token, "WHERE") || sqlWordIs(token, "ORDER") || sqlWordIs(token, "HAVING") ||
         sqlWordIs(token, "FOR") || sqlWordIs(token, "UNION");
}

}  // namespace

NxStatus BaseSqlString::stripParams(NxString* out) const {
  // The condition goes where the first of WHERE, ORDER, HAVING, FOR, UNION or GROUP stands; a
  // GROUP BY clause is kept behind it, up to the last of those words that follows it.
  NxScanner scanner(m_text, m_length);
  setUpScanner(scanner);
  bool haveCut = false;
  bool group = false;
  std::uint32_t cut = m_length;
  std::uint32_t groupStart = 0;
  std::uint32_t groupEnd = m_length;
  NxToken token;
  for (;;) {
    const std::uint32_t type = scanner.getToken(token, NxScanner::SearchNames);
    if (type == TOKEN_END) break;
    if (!sqlIsName(type)) continue;
    if (sqlWordIs(token, "GROUP")) {
      if (!group) {
        group = true;
        groupStart = token.position();
        if (!haveCut) {
          haveCut = true;
          cut = groupStart;
        }
      }
    } else if (endsWhere(token)) {
      if (!haveCut) {
        haveCut = true;
        cut = token.position();
      } else if (group) {
        groupEnd = token.position();
      }
    }
  }
  out->unInitialize();
  if (out->initialize(m_text != nullptr ? m_text : "", cut) != NxSuccess) return NxFailure;
  if (!group) return out->concat(" where 0=1");
  if (out->concat(" where 0=1 ") != NxSuccess) return NxFailure;
  return out->concat(m_text + groupStart, groupEnd - groupStart);
}

NxStatus BaseSqlString::paramSubstFmtCnt(NxString* out, BaseMarkerFormat format,
                                         std::uint32_t skipped) const {
  out->unInitialize();
  if (out->initialize(m_text != nullptr ? m_text : "", m_length) != NxSuccess) return NxFailure;
  NxReplaceString writer(out);
  std::uint32_t read = 0;  // offset in the text of the writer's unread rest
  std::uint32_t number = 0;
  for (std::uint32_t i = skipped != 0 ? 1 : 0; i < m_markers.count(); ++i) {
    const std::uint32_t recorded = m_markers.at(i);
    const std::uint32_t position = recorded - skipped;
    if (recorded < skipped || position < read || position >= m_length || m_text[position] != '?') {
      addOdbcError(kStateGeneralError);
      return NxFailure;
    }
    writer.passThrough(position - read);
    writer.skip(1);
    read = position + 1;
    char buffer[BASE_MARKER_BUFFER] = {};
    format(buffer, ++number);
    buffer[BASE_MARKER_BUFFER - 1] = '\0';
    if (writer.concat(buffer, static_cast<std::uint32_t>(std::strlen(buffer))) != NxSuccess) {
      return NxFailure;
    }
  }
  return NxSuccess;
}
