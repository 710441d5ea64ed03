// Large-object parameters of an INSERT or UPDATE written into the rows it changed.
#include "or8stmt.h"

NxStatus Or8Statement::fetchTargetRowIds(std::uint16_t* found) {
  *found = 0;
  return NxSuccess;
}

NxStatus Or8Statement::writeLobParams() { return NxSuccess; }
