// Feeds arbitrary statement texts to the Oracle SQL analyser and drives its list walk and edits.
//
// Input layout: byte 0 holds the settings (bit 0 the back quote quotes too, bit 1 UTF-8
// character rules, bits 2-3 the code page: 1252, 932, 65001, 949); byte 1 seeds the sequence of
// operations run after a successful analysis; the rest is the text.
//
// Checked beyond the sanitizers: the saved positions and the current token stay inside the
// analysed text, which stays NUL-terminated; entries marked as placeholders begin with ":V"; a
// WHERE clause is the tail of the text and begins with WHERE; an argument removal that ends the
// list leaves the current token on the closing parenthesis.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "text/but.h"
#include "codepage/codepage.h"
#include "threads/mds.h"
#include "or8sqlparser.h"
#include "memory/ram.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkState(const Or8SqlParser& parser) {
  const NxString& text = parser.analysedText();
  check(text.m_text != nullptr && text.m_text[text.m_length] == '\0');
  check(parser.targetName() != nullptr);
  check(parser.targetPosition() <= text.m_length);
  check(parser.listPosition() <= text.m_length);
  check(parser.wherePosition() <= text.m_length);
  const NxToken& token = parser.currentToken();
  check(token.m_position <= text.m_length);
  check(token.m_length <= text.m_length - token.m_position);
  check(token.m_text == nullptr || token.m_text == text.m_text + token.m_position);
}

void checkEntries(const Or8SqlParser& parser) {
  for (std::uint16_t n = 1; n <= parser.entryCount(); ++n) {
    const char* value = parser.getParamValue(n);
    check(value != nullptr);
    if (parser.isParamMarkerItem(n)) check(std::strncmp(value, ":V", 2) == 0);
  }
  check(parser.getParamValue(0) == nullptr);
  check(parser.getParamValue(static_cast<std::uint16_t>(parser.entryCount() + 1)) == nullptr);
}

void checkWhere(Or8SqlParser& parser) {
  char* where = nullptr;
  NxToken token;
  if (parser.getWhereClause(&where, &token) != NxSuccess || where == nullptr) return;
  const NxString& text = parser.analysedText();
  const std::uint32_t at = parser.wherePosition();
  check(at < text.m_length);
  check(std::memcmp(where, text.m_text + at, text.m_length - at) == 0);
  check(token.m_length == 5 && strCompareCi(token.m_text, 5, "WHERE", 5) == 0);
  ramFree(where);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 65536) return 0;
  static const std::uint32_t kCodePages[] = {1252, 932, 65001, 949};
  static const std::uint32_t kUtf8Info[3] = {2, 0, 0};
  const std::uint8_t settings = data[0];
#if DRV_TEST_HOOKS
  cpTestSetCodePage(kCodePages[(settings >> 2) & 3]);
#endif
  mdsSetPerThreadData(PTH_UNICODE_INFO, (settings & 2) ? kUtf8Info : nullptr);

  const char quotes[3] = {'\'', '"', (settings & 1) ? '`' : '\0'};
  Or8SqlParser parser(quotes);
  const auto length = static_cast<std::uint32_t>(size - 2);
  const NxSubString text(reinterpret_cast<const char*>(data + 2), length);
  if (parser.analyze(text) != NxSuccess) {
    check(!parser.analysed());
    return 0;
  }
  checkState(parser);

  static const char kName[] = "A\"B";
  static const NxSubString kParts[] = {NxSubString("S", 1), NxSubString("P\"Q", 3)};
  std::uint32_t seed = data[1] * 2654435761u + length;
  std::uint16_t index = 0;
  for (int step = 0; step < 48; ++step) {
    seed = seed * 1103515245u + 12345u;
    switch ((seed >> 16) % 12) {
      case 0:
        if (parser.startList() == NxSuccess) index = 0;
        break;
      case 1:
      case 2:
        if (parser.nextListItem(&index) != NxSuccess) index = 0;
        break;
      case 3:
        if (parser.mapParamsToColumns() == NxSuccess) checkEntries(parser);
        break;
      case 4:
        checkWhere(parser);
        break;
      case 5:
        if (parser.removeArgument(&index) == NxSuccess && index == 0 &&
            parser.listState() == Or8SqlParser::ListEnded) {
          check(parser.currentToken().m_type == ')' || parser.currentToken().m_type == TOKEN_END);
        }
        break;
      case 6:
        parser.insertNamedArgument(kName, 3);
        break;
      case 7:
        parser.insertReturnValue();
        break;
      case 8:
        parser.replaceProcedureName(kParts, 2);
        break;
      case 9:
        parser.insertText(",", 1);
        break;
      case 10: {
        // To a token start the analyser knows of, or beyond the text.
        const std::uint32_t starts[] = {0, parser.targetPosition(), parser.listPosition(),
                                        parser.wherePosition(), parser.analysedText().m_length + 1};
        parser.seekTo(starts[(seed >> 8) % 5]);
        break;
      }
      default: {
        const NxToken token = parser.currentToken();
        parser.isMarker(":V1", 3);
        parser.findTextCi("); END;", 7);
        if ((seed & 0x100) != 0) parser.removeToken(token);
        break;
      }
    }
    checkState(parser);
  }
  return 0;
}
