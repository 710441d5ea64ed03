// Feeds arbitrary connection strings to the connection-string parser.
//
// Input layout: byte 0 holds the settings (bit 0 repeats allowed, bit 1 quote characters on, bit
// 2 "," instead of ";" as separator, bit 3 "_.()" valid in keys, bits 4-5 the code page: 1252,
// 932, 65001, 936); the rest is the text.
//
// Checked beyond the sanitizers: what buildString writes from a parsed text parses again, in the
// same mode, into exactly the same attributes and builds the same text; lookups and the unused
// cursor stay within the attributes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codepage/codepage.h"
#include "errors/err.h"
#include "parse/nxvalueparser.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string str(const NxSubString* s) {
  return s == nullptr ? std::string() : std::string(s->text() ? s->text() : "", s->length());
}

struct Mode {
  bool repeats;
  bool quotes;
  char separator;
  bool validChars;
};

void setUp(NxValueParser& parser, const Mode& mode) {
  if (!mode.quotes) parser.setQuotingChars(0, 0, 0);
  if (mode.validChars) parser.setValidChars("_.()");
}

std::uint32_t countOf(NxValueParser& parser) {
  std::uint32_t n = 0;
  while (parser.getAttributeKey(n) != nullptr) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 65536) return 0;
  static const std::uint32_t kCodePages[] = {1252, 932, 65001, 936};
  const Mode mode{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) ? ',' : ';',
                  (data[0] & 8) != 0};
#if DRV_TEST_HOOKS
  cpTestSetCodePage(kCodePages[(data[0] >> 4) & 3]);
#endif
  NxErrorList errors(nullptr, true);
  NxErrorKeeper::setErrorList(&errors);

  // The text in a block of exactly its size, so that a read past its end is seen.
  const std::size_t length = size - 1;
  char* text = static_cast<char*>(std::malloc(length != 0 ? length : 1));
  std::memcpy(text, data + 1, length);
  NxSubString input(text, static_cast<std::uint32_t>(length));
  {
    NxValueParser parser(&input, mode.separator, nullptr, mode.repeats);
    setUp(parser, mode);
    if (parser.initialize() == NxSuccess) {
      const std::uint32_t count = countOf(parser);
      check(parser.getUnusedCount() == count);
      NxString built;
      check(parser.buildString(&built) == NxSuccess);

      NxValueParser again(&built, mode.separator, nullptr, false);
      setUp(again, mode);
      check(again.initialize() == NxSuccess);
      check(countOf(again) == count);
      for (std::uint32_t i = 0; i < count; ++i) {
        NxSubString* key = parser.getAttributeKey(i);
        check(str(again.getAttributeKey(i)) == str(key));
        check(str(again.getAttributeValue(*key)) == str(parser.getAttributeValue(*key)));
      }
      NxString rebuilt;
      check(again.buildString(&rebuilt) == NxSuccess);
      check(str(&rebuilt) == str(&built));

      // Every attribute was looked up; removing some keeps the unused reporting in range.
      check(parser.getUnusedCount() == 0 && parser.getUnusedAttribute() == nullptr);
      if (count != 0) {
        std::string first = str(parser.getAttributeKey(0));
        parser.removeAttribute(first.c_str());
        check(parser.getUnusedAttribute() == nullptr);
      }
      check(parser.addAttribute("PWD", "x;y}", "Password") == NxSuccess);
      check(parser.getUnusedCount() <= countOf(parser));
    }
  }
  std::free(text);
  NxErrorKeeper::giveUpErrorList();
  return 0;
}
