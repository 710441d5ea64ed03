// The lists that several threads reach through one environment or one connection: the
// environment's connections (made and freed on many threads, walked by an environment-wide
// transaction end meanwhile) and a connection's statement and descriptor lists.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "connection/baseconn.h"
#include "testdriver/test_driver.h"
#include "time_limit.h"

namespace {

// Frees a connection the way the driver's SQLFreeHandle does: out of the list, then destroyed.
void freeConnection(BaseConnection* connection) {
  connection->m_env->delConnection(connection);
  delete connection;
}

// What a walk saw: how many members, and whether any was not a connection of the walked
// environment (a freed or half-destroyed object).
struct WalkCounts {
  BaseEnv* env;
  int members = 0;
  bool stranger = false;
};

NxStatus countMember(BaseConnection* connection, void* context) {
  auto* counts = static_cast<WalkCounts*>(context);
  ++counts->members;
  if (connection->m_env != counts->env) counts->stranger = true;
  return NxSuccess;
}

TEST(HandleListThreads, ConnectionsOfOneEnvironmentAreMadeAndFreedOnManyThreads) {
  withTimeLimit([] {
    BaseEnv env(OdbcDriverOracle);
    constexpr int kThreads = 16;
    constexpr int kRounds = 300;
    constexpr int kKept = 3;  // connections each thread holds at a time
    std::atomic<bool> running{true};
    std::atomic<int> walks{0};
    std::atomic<bool> stranger{false};
    // The walks run while the others come and go; every member they reach must be live. The
    // first walk runs however late the walker gets the processor.
    std::thread walker([&] {
      do {
        WalkCounts counts{&env};
        EXPECT_EQ(env.forEachConnection(countMember, &counts), NxSuccess);
        if (counts.stranger) stranger = true;
        ++walks;
      } while (running.load());
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        std::vector<BaseConnection*> kept;
        for (int i = 0; i < kRounds; ++i) {
          kept.push_back(new TestConnection(&env));
          if (kept.size() > kKept) {
            freeConnection(kept.front());
            kept.erase(kept.begin());
          }
        }
        for (BaseConnection* connection : kept) freeConnection(connection);
      });
    }
    for (std::thread& t : threads) t.join();
    running = false;
    walker.join();
    EXPECT_FALSE(stranger.load());
    EXPECT_GT(walks.load(), 0);
    EXPECT_EQ(env.connectionCount(), 0u);
    EXPECT_EQ(env.m_connections.count(), 0u);
  });
}

TEST(HandleListThreads, AWalkLetsConnectsThroughAndHoldsFreesBack) {
  withTimeLimit([] {
    BaseEnv env(OdbcDriverOracle);
    auto* first = new TestConnection(&env);
    auto* second = new TestConnection(&env);
    struct Walk {
      std::latch inside{1};
      std::latch release{1};
      std::vector<BaseConnection*> seen;
    } walk;
    std::thread walker([&] {
      auto visit = [](BaseConnection* connection, void* context) {
        auto* w = static_cast<Walk*>(context);
        w->seen.push_back(connection);
        if (w->seen.size() == 1) {
          // The walk stands still at its first member, as a commit waits for its server.
          w->inside.count_down();
          w->release.wait();
        }
        return NxSuccess;
      };
      EXPECT_EQ(env.forEachConnection(visit, &walk), NxSuccess);
    });
    walk.inside.wait();

    // A connect during the walk goes through at once (it would hit the time limit otherwise).
    BaseConnection* third = nullptr;
    std::thread connect([&] { third = new TestConnection(&env); });
    connect.join();

    // A free during the walk waits until the walk has ended.
    std::atomic<bool> freed{false};
    std::thread release([&] {
      freeConnection(second);
      freed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(freed.load()) << "a connection was freed while a walk could reach it";
    walk.release.count_down();
    walker.join();
    release.join();
    EXPECT_TRUE(freed.load());

    // The walk reached every member in order, the one added meanwhile included.
    EXPECT_EQ(walk.seen, (std::vector<BaseConnection*>{first, second, third}));
    freeConnection(first);
    freeConnection(third);
    EXPECT_EQ(env.connectionCount(), 0u);
  });
}

// A node that takes itself out of its connection's list when it is destroyed, as statements
// and descriptors do.
class Member : public NxNode {
 public:
  Member(BaseConnection* connection, bool statement)
      : m_connection(connection), m_statement(statement) {
    if (m_statement) {
      m_connection->linkStatement(this);
    } else {
      m_connection->linkDescriptor(this);
    }
  }
  ~Member() override {
    if (m_statement) {
      m_connection->unlinkStatement(this);
    } else {
      m_connection->unlinkDescriptor(this);
    }
    ++destroyed;
  }
  static std::atomic<int> destroyed;

 private:
  BaseConnection* m_connection;
  bool m_statement;
};
std::atomic<int> Member::destroyed{0};

TEST(HandleListThreads, StatementsAndDescriptorsOfOneConnectionComeAndGoOnManyThreads) {
  withTimeLimit([] {
    TestDriver driver(ThreadSafe);
    TestConnection& conn = driver.connection;
    Member::destroyed = 0;
    constexpr int kThreads = 8;
    constexpr int kRounds = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kRounds; ++i) delete new Member(&conn, (t + i) % 2 == 0);
        // Each thread leaves two members behind for the reset below.
        new Member(&conn, true);
        new Member(&conn, false);
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(conn.m_statements.count(), static_cast<std::uint32_t>(kThreads));
    EXPECT_EQ(conn.m_descriptors.count(), static_cast<std::uint32_t>(kThreads));

    // The reset destroys what is left; each destructor's own unlink finds nothing to do.
    conn.deleteHandles();
    EXPECT_EQ(conn.m_statements.count(), 0u);
    EXPECT_EQ(conn.m_descriptors.count(), 0u);
    EXPECT_EQ(Member::destroyed.load(), kThreads * kRounds + 2 * kThreads);
  });
}

}  // namespace
