// A single-byte Oracle simulator (WE8ISO8859P1, 31) and a UTF-8 one (871) for every test of a
// program, both with the same further settings, reached through the Driver Manager by
// connection strings (odbctest::directString). A test program registers them once:
//
//   const auto* const environment =
//       ::testing::AddGlobalTestEnvironment(new odbctest::SimPairEnvironment(kSettings));
//
// where kSettings are JSON members after the users ("\"procedures\": {...}", or empty).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "odbc_fixture.h"

namespace odbctest {

struct SimPair {
  std::unique_ptr<simtest::OracleSim> latin1;
  std::unique_ptr<simtest::OracleSim> utf8;
};

inline SimPair& simPair() {
  static SimPair pair;
  return pair;
}

class SimPairEnvironment : public ::testing::Environment {
 public:
  explicit SimPairEnvironment(std::string settings) : m_settings(std::move(settings)) {}
  void SetUp() override {
    std::string common = R"("users": [{"name": "SCOTT", "password": "TIGER"}])";
    if (!m_settings.empty()) common += ", " + m_settings;
    simPair().latin1 = std::make_unique<simtest::OracleSim>("{" + common + "}");
    simPair().utf8 = std::make_unique<simtest::OracleSim>("{" + common + R"(, "charset_id": 871})");
    ASSERT_TRUE(simPair().latin1->started());
    ASSERT_TRUE(simPair().utf8->started());
    useDriverConfig(simPair().latin1->dir(), "\n");
  }
  void TearDown() override {
    simPair().latin1.reset();
    simPair().utf8.reset();
  }

 private:
  std::string m_settings;
};

}  // namespace odbctest
