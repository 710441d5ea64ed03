// The Informix server's version: the text cut from its login banner, the numbers read from it,
// and the answers that depend on them.
//
// A banner reads "IBM Informix Dynamic Server Version 9.40.UC1": the version text is what follows
// " Version" and one blank ("9.40.UC1"). Its major number is every digit before the first
// separator (so "11.70.FC8" is version 11), its minor number the digit after that separator.
#pragma once

#include <cstddef>
#include <cstdint>

// The version text of `banner` into `out` (`size` bytes, cut to size - 1 and terminated): the
// text from the 9th character after the start of " Version"; "" when the banner ends before
// it; "9.00" when the banner has no " Version".
void infVersionText(const char* banner, char* out, std::size_t size);

// The major and minor numbers of a version text. False when it does not start with a digit, or
// when the character after the major number's separator is not a digit.
bool infVersionNumbers(const char* version, std::uint32_t* major, std::uint32_t* minor);

// Whether the driver works with a server of this version: version 9 and later.
bool infVersionSupported(const char* version);

// Whether the server takes the long names of version 9.2 and later (128 characters for tables
// and columns, 32 for owners) rather than 18 and 8.
bool infLongNames(const char* version);

// SQL_DBMS_VER for a version text: the major number in two digits, the rest of the text after
// it, and ".0000" ("9.30.UC1" gives "09.30.UC1.0000"); cut to `size` - 1 bytes. An empty text
// gives "".
void infDbmsVersion(const char* version, char* out, std::size_t size);
