// The framework library's own resource library (libdrvbaseR.so beside libdrvbase.so).
//
// It holds the SQLSTATE of every ODBC state index (string <index>), the default text of every
// index (string <index> + 149) and the framework's message texts. The first environment of the
// process takes the reference and the last one releases it; until then every text loads as empty.
// The reference count is not locked: the environments take and release it one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base_export.h"
#include "platform/bosres.h"

// Offset of the default texts of the state indexes; indexes stay below it.
constexpr std::uint16_t BASE_STATE_TEXT_OFFSET = 149;

// Takes one reference (the first loads the library). NxFailure when it cannot be found; texts are
// then empty.
DRVBASE_API NxStatus baseLoadResources();
// Drops one reference (the last frees the library); nothing without a reference.
DRVBASE_API void baseFreeResources();
// The loaded resource library, null while none is loaded.
DRVBASE_API const BosResource* baseResources();
// An address inside drvbase.
DRVBASE_API BosModule baseModule();

// The text of string `id`, as bosGetString: cut to size - 1 bytes and terminated.
DRVBASE_API std::size_t baseGetString(std::uint16_t id, char* buffer, std::size_t size);
// The text of string `id` in place ("" when absent); valid while the library stays loaded.
DRVBASE_API const char* baseResourceText(std::uint16_t id);
