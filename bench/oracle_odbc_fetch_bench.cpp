// The Oracle driver's fetch through the unixODBC Driver Manager (odbc_fetch_bench.h says how):
// 100,000 rows of (INTEGER, VARCHAR2(20), NUMBER(10,2), DATE) from the protocol simulator.
//
// Run by hand from a Release tree: bin/oracle_odbc_fetch_bench (bench/run runs it with the
// others).
#include "odbc_fetch_bench.h"

namespace fetchbench {

const Source& source() {
  static const Source oracle = {
      []() -> simtest::SimProcess& {
        return benchsim::simulator(benchsim::employeeTable("emp", 5, true));
      },
      [](int port) {
        return "DRIVER={Pelmor Oracle};Host=127.0.0.1;Port=" + std::to_string(port) +
               ";SID=ORCL;UID=scott;PWD=tiger";
      },
      "SELECT id, name, salary, hired FROM emp", "oracle_odbc_fetch_bench"};
  return oracle;
}

}  // namespace fetchbench

int main(int argc, char** argv) { return fetchbench::main(argc, argv); }
