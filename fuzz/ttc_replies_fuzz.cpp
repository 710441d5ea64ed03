// Feeds arbitrary server replies to the describe, LOB read and execute calls of a statement on a
// session whose connection is served from memory.
//
// Input layout: byte 0 picks the call (its value modulo 4): a describe of a select text, a read
// of 8 bytes of a BLOB, a read of 4 characters of a CLOB in up to 4 bytes each, or the execute of
// a PL/SQL block with an INTEGER and a VARCHAR2(6) output parameter; the rest is the stream of
// the server's TNS packets, read in order whatever the client sends. Every buffer the call is
// given is a heap block of exactly its size, so that the sanitizer sees any write beyond it.
// Checked beyond the sanitizers: every failure has left a record, a LOB read reports no more
// than it asked for, and the statement and the session free.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ttc_lob.h"
#include "ttc_memory_pipe.h"
#include "ttc_server.h"
#include "ttc_statement.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

TTCStatus describe(TTCServer& server, TTCStatement& s) {
  static const char kSql[] = "select ename, sal from emp";
  TTCStatus status = s.openCursor(&server);
  if (status == TTC_SUCCESS) status = s.prepare(kSql, sizeof kSql - 1);
  if (status == TTC_SUCCESS) status = s.describe(kSql, sizeof kSql - 1);
  if (status != TTC_SUCCESS) return status;
  const std::int32_t count = s.getColumnCount();
  for (std::int32_t i = 1; i <= count; ++i) {
    TTCDesc* desc = nullptr;
    if (s.getColumnDesc(&desc, i) == TTC_SUCCESS) check(desc != nullptr && desc->maxLength >= 0);
  }
  return TTC_SUCCESS;
}

TTCStatus readLob(TTCServer& server, TTCStatement& s, std::uint8_t type, std::uint32_t amount,
                  std::uint32_t room) {
  TTCStatus status = s.openCursor(&server);
  if (status != TTC_SUCCESS) return status;
  TTCLob lob(&s);
  if (lob.setAttribute(nullptr, 0, TTCLob::ATTR_EMPTY_LOCATOR) != TTC_SUCCESS) return TTC_FAILED;
  lob.setType(type);
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[room]);
  std::uint32_t count = 0;
  status = s.lobRead(&lob, &count, 1, buffer.get(), amount, room);
  if (status == TTC_SUCCESS) check(count <= amount && s.lastLobBytes() <= room);
  return status;
}

TTCStatus executeBlock(TTCServer& server, TTCStatement& s) {
  static const char kBlock[] = "begin P(:n, :t); end;";
  TTCStatus status = s.openCursor(&server);
  if (status == TTC_SUCCESS) status = s.prepare(kBlock, sizeof kBlock - 1);
  if (status != TTC_SUCCESS) return status;
  s.setPlsql(true);
  std::unique_ptr<std::int32_t> number(new std::int32_t(0));
  std::unique_ptr<char[]> text(new char[6]);
  std::unique_ptr<std::uint16_t> length(new std::uint16_t(0));
  std::unique_ptr<std::int16_t> indicator(new std::int16_t(0));
  TTCBind* first = nullptr;
  TTCBind* second = nullptr;
  status = s.bindByPos(&first, 1, number.get(), 4, TTC_TYPE_INTEGER, nullptr, nullptr, nullptr);
  if (status == TTC_SUCCESS) {
    status = s.bindByPos(&second, 2, text.get(), 6, TTC_TYPE_VARCHAR2, indicator.get(),
                         length.get(), nullptr);
  }
  if (status == TTC_SUCCESS) status = s.execute(1, TTCStatement::MODE_EXECUTE);
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  TTCErrorHandler errors{nullptr};
  TTCMemoryPipe pipe(std::vector<std::uint8_t>(data + 1, data + size));
  {
    TTCServer server(&errors);
    if (server.attachPipe(&pipe) != TTC_SUCCESS) return 0;
    {
      TTCStatement statement;
      TTCStatus status = TTC_SUCCESS;
      switch (data[0] % 4) {
        case 0:
          status = describe(server, statement);
          break;
        case 1:
          status = readLob(server, statement, TTC_TYPE_BLOB, 8, 8);
          break;
        case 2:
          status = readLob(server, statement, TTC_TYPE_CLOB, 4, 16);
          break;
        default:
          status = executeBlock(server, statement);
          break;
      }
      check(status == TTC_SUCCESS || status == TTC_NO_DATA || errors.getError() != nullptr);
      errors.clearErrors();
      statement.closeCursor();
    }
    server.detach();
  }
  return 0;
}
