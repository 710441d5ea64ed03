// The Oracle protocol simulator (sim/oracle/server.py) as a child process of a test: its main
// listener and the listener it redirects to (sim_process.h says how it is run and stopped).
#pragma once

#include <signal.h>

#include <string>
#include <vector>

// By its path beside this folder, so that every test that finds this header finds that one.
#include "../common/sim_process.h"

namespace simtest {

class OracleSim : public SimProcess {
 public:
  // `config` is the JSON object of settings; `args` are further command-line options.
  explicit OracleSim(const std::string& config, const std::vector<std::string>& args = {})
      : SimProcess(ORACLE_SIM_PYTHON, std::string(ORACLE_SIM_DIR) + "/server.py", "oracle-sim",
                   config, args, {"PORT", "REDIRECT_PORT"}) {}

  int redirectPort() const { return port(1); }
  // The attach address text of the main listener.
  std::string address() const { return "127.0.0.1," + std::to_string(port()); }

  // Drops every open connection without a word, as a server that goes away (SIGUSR1); true
  // once the simulator has done so (every client has been sent the end of its stream).
  bool dropConnections() {
    const int before = count(" connections on request");
    return signal(SIGUSR1) && waitLog(" connections on request", before + 1);
  }
};

}  // namespace simtest
