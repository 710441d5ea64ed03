// What the benchmarks that go through the unixODBC Driver Manager to the Oracle simulator
// share: the simulator with a private unixODBC configuration that registers the driver, and a
// run of the benchmark program itself under callgrind for counting client instructions.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "oracle_sim.h"

namespace benchsim {

// The simulator (one user, SCOTT/TIGER, connections kept for up to an hour, as a long run under
// valgrind needs) and the configuration; the environment names it before the first ODBC call,
// and a child run under valgrind inherits it.
inline simtest::OracleSim& simulator() {
  static simtest::OracleSim sim(R"({"users": [{"name": "SCOTT", "password": "TIGER"}]})",
                                {"--watchdog", "3600"});
  static const bool configured = [] {
    if (!sim.started()) return false;
    std::ofstream(sim.dir() + "/odbcinst.ini") << "[Pelmor Oracle]\nDriver=" DRVORA_LIBRARY "\n";
    setenv("ODBCSYSINI", sim.dir().c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (sim.dir() + "/odbc.ini").c_str(), 1);
    return true;
  }();
  (void)configured;
  return sim;
}

// Runs this program under callgrind with `arguments`, collecting only between the toggles the
// program makes, into the file `out`. False, with the benchmark skipped and the reason given,
// when valgrind is missing or the run fails.
inline bool runSelfUnderCallgrind(benchmark::State& state, const std::string& out,
                                  const std::vector<std::string>& arguments, int timeoutMs) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    state.SkipWithError("the program's own path is unknown");
    return false;
  }
  self[length] = '\0';
  std::vector<std::string> command = {"valgrind", "--tool=callgrind", "--collect-atstart=no",
                                      "--callgrind-out-file=" + out, self};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::string output;
  const int status = simtest::runCommand(command, &output, timeoutMs);
  if (status == 0) return true;
  state.SkipWithError(status == -1 ? "valgrind is not installed or did not end"
                                   : "the run under valgrind failed");
  std::fputs(output.c_str(), stderr);
  return false;
}

}  // namespace benchsim
