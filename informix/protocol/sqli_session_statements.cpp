// The session's statement operations: each attaches the statement and runs its operation under
// the session's lock (the cancel request without it).
#include "sqli_session.h"
#include "sqli_statement.h"

using Stmt = SQLICMDStatement;

SQLIStatus SQLIClientAPI::prepare(Stmt* s, const char* sql, std::int16_t paramCount) {
  return withStatement(s, [&] { return s->prepare(sql, paramCount); });
}

SQLIDescribeInfo* SQLIClientAPI::getDescribeInfo(Stmt* s) {
  return withStatement(s, [&] { return s->getDescribeInfo(); });
}

SQLIStatus SQLIClientAPI::setCursorName(Stmt* s, const char* name) {
  return withStatement(s, [&] { return s->setCursorName(name); });
}

SQLIStatus SQLIClientAPI::setScrollCursorName(Stmt* s, const char* name) {
  return withStatement(s, [&] { return s->setScrollCursorName(name); });
}

SQLIStatus SQLIClientAPI::setHoldCursorName(Stmt* s, const char* name) {
  return withStatement(s, [&] { return s->setHoldCursorName(name); });
}

SQLIStatus SQLIClientAPI::setScrollHoldCursorName(Stmt* s, const char* name) {
  return withStatement(s, [&] { return s->setScrollHoldCursorName(name); });
}

SQLIStatus SQLIClientAPI::openCursor(Stmt* s) {
  return withStatement(s, [&] { return s->openCursor(); });
}

SQLIStatus SQLIClientAPI::openCursorWithParams(Stmt* s, const SQLIDescribeInfo* params) {
  return withStatement(s, [&] { return s->openCursorWithParams(params); });
}

SQLIStatus SQLIClientAPI::fetch(Stmt* s) {
  return withStatement(s, [&] { return s->fetch(); });
}

SQLIStatus SQLIClientAPI::fetchBlob(Stmt* s, const std::uint8_t* descriptor, void* buffer,
                                    std::uint32_t length, std::uint32_t* total,
                                    std::uint32_t* whole) {
  return withStatement(s, [&] { return s->fetchBlob(descriptor, buffer, length, total, whole); });
}

SQLIStatus SQLIClientAPI::fetchBlob(Stmt* s, const std::uint8_t* descriptor, SQLILongBuffer* into) {
  return withStatement(s, [&] { return s->fetchBlob(descriptor, into); });
}

SQLIStatus SQLIClientAPI::openSmartLob(Stmt* s, const std::uint8_t* locator, SQLISmartLob* lob) {
  return withStatement(s, [&] { return s->openSmartLob(locator, lob); });
}

SQLIStatus SQLIClientAPI::readSmartLob(Stmt* s, SQLISmartLob* lob, std::uint32_t offsetLow,
                                       std::uint32_t offsetHigh, void* buffer, std::uint32_t length,
                                       std::uint32_t* read, std::int32_t* total) {
  return withStatement(
      s, [&] { return s->readSmartLob(lob, offsetLow, offsetHigh, buffer, length, read, total); });
}

SQLIStatus SQLIClientAPI::readSmartLob(Stmt* s, SQLISmartLob* lob, std::uint32_t first,
                                       SQLILongBuffer* into) {
  return withStatement(s, [&] { return s->readSmartLob(lob, first, into); });
}

SQLIStatus SQLIClientAPI::closeSmartLob(Stmt* s, std::int32_t descriptor) {
  return withStatement(s, [&] { return s->closeSmartLob(descriptor); });
}

SQLIStatus SQLIClientAPI::scrollFetch(Stmt* s, std::int32_t position) {
  return withStatement(s, [&] { return s->scrollFetch(position); });
}

SQLIStatus SQLIClientAPI::fetchByRowId(Stmt* s, std::int32_t rowid) {
  return withStatement(s, [&] { return s->fetchByRowId(rowid); });
}

SQLIStatus SQLIClientAPI::execute(Stmt* s, bool closeAfter) {
  return withStatement(s, [&] { return s->execute(closeAfter); });
}

SQLIStatus SQLIClientAPI::executeWithParams(Stmt* s, const SQLIDescribeInfo* params,
                                            bool closeAfter) {
  return withStatement(s, [&] { return s->executeWithParams(params, closeAfter); });
}

SQLIStatus SQLIClientAPI::closeCursor(Stmt* s) {
  return withStatement(s, [&] { return s->closeCursor(); });
}

SQLIStatus SQLIClientAPI::releaseStatement(Stmt* s) {
  return withStatement(s, [&] { return s->releaseStatement(); });
}

SQLIStatus SQLIClientAPI::describeColumn(Stmt* s, const char* table, const char* column,
                                         std::uint16_t* type, std::int32_t* length) {
  return withStatement(s, [&] { return s->describeColumn(table, column, type, length); });
}

SQLIStatus SQLIClientAPI::cancel(Stmt* s) {
  return withStatementUnlocked(s, [&] { return s->cancel(); });
}
