// The Informix driver's fetch through the unixODBC Driver Manager (odbc_fetch_bench.h says how):
// 100,000 rows of (INTEGER, VARCHAR(20), DECIMAL(10,2), DATETIME YEAR TO SECOND) from the
// protocol simulator, with the Oracle driver's targets.
//
// Run by hand from a Release tree: bin/informix_odbc_fetch_bench (bench/run runs it with the
// others).
#include "informix_sim.h"
#include "odbc_fetch_bench.h"

namespace fetchbench {
namespace {

// The simulator's database: a table of the ten digits, and the rows made from five of them
// crossed: ids from 1, names "name<id>", salaries ((id - 1) mod 1000) x 1.25, every time stamp
// 2024-02-29 13:45:07.
std::string seededConfig() {
  std::string seed = "\"create table d (n integer)\"";
  for (int i = 0; i < 10; ++i) seed += ", \"insert into d values (" + std::to_string(i) + ")\"";
  const std::string id = "a.n + 10 * b.n + 100 * c.n + 1000 * e.n + 10000 * f.n";
  seed +=
      ", \"create table emp (id integer, name varchar(20), salary decimal(10,2), hired"
      " datetime year to second)\", \"insert into emp select " +
      id + " + 1, 'name' || (" + id +
      " + 1), (a.n + 10 * b.n + 100 * c.n) * 1.25, datetime(2024-02-29 13:45:07) year to"
      " second from d a, d b, d c, d e, d f\"";
  return R"json({"users": [{"name": "tester", "password": "secret"}], "servers": ["ol_sim"],
             "databases": [{"name": "stores", "mode": "logged", "seed": [)json" +
         seed + "]}]}";
}

// The simulator (connections kept for up to an hour, as a long run under valgrind needs) and
// the private unixODBC configuration that registers the driver.
simtest::SimProcess& simulator() {
  static simtest::InformixSim sim(seededConfig(), {"--watchdog", "3600"});
  static const bool configured =
      sim.started() && benchsim::useDriver(sim.dir(), "Pelmor Informix", DRVIFX_LIBRARY);
  (void)configured;
  return sim;
}

}  // namespace

const Source& source() {
  static const Source informix = {
      simulator,
      [](int port) {
        return "DRIVER={Pelmor Informix};HOST=127.0.0.1;PORT=" + std::to_string(port) +
               ";SRVR=ol_sim;DB=stores;UID=tester;PWD=secret";
      },
      "select id, name, salary, hired from emp", "informix_odbc_fetch_bench"};
  return informix;
}

}  // namespace fetchbench

int main(int argc, char** argv) { return fetchbench::main(argc, argv); }
