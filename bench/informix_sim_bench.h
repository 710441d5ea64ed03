// What the benchmarks that go to the Informix simulator share: the simulator with the private
// configuration registering the driver, the requests it has answered, the connection string, and
// the table of 100,000 rows fetch_rows (id INTEGER, name VARCHAR(20), amount DECIMAL(10,2), stamp
// DATETIME YEAR TO SECOND) with a simulator that holds it.
#pragma once

#include <sql.h>

#include <cstdio>
#include <string>

#include "informix_sim.h"
#include "odbc_sim_bench.h"

namespace benchsim {

inline constexpr SQLULEN kRows = 100000;

// The requests the simulator has logged, each answered by one reply: the login, the prepares
// (the float probe among them), the other statement requests, the transaction requests and the
// log off.
inline int informixRequests(const simtest::SimProcess& sim) {
  int n = 0;
  for (const char* line : {"] login user ", "] prepare text: ", "] opened #", "] fetch #",
                           "] scroll fetch #", "] executed #", "] closed #", "] released #",
                           "] begin: ", "] commit: ", "] rollback: ", "] log off"})
    n += sim.count(line);
  return n;
}

// The database's seed: the table with kBlock rows written out (ids from 1, names "name <id>",
// amounts (id mod 10000).(id mod 100), every stamp 2024-02-29 13:45:<id mod 60>) and the rest
// copied from them with the ids moved on.
inline std::string informixRowsConfig() {
  constexpr int kBlock = 1000;
  std::string seed =
      ", \"seed\": [\"create table fetch_rows (id integer, name varchar(20), "
      "amount decimal(10,2), stamp datetime year to second)\"";
  for (int id = 1; id <= kBlock; ++id) {
    char row[200];
    std::snprintf(row, sizeof row,
                  ", \"insert into fetch_rows values (%d, 'name %d', %d.%02d, "
                  "datetime(2024-02-29 13:45:%02d) year to second)\"",
                  id, id, id % 10000, id % 100, id % 60);
    seed += row;
  }
  for (int copy = 1; copy < static_cast<int>(kRows) / kBlock; ++copy) {
    seed += ", \"insert into fetch_rows select id + " + std::to_string(copy * kBlock) +
            ", name, amount, stamp from fetch_rows where id <= " + std::to_string(kBlock) + "\"";
  }
  seed += "]";
  return R"({"users": [{"name": "tester", "password": "secret"}], "servers": ["ol_sim"],
             "databases": [{"name": "stores", "mode": "logged")" +
         seed + "}]}";
}

// The simulator (connections kept for up to an hour, as a long run under valgrind needs) with
// the configuration `config` (only the first call's counts) and its private configuration
// registering the driver; the environment names it before the first ODBC call, and a child run
// under valgrind inherits it.
inline simtest::InformixSim& informixSimulator(
    const std::string& config = simtest::informixConfig()) {
  static simtest::InformixSim sim(config, {"--watchdog", "3600"});
  static const bool configured = [] {
    if (!sim.started()) return false;
    registerDriver(sim.dir(), "Pelmor Informix", DRVIFX_LIBRARY);
    return true;
  }();
  (void)configured;
  return sim;
}

// The simulator with the rows (informixSimulator with informixRowsConfig).
inline simtest::InformixSim& informixRowsSimulator() {
  static simtest::InformixSim& sim = informixSimulator(informixRowsConfig());
  return sim;
}

// The connection string to the simulator at `port`.
inline std::string informixConnectString(int port) {
  return "DRIVER={Pelmor Informix};HOST=127.0.0.1;PORT=" + std::to_string(port) +
         ";SRVR=ol_sim;DB=stores;UID=tester;PWD=secret";
}

}  // namespace benchsim
