// One Oracle simulator for every test of a program: started before the first test and stopped
// after the last, with an optional seed script written to a private temporary file for as long
// as the simulator runs. A test program registers it once:
//
//   const auto* const environment =
//       ::testing::AddGlobalTestEnvironment(new simtest::SharedSimEnvironment(kConfig, SEED));
//
// and reaches the running simulator through simtest::sharedSim().
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "oracle_sim.h"

namespace simtest {

inline OracleSim*& sharedSim() {
  static OracleSim* sim = nullptr;
  return sim;
}

class SharedSimEnvironment : public ::testing::Environment {
 public:
  explicit SharedSimEnvironment(std::string config, std::string seed = {})
      : config_(std::move(config)), seed_(std::move(seed)) {}

  void SetUp() override {
    std::vector<std::string> args;
    if (!seed_.empty()) {
      char pattern[] = "/tmp/oracle-seed-XXXXXX";
      const int fd = mkstemp(pattern);
      ASSERT_GE(fd, 0);
      close(fd);
      seedPath_ = pattern;
      std::ofstream(seedPath_) << seed_;
      args = {"--seed", seedPath_};
    }
    sharedSim() = new OracleSim(config_, args);
    ASSERT_TRUE(sharedSim()->started());
  }
  void TearDown() override {
    delete sharedSim();
    sharedSim() = nullptr;
    if (!seedPath_.empty()) std::remove(seedPath_.c_str());
  }

 private:
  std::string config_;
  std::string seed_;
  std::string seedPath_;
};

}  // namespace simtest
