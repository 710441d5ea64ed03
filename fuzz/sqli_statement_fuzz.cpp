// Feeds arbitrary server replies to the statement requests of a session: a prepare, then as many
// of open, fetch, scroll fetch, row read, execute with values, the column probe, close and
// release as the stream has replies for.
//
// Input layout: byte 0 the largest piece the pipe delivers at a time (0: as much as is asked
// for), byte 1 picks the requests after the prepare (two bits each, from the lowest), the rest
// the stream of replies. Each described column gets a heap value buffer of exactly the size the
// description asks for (up to 1 MiB), so that the sanitizer sees any write beyond it. Checked
// beyond the sanitizers: every failure has left a record, and the batch never exceeds 4096 bytes
// of slots.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sqli_memory_pipe.h"
#include "sqli_session.h"
#include "sqli_statement.h"
#include "sqli_values.h"

namespace {

// The largest value buffer the harness makes for a described column.
constexpr std::size_t kLargestValueBuffer = 1 << 20;

void check(bool condition) {
  if (!condition) std::abort();
}

// A failed request has a record on the session's chains.
void checkResult(SQLIClientAPI& session, SQLIStatus status) {
  if (status != SQLI_SUCCESS && status != SQLI_NO_DATA)
    check(session.errorHandler()->first(0) != nullptr);
  session.errorHandler()->clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  SQLIMemoryPipe pipe(data + 2, size - 2, data[0]);
  SQLIClientAPI session(&pipe);
  SQLICMDStatement stmt;
  SQLIStatus status = session.prepare(&stmt, "select a, b from t where c = ?", 1);
  checkResult(session, status);
  if (status != SQLI_SUCCESS) return 0;

  SQLIDescribeInfo* info = session.getDescribeInfo(&stmt);
  // A reply may describe a column of gigabytes; the harness cannot give such a column a real
  // buffer, so that description ends the input.
  for (std::int16_t i = 0; i < info->count; ++i) {
    if (sqliValueSize(info->columns[i]) > kLargestValueBuffer) return 0;
  }
  std::vector<std::vector<std::uint8_t>> values(static_cast<std::size_t>(info->count));
  std::vector<std::int16_t> indicators(values.size());
  for (std::int16_t i = 0; i < info->count; ++i) {
    SQLIColumnInfo& c = info->columns[i];
    values[i].resize(sqliValueSize(c));
    c.data = values[i].empty() ? nullptr : values[i].data();
    c.dataSize = static_cast<std::uint32_t>(values[i].size());
    c.indicator = &indicators[i];
  }
  std::int32_t number = 7;
  std::int16_t indicator = 0;
  SQLIColumnInfo param{};
  param.type = SQLI_INTEGER;
  param.data = &number;
  param.dataSize = sizeof number;
  param.indicator = &indicator;
  const SQLIDescribeInfo params{1, &param};
  std::uint16_t type = 0;
  std::int32_t length = 0;

  session.setScrollCursorName(&stmt, "c");
  for (int step = 0; step < 12 && !pipe.exhausted(); ++step) {
    switch (step < 4 ? (data[1] >> (2 * step)) & 3 : step % 4) {
      case 0:
        status = session.openCursorWithParams(&stmt, &params);
        break;
      case 1:
        status = session.fetch(&stmt);
        check(stmt.rowsPerFetch() <= 4096 &&
              static_cast<std::uint32_t>(stmt.rowsPerFetch()) * stmt.tupleSize() <=
                  (stmt.tupleSize() > 4096 ? stmt.tupleSize() : 4096u));
        break;
      case 2:
        status =
            step % 2 == 0 ? session.scrollFetch(&stmt, step) : session.fetchByRowId(&stmt, step);
        break;
      default:
        status = step % 3 == 0 ? session.executeWithParams(&stmt, &params, step % 2 == 0)
                               : session.describeColumn(&stmt, "t", "a", &type, &length);
        break;
    }
    checkResult(session, status);
  }
  checkResult(session, session.closeCursor(&stmt));
  checkResult(session, session.releaseStatement(&stmt));
  return 0;
}
