// Operations on files by name: delete, rename, existence, attributes, date and size.
//
// Names are POSIX paths used as they are given (no case changes, no conversions). Failures post
// a message of boserror.h and return NxFailure unless stated otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export.h"
#include "memory/ram.h"

// Deletes a file. Success when it is gone afterwards, also when it did not exist; otherwise
// 1502 with the name.
DRVUTIL_API NxStatus bosFileDelete(const char* name);

// Renames (moves) a file with rename(2): an existing file of the new name is replaced. Failure
// posts 30042 with both names.
DRVUTIL_API NxStatus bosrname(const char* oldName, const char* newName);

// 1 when `name` exists and is not a directory, else 0.
DRVUTIL_API int bosexist(const char* name);

// Attribute bits of bosfattr.
enum BosFileAttr : int { BOS_ATTR_FILE = 1, BOS_ATTR_DIRECTORY = 2, BOS_ATTR_READ_ONLY = 4 };

// 0 when the name does not exist; else BOS_ATTR_DIRECTORY for a directory or BOS_ATTR_FILE for
// anything else, plus BOS_ATTR_READ_ONLY when its mode grants write permission to nobody
// (a read-only file gives 5).
DRVUTIL_API int bosfattr(const char* name);

// Always 1.
DRVUTIL_API int bosftest(const char* name);

// Room for the date text of bosFileDateSize: "MM/DD/YYYY" and a NUL.
constexpr std::size_t BOS_DATE_SIZE = 11;

// The size of a file (all 64 bits) and its last-write date in UTC as "MM/DD/YYYY" in
// dateOut[BOS_DATE_SIZE]. NxFailure, with nothing posted and nothing written, when the file
// cannot be asked (missing) or its year lies outside 0..9999.
DRVUTIL_API NxStatus bosFileDateSize(const char* name, char* dateOut, std::uint64_t* sizeOut);
