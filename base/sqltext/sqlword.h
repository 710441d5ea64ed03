// Keyword tests on tokens of statement text (internal to drvbase).
#pragma once

#include <cstring>

#include "text/but.h"
#include "parse/nxscanner.h"

// True for a name or identifier token.
inline bool sqlIsName(std::uint32_t type) { return type == TOKEN_NAME || type == TOKEN_IDENTIFIER; }

// True when the token spells `word`, without regard to case and with the same length.
inline bool sqlWordIs(const NxSubString& token, const char* word) {
  return strEqualCi(token.text(), token.length(), word,
                    static_cast<std::uint32_t>(std::strlen(word))) != 0;
}

// Sets the scanner's quote characters from three bytes (0: none).
inline void sqlSetQuotes(NxScanner& scanner, const char* quotes) {
  scanner.setQuoteChars(static_cast<unsigned char>(quotes[0]),
                        static_cast<unsigned char>(quotes[1]),
                        static_cast<unsigned char>(quotes[2]));
}
