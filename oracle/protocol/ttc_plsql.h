// The bind description of TTCStatement::runPlsqlBlock, which runs an anonymous PL/SQL block
// with a few binds on a temporary cursor of the same session (ttc_statement.h).
#pragma once

#include <cstdint>

#include "ttc_bind.h"

// One bind of a block, bound to position (index + 1). The indicator and the return length are
// the bind's one-element arrays: the server's out values land in them and in `value`.
struct PlsqlBindSpec {
  TTCBind* handle = nullptr;  // the bind slot; filled by the call, valid only during it
  void* value = nullptr;      // the value buffer, in the layout of `type`
  std::uint16_t type = 0;     // external type
  std::uint32_t valueLength = 0;
  std::int16_t indicator = 0;
  std::uint16_t returnLength = 0;
};
