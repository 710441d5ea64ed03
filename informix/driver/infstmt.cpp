#include "infstmt.h"

#include "diagnostics/baseerr.h"
#include "infconn.h"

namespace {

// Optional feature not implemented, with the driver's message that statements do not run yet.
constexpr std::uint16_t STATE_NOT_CAPABLE = 102;
constexpr std::uint16_t MSG_NO_STATEMENTS = 1215;

NxStatus refuse() {
  addOdbcError(STATE_NOT_CAPABLE, MSG_NO_STATEMENTS);
  return NxFailure;
}

}  // namespace

InfStatement::InfStatement(InfConnection* connection) : BaseStatement(connection) {}

InfStatement::~InfStatement() = default;

NxStatus InfStatement::prepareCompile(BaseSqlString*) { return refuse(); }

NxStatus InfStatement::executePreparedStmt() { return refuse(); }

NxStatus InfStatement::fetchRow(std::uint16_t* noRow) {
  *noRow = 1;
  return refuse();
}

NxStatus InfStatement::getData(std::uint16_t, SQLSMALLINT, BaseOutString*) { return refuse(); }

NxStatus InfStatement::rowCount(SQLLEN* count) {
  *count = -1;
  return refuse();
}

NxStatus InfStatement::bindParam(std::uint16_t, const void*, SQLLEN, ParamBindChunkType) {
  return refuse();
}
