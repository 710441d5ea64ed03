// The Informix driver's statement handle.
//
// InfStatement is made and freed with its connection's statements; it does not run statements
// yet: every hook that would reach the server (prepare, execute, fetch, column data, row count,
// parameter values) refuses with HYC00 and the driver's message 1215. The framework's own
// statement services that need no server (attributes, SQLGetTypeInfo from the connection's
// type rows) work as for any statement.
#pragma once

#include "statement/basestmt.h"

class InfConnection;

class InfStatement : public BaseStatement {
 public:
  explicit InfStatement(InfConnection* connection);
  ~InfStatement() override;

  NxStatus prepareCompile(BaseSqlString* text) override;
  NxStatus executePreparedStmt() override;
  NxStatus fetchRow(std::uint16_t* noRow) override;
  NxStatus getData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override;
  NxStatus rowCount(SQLLEN* count) override;
  NxStatus bindParam(std::uint16_t parameter, const void* data, SQLLEN length,
                     ParamBindChunkType chunk) override;
};
