// The parameters of one execution laid out as columns for the driver's bindParamColumns: made
// at the first set that can use them, then kept for the execution's later sets (the bindings
// do not change while it runs).
#pragma once

#include <cstdint>

#include "statement/basestmt.h"

struct BaseParamColumnPlan {
  // The most parameters the column path takes; a statement with more binds set by set.
  static constexpr std::uint16_t kMostColumns = 64;
  enum State : std::uint8_t {
    Unplanned,  // not looked at yet
    Plain,      // every parameter can go as a column: `columns` holds them
    Out         // the parameters or the APD ask for the set-by-set path
  };
  State state = Unplanned;
  std::uint16_t count = 0;
  // The set the driver stopped at last: it goes to bindParam on its own.
  SQLULEN stop = 0;
  // Filled when planned; left unset before, so that an execution without arrays pays nothing.
  BaseParamColumn columns[kMostColumns];
};
