// A result set written as an XML document (statement attribute 1053) from the framework's static
// cursor over 10,000, 100,000 and 1,000,000 rows of (INTEGER, VARCHAR, DOUBLE): the time per row
// and the heap the write leaves behind, beside the bytes of the document per row. The rows pass
// through temporary-file stores behind fixed caches and the output through a fixed buffer, so
// the heap does not grow with the rows.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bench_counters.h"
#include "connection/baseconn.h"
#include "statement/basestmt.h"
#include "testdriver/test_driver.h"

namespace {

constexpr std::uint32_t kFrameworkStaticCursor = 0x800000;

std::size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_XmlPersist(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  TestDriver driver;
  driver.connection.m_staticCursorMask |= kFrameworkStaticCursor;
  BaseStatement* made = nullptr;
  if (driver.connection.allocStatement(&made) != NxSuccess) {
    state.SkipWithError("statement");
    return;
  }
  auto* statement = static_cast<TestStatement*>(made);
  statement->script().columns = {
      {"ID", SQL_INTEGER, 10, 10}, {"NAME", SQL_VARCHAR, 24}, {"AMOUNT", SQL_DOUBLE, 15, 15}};
  statement->script().generatedRows = rows;
  statement->script().generator = [](std::size_t row,
                                     std::size_t column) -> std::optional<std::string> {
    if (column == 1) return std::to_string(row);
    if (column == 2) return "name-" + std::to_string(row);
    return std::to_string(static_cast<double>(row) * 0.25);
  };
  statement->m_stmtOptions.concurrency = SQL_CONCUR_READ_ONLY;
  statement->m_stmtOptions.cursorType = SQL_CURSOR_STATIC;
  if (statement->SQLExecDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT 1")),
                               SQL_NTS) != SQL_SUCCESS) {
    state.SkipWithError("execute");
    return;
  }
  char dir[] = "/tmp/xmlbenchXXXXXX";
  if (mkdtemp(dir) == nullptr) {
    state.SkipWithError("directory");
    return;
  }
  const std::string target = std::string(dir) + "/bench.xml";
  const std::size_t before = heapInUse();
  const benchcounters::LoopTimer timer;
  for (auto _ : state) {
    if (statement->SQLSetStmtAttr(BASE_ATTR_XML_FILE, const_cast<char*>(target.c_str()), SQL_NTS) !=
        SQL_SUCCESS) {
      state.SkipWithError("write");
    }
  }
  struct stat info {};
  stat(target.c_str(), &info);
  state.counters["ns_per_row"] = timer.nanosecondsPer(state, rows);
  state.counters["heap_growth_KiB"] =
      (static_cast<double>(heapInUse()) - static_cast<double>(before)) / 1024.0;
  // Whatever the rows, the write keeps no more than its fixed buffers.
  state.counters["heap_growth_KiB_target"] = 256;
  state.counters["bytes_per_row"] = static_cast<double>(info.st_size) / static_cast<double>(rows);
  unlink(target.c_str());
  rmdir(dir);
}

}  // namespace

BENCHMARK(BM_XmlPersist)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
