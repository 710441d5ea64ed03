// Helpers of the query file's reading and writing sides: the text rules of the format that both
// must agree on. Internal to the library.
#pragma once

#include <cstdint>

#include "text/nxstring.h"
#include "extras/queryfile.h"
#include "extras/scramble.h"

namespace qrytext {

// The names of the predefined sections, by SectionType.
extern const char* const kSectionNames[4];

// The header line's parts.
struct Header {
  std::uint32_t major = 1;
  std::uint32_t minor = 0;
  std::uint32_t third = 0;
  NxSubString dbType;  // a view into the line
  bool hasMode = false;
  std::uint32_t mode = SCRAMBLE_NONE;
};

// Reads a header line (with or without its CR LF); false when it does not follow the format or
// names a mode other than 0 and 2.
bool parseHeader(const char* line, std::uint32_t length, Header* header);
// True when the line (with or without its CR LF) is a section header; *name (when given) becomes
// the view of the text between the brackets.
bool headerName(const char* line, std::uint32_t length, NxSubString* name);
// True when the first token of the line is the identifier `word`, without regard to case.
bool firstWordIs(const char* line, std::uint32_t length, const char* word);
// The decimal digits of a number token as 32 bits; false when they do not fit.
bool readNumber(const NxSubString& digits, std::uint32_t* out);
// SectionInfo::Predefined for the four predefined names in any case, else Other.
std::uint16_t kindOf(const char* name, std::uint32_t length);
// Makes key a search key for name (borrowed: name must outlive the key).
void makeKey(SectionInfo* key, const char* name);

// Posts the memory error and returns NxFailure.
NxStatus memoryFailure();
// Sets out's text to the n bytes (memory error on failure).
NxStatus assign(NxString* out, const char* bytes, std::uint32_t n);
// *out becomes a new copy of name made absolute (1524 for an empty name or one that does not
// fit); the old copy is freed.
NxStatus absolutePath(const char* name, char** out);

}  // namespace qrytext
