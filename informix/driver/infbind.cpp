// The Informix statement's parameter binding: each application value into the value slot the
// bind block sends.
#include "errors/err.h"
#include "infstmt.h"

namespace {

constexpr std::uint16_t STATE_NOT_CAPABLE = 102;
constexpr std::uint16_t MSG_NO_STATEMENTS = 1215;

}  // namespace

NxStatus InfStatement::bindParam(std::uint16_t, const void*, SQLLEN, ParamBindChunkType) {
  addOdbcError(STATE_NOT_CAPABLE, MSG_NO_STATEMENTS);
  return NxFailure;
}
