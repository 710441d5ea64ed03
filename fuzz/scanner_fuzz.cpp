// Feeds arbitrary SQL text to the SQL scanner.
//
// Input layout: byte 0 holds the settings (bit 0 comments, bit 1 "(" groups, bit 2 "{" groups,
// bit 3 quote characters off, bit 4 decimals off, bit 5 UTF-8 character rules, bits 6-7 the code
// page: 1252, 932, 65001, 949); byte 1 the search type (0 to 2) and the list delimiter; the rest
// is the text.
//
// Checked beyond the sanitizers: every token lies inside the text, the scanner moves forward on
// every token until the end token, which comes at the end of the text and stays; rewriting every
// identifier through a source string keeps the scanner inside the new text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codepage/codepage.h"
#include "threads/mds.h"
#include "parse/nxscanner.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void configure(NxScanner& scanner, std::uint8_t settings) {
  scanner.setCommentMode((settings & 1) != 0);
  scanner.m_grouping =
      ((settings & 2) ? NxScanner::GroupParens : 0) | ((settings & 4) ? NxScanner::GroupBraces : 0);
  if (settings & 8) scanner.setQuoteChars(0, 0, 0);
  scanner.setDecimalMode((settings & 16) == 0);
}

void checkInside(const NxScanner& scanner, const NxToken& token) {
  check(token.position() <= scanner.length());
  check(token.length() <= scanner.length() - token.position());
  check(token.length() == 0 || token.text() == scanner.text() + token.position());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 65536) return 0;
  static const std::uint32_t kCodePages[] = {1252, 932, 65001, 949};
  static const std::uint32_t kUtf8Info[3] = {2, 0, 0};
  const std::uint8_t settings = data[0];
  const std::uint32_t searchType = (data[1] & 3) % 3;
  const char delimiter = (data[1] & 4) ? ';' : ',';
#if DRV_TEST_HOOKS
  cpTestSetCodePage(kCodePages[settings >> 6]);
#endif
  mdsSetPerThreadData(PTH_UNICODE_INFO, (settings & 32) ? kUtf8Info : nullptr);

  const std::size_t length = size - 2;
  char* text = static_cast<char*>(std::malloc(length != 0 ? length : 1));
  std::memcpy(text, data + 2, length);
  const auto n = static_cast<std::uint32_t>(length);

  // Token stream.
  {
    NxScanner scanner(text, n);
    configure(scanner, settings);
    NxToken token;
    std::uint32_t last = 0;
    for (std::uint32_t round = 0;; ++round) {
      check(round <= n + 1);
      std::uint32_t type = scanner.getToken(token, searchType);
      check(type == token.type());
      checkInside(scanner, token);
      if (type == TOKEN_END) {
        check(token.position() == n && scanner.position() == n);
        check(scanner.getToken(token) == TOKEN_END);
        break;
      }
      check(token.position() >= last && scanner.position() > token.position());
      last = scanner.position();
      if (type == TOKEN_IDENTIFIER) {
        NxToken phrase = token;
        std::uint32_t before = scanner.position();
        if (scanner.isEqualCi(phrase, "select x")) {
          checkInside(scanner, phrase);
        } else {
          check(scanner.position() == before);
        }
      }
    }
  }
  // Delimited values.
  {
    NxScanner scanner(text, n);
    configure(scanner, settings);
    NxArray values;
    check(scanner.parseList(&values, delimiter) == NxSuccess);
    check(values.count() >= 1 && values.count() <= n + 1);
    for (std::uint32_t i = 0; i < values.count(); ++i) {
      auto* v = static_cast<NxSubString*>(values.at(i));
      check(v->length() == 0 || (v->text() >= text && v->text() + v->length() <= text + n));
    }
  }
  // Rewriting through a source string.
  {
    NxString source;
    if (source.initialize(text, n) == NxSuccess) {
      NxScanner scanner(&source);
      configure(scanner, settings);
      NxToken token;
      NxSubString longer("identifier_", 11);
      NxSubString empty;
      for (std::uint32_t round = 0; scanner.getToken(token, searchType) != TOKEN_END; ++round) {
        check(round <= n + 1);
        if (token.type() == TOKEN_IDENTIFIER) {
          check(scanner.changeToken(token, (round & 1) ? longer : empty) == NxSuccess);
        } else if (token.type() == TOKEN_NUMBER) {
          check(scanner.insertToken(token, longer) == NxSuccess);
          checkInside(scanner, token);
        }
        check(scanner.text() == source.text() && scanner.length() == source.length());
        check(scanner.position() <= scanner.length());
      }
    }
  }
  mdsSetPerThreadData(PTH_UNICODE_INFO, nullptr);
  std::free(text);
  return 0;
}
