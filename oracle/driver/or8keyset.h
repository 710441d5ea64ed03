// One entry of a keyset cursor's keyset: the ROWID of a row of the result, as the text the
// server gives for ROWIDTOCHAR.
#pragma once

#include <cstdint>

#include "containers/nxobject.h"

struct Or8RowId : NxObject {
  static constexpr std::uint32_t LENGTH = 18;
  char text[LENGTH + 1] = {};  // NUL-terminated
};
