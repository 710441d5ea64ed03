// GUID text: "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", 38 characters of upper-case hexadecimal
// digits; the 32-bit and the two 16-bit parts most significant digit first, then the eight
// bytes in their order. Pure functions; any thread may call them.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>

#include "base_export.h"
#include "containers/nxobject.h"

static_assert(sizeof(SQLGUID) == 16);

// Characters of GUID text, and room for them with a terminator.
inline constexpr std::size_t BaseGuidTextLength = 38;
inline constexpr std::size_t BaseGuidTextSize = 39;

// Writes the text of `guid` and a terminator into `text` (BaseGuidTextSize bytes).
DRVBASE_API void BaseGuidToStr(const SQLGUID& guid, char* text);

// Reads GUID text of `length` bytes: "{" first, then the digit groups at positions 1, 10, 15,
// 20 and 25 (the separators and the closing brace are not examined). Text shorter than 38
// characters, without the brace or with a character that is not a hexadecimal digit in a group
// is error index 41; *guid is written only on success.
DRVBASE_API NxStatus BaseStrToGuid(const char* text, std::size_t length, SQLGUID* guid);
