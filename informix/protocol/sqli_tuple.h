// Decoding a tuple of a fetch reply into the driver's value buffers.
//
// A tuple holds the columns' values one after another in the wire forms of the describe's
// types. Fixed-width values take the room between their start position and the next column's
// (the last column: the rest of the tuple);
// variable-width extended values (LVARCHAR, BOOLEAN, smart large objects) take what their own
// framing says. Each value is stored in its column's buffer in the form of sqli_values.h and the
// column's indicator set to -1 (null) or 0; a column without a buffer is skipped (its indicator
// is still set). Texts are cut to their buffer (dataSize - 1 bytes and a NUL); a buffer too small
// for a fixed form is refused.
#pragma once

#include <cstdint>

#include "sqli_column.h"
#include "sqli_status.h"

// Decodes the tuple of `length` bytes at `tuple` into the buffers of `columns`, the driver's
// copy of a describe. FLOAT and SMALLFLOAT bytes are
// reversed when `swapFloats`. 0, or SQLI_FAILED for a tuple that does not fit its description (a
// value beyond the tuple's bytes, decreasing start positions, a malformed value, an unknown
// type, a buffer too small for its form); the buffers of the columns before the failing one are
// then filled. Allocates nothing.
SQLIStatus sqliDecodeTuple(const std::uint8_t* tuple, std::uint32_t length,
                           const SQLIDescribeInfo& columns, bool swapFloats);
