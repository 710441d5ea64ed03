// Names written into SQL that the framework or a driver generates (key columns of an emulated
// positioned statement, table names, a cursor name put in place of the application's): every
// such splice goes through baseAppendIdentifier, so that a name can only ever be read back by
// the server as that one name, whatever characters it holds.
//
// The text is 8-bit text of the calling thread's connection: characters are stepped as UTF-8
// when the connection works in UTF-8 (where a quote byte is never part of a longer character),
// otherwise by the lead-byte test of the ANSI code page (a trail byte that happens to equal
// the quote belongs to its character and is not doubled). Pure functions; any thread may call
// them.
#pragma once

#include <cstdint>

#include "base_export.h"
#include "text/nxstring.h"

// How baseAppendIdentifier writes a name.
enum BaseIdentifierForm : std::uint32_t {
  BaseQuoteAlways = 0,     // always enclosed in the quote (column names of generated SQL)
  BaseQuoteWhenNeeded = 1  // as it stands when it is a plain identifier, else enclosed
};

// Whether `name` (`length` bytes) is a plain identifier, which SQL reads as a name without
// quotes: a letter (or a character outside ASCII) first, then letters, digits, '_', '$' and '#'
// and characters outside ASCII. False for an empty name and for a character cut off at the end.
DRVBASE_API bool baseIsPlainIdentifier(const char* name, std::uint32_t length);

// Whether `name` can be written at all: with a quote character, any name that is not empty and
// holds no NUL byte and no character cut off at its end; when `quote` is a blank or 0 (the
// server's SQL has no quoted identifiers, so nothing else could be written safely), only a
// plain identifier.
DRVBASE_API bool baseCanWriteIdentifier(const char* name, std::uint32_t length, char quote);

// Appends `name` to `out`: enclosed in `quote` with every quote character inside doubled, or as
// it stands where `form` allows it or `quote` is a blank or 0. NxFailure, nothing appended and
// nothing posted, when baseCanWriteIdentifier refuses the name or `out` cannot grow (the caller
// tells the two apart by asking baseCanWriteIdentifier first).
DRVBASE_API NxStatus baseAppendIdentifier(NxString* out, const char* name, std::uint32_t length,
                                          char quote, BaseIdentifierForm form);
