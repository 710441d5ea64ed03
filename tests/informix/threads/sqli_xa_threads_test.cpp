// XA calls from several threads on several sessions at once, against the simulator: each thread
// opens its own resource manager and runs branches through it while others register and
// unregister connection sessions and read the table, and two threads share one rmid, whose
// calls run one after another.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "informix_sim.h"
#include "sqli_session.h"
#include "sqli_xa.h"

using simtest::InformixSim;

namespace {

const char kConfig[] = R"json({"users": [{"name": "tester", "password": "secret"}],
  "servers": ["ol_sim"], "databases": [{"name": "stores", "mode": "logged"}]})json";

XID xidOf(int thread, int round) {
  XID x{};
  x.formatID = 7;
  const std::string gtrid = "t" + std::to_string(thread) + "r" + std::to_string(round);
  x.gtrid_length = static_cast<long>(gtrid.size());
  x.bqual_length = 1;
  std::memcpy(x.data, gtrid.data(), gtrid.size());
  x.data[gtrid.size()] = 'b';
  return x;
}

TEST(XaThreads, SessionsOfSeveralThreadsRunTheirBranchesSideBySide) {
  InformixSim sim(kConfig);
  ASSERT_TRUE(sim.started());
  const std::string open =
      "DB=stores;RM=ol_sim;USER=tester;PASSWD=secret;HOST=127.0.0.1;PORT=" + sim.portText() + " ";
  const std::uint32_t before = InfXaConnectionCount();
  constexpr int kThreads = 4;
  constexpr int kRounds = 5;
  std::atomic<int> failures{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const int rmid = 200 + t;
      std::string text = open;
      if (InfXaOpen(text.data(), rmid, 0) != XA_OK) ++failures;
      for (int r = 0; r < kRounds; ++r) {
        XID x = xidOf(t, r);
        if (InfXaStart(&x, rmid, TMNOFLAGS) != XA_OK) ++failures;
        if (InfXaEnd(&x, rmid, TMSUCCESS) != XA_OK) ++failures;
        const int prepared =
            r % 2 == 0 ? InfXaPrepare(&x, rmid, 0) : InfXaCommit(&x, rmid, TMONEPHASE);
        if (prepared != (r % 2 == 0 ? XA_RDONLY : XA_OK)) ++failures;
      }
      if (InfXaClose(nullptr, rmid, 0) != XA_OK) ++failures;
    });
  }
  // Meanwhile: connection sessions come and go in the table, and the table is read.
  threads.emplace_back([&] {
    SQLIClientAPI sessions[3];
    while (!done.load()) {
      for (int i = 0; i < 3; ++i) {
        if (InfXaRegisterSession(&sessions[i], 300 + i) != 0) ++failures;
      }
      InfXaHasConnection(201);
      for (auto& s : sessions) InfXaUnregisterSession(&s);
    }
  });
  // Two threads on one rmid: their calls take turns on its session.
  std::string text = open;
  ASSERT_EQ(InfXaOpen(text.data(), 250, 0), XA_OK);
  std::vector<std::thread> shared;
  for (int t = 0; t < 2; ++t) {
    shared.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        XID x = xidOf(10 + t, r);
        // Either thread may find the session in a branch of the other's: that is the server's
        // XAER_PROTO, never a garbled reply.
        const int started = InfXaStart(&x, 250, TMNOFLAGS);
        if (started != XA_OK && started != XAER_PROTO) ++failures;
        if (started == XA_OK) {
          if (InfXaEnd(&x, 250, TMSUCCESS) != XA_OK) ++failures;
          if (InfXaRollback(&x, 250, 0) != XA_OK) ++failures;
        }
      }
    });
  }
  for (int t = 0; t < kThreads; ++t) threads[t].join();
  for (auto& t : shared) t.join();
  done.store(true);
  threads.back().join();
  EXPECT_EQ(InfXaClose(nullptr, 250, 0), XA_OK);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(InfXaConnectionCount(), before);
  EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0) << sim.log();
  EXPECT_EQ(sim.count("xa_prepare"), kThreads * 3);
}

}  // namespace
