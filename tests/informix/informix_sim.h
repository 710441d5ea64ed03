// The Informix protocol simulator (sim/informix/server.py) as a child process of a test
// (sim_process.h says how it is run and stopped), and the settings the tests start it with.
#pragma once

#include <string>
#include <vector>

#include "sim_process.h"

namespace simtest {

class InformixSim : public SimProcess {
 public:
  // `config` is the JSON object of settings; `args` are further command-line options.
  explicit InformixSim(const std::string& config, const std::vector<std::string>& args = {})
      : SimProcess(INFORMIX_SIM_PYTHON, std::string(INFORMIX_SIM_DIR) + "/server.py",
                   "informix-sim", config, args, {"PORT"}) {}

  std::string portText() const { return std::to_string(port()); }
};

// The user "tester" with the password "secret", the server "ol_sim", and a database of each
// kind: "stores" with a transaction log, "ansidb" in ANSI mode, "plain" without a log. `extra`
// holds further settings, each as `"key": value` with a leading comma.
inline std::string informixConfig(const std::string& extra = "") {
  return R"({"users": [{"name": "tester", "password": "secret"}], "servers": ["ol_sim"],
             "databases": [{"name": "stores", "mode": "logged"}, {"name": "ansidb", "mode": "ansi"},
                           {"name": "plain", "mode": "unlogged"}])" +
         extra + "}";
}

}  // namespace simtest
