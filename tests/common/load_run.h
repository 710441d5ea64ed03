// A load run through the unixODBC Driver Manager for either driver: sixteen threads with a
// connection each and four threads sharing one connection run inserts, counts and cancelled
// slow queries against one server for a given time.
//
// What must hold: no call hangs (a watchdog names every thread stuck in a call and ends the
// process instead of letting ctest wait), every call succeeds except the cancelled ones, each
// cancel of a running query ends it with HY008 (with the server's number for an interrupted
// request) and its connection goes on working, and at the end the table holds exactly the rows
// whose inserts reported success, thread by thread.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "odbc_client.h"

namespace loadtest {

using odbctest::firstRecord;
using odbctest::text;

constexpr int kOwnThreads = 16;
constexpr int kSharedThreads = 4;
// A cancel is sent this long after the slow query's call began (by then its request has
// reached the server), and again after each kCancelAgain while the call still runs.
constexpr auto kCancelAfter = std::chrono::milliseconds(200);
constexpr auto kCancelAgain = std::chrono::milliseconds(1500);
// Each thread runs a cancelled query about this often.
constexpr auto kCancelEvery = std::chrono::milliseconds(1000);
// A call that has not returned after this long is stuck.
constexpr auto kStuckLimit = std::chrono::seconds(90);

using Clock = std::chrono::steady_clock;

// The run's length: 30 seconds, or fewer whole seconds that the environment variable
// `variable` gives for a local run.
inline std::chrono::seconds runLength(const char* variable) {
  constexpr long kSeconds = 30;
  const char* value = std::getenv(variable);
  if (value != nullptr) {
    char* end = nullptr;
    const long seconds = std::strtol(value, &end, 10);
    if (end != value && *end == '\0' && seconds > 0 && seconds < kSeconds) {
      return std::chrono::seconds(seconds);
    }
  }
  return std::chrono::seconds(kSeconds);
}

// The statements of a run, in the server's dialect, over a table of (T, N) integer pairs with
// (T, N) its key.
struct Statements {
  const char* insert;  // inserts (T, N) from two parameters
  const char* count;   // the count of the rows of T, its one parameter
  const char* slow;    // a query the server takes long to run; only a cancel ends it sooner
                       // (null: no cancelled queries)
  const char* rows;    // every T and N, ordered by T and N
  // The native error of a query the server interrupted (0 is the one of a query cancelled
  // before it reached the server).
  SQLINTEGER interrupted;
};

// The call a thread is in and since when, for the watchdog; no call between calls.
class Activity {
 public:
  void enter(const char* call) {
    m_since.store(Clock::now().time_since_epoch().count());
    m_call.store(call);
  }
  void leave() { m_call.store(nullptr); }
  // The call in progress, or null, and how long it has run.
  const char* call(Clock::duration* running) const {
    const char* call = m_call.load();
    *running = Clock::now() - Clock::time_point(Clock::duration(m_since.load()));
    return call;
  }

  std::atomic<bool> finished{false};

 private:
  std::atomic<const char*> m_call{nullptr};
  std::atomic<Clock::rep> m_since{0};
};

// The hand-over of a slow query between its thread and the thread that cancels it. The query's
// thread does not touch the statement again until the canceller has let it go, so SQLCancel
// only ever meets the statement inside the cancelled call or idle.
class CancelHandOver {
 public:
  // The query's thread: the slow call begins on `stmt`.
  void begin(SQLHSTMT stmt) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stmt = stmt;
    m_phase = Phase::Running;
    m_changed.notify_all();
  }
  // The query's thread: the call returned; waits until the canceller lets the statement go.
  void end() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_phase = Phase::Returned;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_phase == Phase::Idle; });
  }
  // The query's thread: no more queries; the canceller ends.
  void stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
    m_changed.notify_all();
  }

  // The canceller's loop: cancels each slow call until it returns, then lets it go. The number
  // of SQLCancel calls that did not succeed.
  int cancelCalls(Activity* activity) {
    int failed = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_changed.wait(lock, [&] { return m_stopping || m_phase == Phase::Running; });
      if (m_phase != Phase::Running) return failed;
      auto wait = kCancelAfter;
      while (!m_changed.wait_for(lock, wait, [&] { return m_phase == Phase::Returned; })) {
        const SQLHSTMT stmt = m_stmt;
        lock.unlock();
        activity->enter("SQLCancel");
        if (SQLCancel(stmt) != SQL_SUCCESS) ++failed;
        activity->leave();
        lock.lock();
        wait = kCancelAgain;
      }
      m_phase = Phase::Idle;
      m_changed.notify_all();
    }
  }

 private:
  enum class Phase { Idle, Running, Returned };
  std::mutex m_mutex;
  std::condition_variable m_changed;
  Phase m_phase = Phase::Idle;
  SQLHSTMT m_stmt = SQL_NULL_HSTMT;
  bool m_stopping = false;
};

// One thread of the run: its inserts (the N values that reported success, for rows of its own
// T), counts and cancelled queries on its connection, and whatever went wrong.
class Worker {
 public:
  Worker(std::string name, SQLINTEGER t, const Statements& sql)
      : name(std::move(name)), t(t), sql(sql) {}

  // The run: until `end`, on `dbc` (connected by the caller).
  void run(SQLHDBC dbc, Clock::time_point end) {
    SQLHSTMT insert = SQL_NULL_HSTMT;
    SQLHSTMT count = SQL_NULL_HSTMT;
    SQLHSTMT slow = SQL_NULL_HSTMT;
    SQLINTEGER n = 0;
    SQLINTEGER counted = -1;
    SQLLEN countedLength = 0;
    const auto bindInteger = [&](SQLHSTMT stmt, SQLUSMALLINT number, SQLINTEGER* value) {
      return step(SQL_HANDLE_STMT, stmt, "SQLBindParameter", [&] {
        return SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                value, 0, nullptr);
      });
    };
    const bool ready = allocate(dbc, &insert) && allocate(dbc, &count) && allocate(dbc, &slow) &&
                       step(SQL_HANDLE_STMT, insert, "SQLPrepare insert",
                            [&] { return SQLPrepare(insert, text(sql.insert), SQL_NTS); }) &&
                       bindInteger(insert, 1, &t) && bindInteger(insert, 2, &n) &&
                       step(SQL_HANDLE_STMT, count, "SQLPrepare count",
                            [&] { return SQLPrepare(count, text(sql.count), SQL_NTS); }) &&
                       bindInteger(count, 1, &t) && step(SQL_HANDLE_STMT, count, "SQLBindCol", [&] {
                         return SQLBindCol(count, 1, SQL_C_SLONG, &counted, 0, &countedLength);
                       });
    auto nextCancel = Clock::now();
    for (SQLINTEGER k = 1; ready && Clock::now() < end; ++k) {
      n = k;
      if (!step(SQL_HANDLE_STMT, insert, "SQLExecute insert", [&] { return SQLExecute(insert); })) {
        continue;
      }
      inserted.push_back(k);
      if (k % 4 == 0) checkCount(count, &counted);
      if (sql.slow != nullptr && Clock::now() >= nextCancel) {
        cancelledQuery(slow);
        nextCancel = Clock::now() + kCancelEvery;
      }
    }
    handOver.stop();
    for (SQLHSTMT stmt : {insert, count, slow}) {
      if (stmt != SQL_NULL_HSTMT) {
        step(SQL_HANDLE_STMT, stmt, "SQLFreeHandle",
             [&] { return SQLFreeHandle(SQL_HANDLE_STMT, stmt); });
      }
    }
  }

  bool allocate(SQLHDBC dbc, SQLHSTMT* stmt) {
    return step(SQL_HANDLE_DBC, dbc, "SQLAllocHandle",
                [&] { return SQLAllocHandle(SQL_HANDLE_STMT, dbc, stmt); });
  }

  // The thread's count of its rows agrees with what it inserted: each insert was committed.
  void checkCount(SQLHSTMT count, SQLINTEGER* counted) {
    *counted = -1;
    if (!step(SQL_HANDLE_STMT, count, "SQLExecute count", [&] { return SQLExecute(count); }) ||
        !step(SQL_HANDLE_STMT, count, "SQLFetch count", [&] { return SQLFetch(count); })) {
      return;
    }
    if (*counted != static_cast<SQLINTEGER>(inserted.size())) {
      fail("count: " + std::to_string(*counted) + " rows, " + std::to_string(inserted.size()) +
           " inserted");
    }
    step(SQL_HANDLE_STMT, count, "SQLFreeStmt", [&] { return SQLFreeStmt(count, SQL_CLOSE); });
  }

  // The slow query, cancelled by the canceller thread while it runs: HY008, with the server's
  // number when the server interrupted it, or with none when the cancel came while the call
  // still waited for its connection (another thread's call held it) and never reached the
  // server.
  void cancelledQuery(SQLHSTMT slow) {
    handOver.begin(slow);
    activity.enter("SQLExecDirect of the slow query");
    const SQLRETURN rc = SQLExecDirect(slow, text(sql.slow), SQL_NTS);
    activity.leave();
    handOver.end();
    std::string state;
    SQLINTEGER native = 0;
    const std::string first = firstRecord(SQL_HANDLE_STMT, slow, &state, &native);
    if (rc != SQL_ERROR || state != "HY008" || (native != sql.interrupted && native != 0)) {
      fail("cancelled query: return " + std::to_string(rc) + ", " + first);
    } else {
      ++cancelled;
      if (native == sql.interrupted) ++interrupted;
    }
    step(SQL_HANDLE_STMT, slow, "SQLFreeStmt", [&] { return SQLFreeStmt(slow, SQL_CLOSE); });
  }

  // Runs `call` (named `name` for the watchdog); true for SQL_SUCCESS, any other result is
  // recorded with the first record of `handle`.
  template <typename Call>
  bool step(SQLSMALLINT type, SQLHANDLE handle, const char* name, Call&& call) {
    activity.enter(name);
    const SQLRETURN rc = call();
    activity.leave();
    if (rc == SQL_SUCCESS) return true;
    fail(std::string(name) + ": return " + std::to_string(rc) + ", " + firstRecord(type, handle));
    return false;
  }

  void fail(const std::string& what) {
    if (failures.size() < 5) failures.push_back(what);
    ++failureCount;
  }

  const std::string name;
  SQLINTEGER t;
  const Statements& sql;
  std::vector<SQLINTEGER> inserted;
  int cancelled = 0;
  int interrupted = 0;  // of them, on the server
  int failureCount = 0;
  std::vector<std::string> failures;
  Activity activity;
  Activity cancellerActivity;
  CancelHandOver handOver;
  int failedCancels = 0;
};

// Waits for every worker and canceller to finish. Ends the process with a failure, naming
// every thread that is in a call and for how long, when a call has run past kStuckLimit or the
// whole run past `limit`: a thread that cannot return cannot be joined.
inline void watch(const std::vector<std::unique_ptr<Worker>>& workers, Clock::time_point limit) {
  for (;;) {
    bool allFinished = true;
    bool stuck = Clock::now() > limit;
    for (const auto& w : workers) {
      for (const Activity* a : {&w->activity, &w->cancellerActivity}) {
        Clock::duration running{};
        if (!a->finished) allFinished = false;
        if (a->call(&running) != nullptr && running > kStuckLimit) stuck = true;
      }
    }
    if (allFinished) return;
    if (stuck) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::string report = "the load run is stuck:\n";
  for (const auto& w : workers) {
    const std::pair<const char*, const Activity*> threads[] = {
        {"", &w->activity}, {" canceller", &w->cancellerActivity}};
    for (const auto& [role, a] : threads) {
      Clock::duration running{};
      const char* call = a->call(&running);
      if (a->finished) continue;
      report += "  " + w->name + role + ": ";
      if (call == nullptr) {
        report += "between calls\n";
      } else {
        report +=
            std::string("in ") + call + " for " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(running).count()) +
            " s\n";
      }
    }
  }
  ADD_FAILURE() << report;
  std::fprintf(stderr, "%s", report.c_str());
  std::fflush(nullptr);
  std::_Exit(3);
}

// Connects `dbc` (allocated on `env`); false, with the reason in *why, when that fails.
inline bool connect(SQLHENV env, SQLHDBC* dbc, const std::string& in, std::string* why) {
  if (SQLAllocHandle(SQL_HANDLE_DBC, env, dbc) != SQL_SUCCESS) {
    *why = "SQLAllocHandle";
    return false;
  }
  const SQLRETURN rc = SQLDriverConnect(*dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT);
  if (SQL_SUCCEEDED(rc)) return true;
  *why = "SQLDriverConnect: " + firstRecord(SQL_HANDLE_DBC, *dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, *dbc);
  *dbc = SQL_NULL_HDBC;
  return false;
}

// Disconnects and frees `dbc`; false, with the reason in *why, when a step does not succeed.
inline bool disconnect(SQLHDBC dbc, std::string* why) {
  if (SQLDisconnect(dbc) != SQL_SUCCESS) {
    *why = "SQLDisconnect: " + firstRecord(SQL_HANDLE_DBC, dbc);
    return false;
  }
  if (SQLFreeHandle(SQL_HANDLE_DBC, dbc) != SQL_SUCCESS) {
    *why = "SQLFreeHandle";
    return false;
  }
  return true;
}

// The rows that `sql` selects, N by T, read on a connection of their own.
inline std::map<SQLINTEGER, std::vector<SQLINTEGER>> tableRows(SQLHENV env, const std::string& in,
                                                               const char* sql) {
  std::map<SQLINTEGER, std::vector<SQLINTEGER>> rows;
  SQLHDBC dbc = SQL_NULL_HDBC;
  std::string why;
  if (!connect(env, &dbc, in, &why)) {
    ADD_FAILURE() << why;
    return rows;
  }
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt, text(sql), SQL_NTS), SQL_SUCCESS)
      << firstRecord(SQL_HANDLE_STMT, stmt);
  SQLINTEGER t = 0;
  SQLINTEGER n = 0;
  SQLLEN tLength = 0;
  SQLLEN nLength = 0;
  EXPECT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &t, 0, &tLength), SQL_SUCCESS);
  EXPECT_EQ(SQLBindCol(stmt, 2, SQL_C_SLONG, &n, 0, &nLength), SQL_SUCCESS);
  SQLRETURN rc = SQL_SUCCESS;
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) rows[t].push_back(n);
  EXPECT_EQ(rc, SQL_NO_DATA) << firstRecord(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  EXPECT_TRUE(disconnect(dbc, &why)) << why;
  return rows;
}

// How the rows of one thread differ from its successful inserts; empty when they agree.
inline std::string difference(const std::vector<SQLINTEGER>& inserted,
                              const std::vector<SQLINTEGER>& stored) {
  std::vector<SQLINTEGER> missing;
  std::vector<SQLINTEGER> extra;
  std::set_difference(inserted.begin(), inserted.end(), stored.begin(), stored.end(),
                      std::back_inserter(missing));
  std::set_difference(stored.begin(), stored.end(), inserted.begin(), inserted.end(),
                      std::back_inserter(extra));
  if (missing.empty() && extra.empty()) return "";
  std::string text = std::to_string(missing.size()) + " missing, " + std::to_string(extra.size()) +
                     " not inserted";
  if (!missing.empty()) text += ", first missing N " + std::to_string(missing.front());
  if (!extra.empty()) text += ", first extra N " + std::to_string(extra.front());
  return text;
}

// What a run did, over all threads.
struct Totals {
  std::size_t inserts = 0;
  int cancels = 0;
  int interruptions = 0;  // of them, on the server
};

// The run: `create` (unless null) makes the table on a connection of its own (connected by the
// connection string `in`), then the threads run for `length`; every failure is reported.
inline Totals run(const std::string& in, const char* create, const Statements& sql,
                  std::chrono::seconds length) {
  Totals totals;
  odbctest::Environment e;
  if (create != nullptr) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    std::string why;
    if (!connect(e.env, &dbc, in, &why)) {
      ADD_FAILURE() << why;
      return totals;
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    const SQLRETURN created = SQLExecDirect(stmt, text(create), SQL_NTS);
    EXPECT_EQ(created, SQL_SUCCESS) << firstRecord(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    EXPECT_TRUE(disconnect(dbc, &why)) << why;
    if (created != SQL_SUCCESS) return totals;
  }

  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < kOwnThreads; ++i) {
    workers.push_back(std::make_unique<Worker>("own connection " + std::to_string(i), i, sql));
  }
  for (int i = 0; i < kSharedThreads; ++i) {
    workers.push_back(
        std::make_unique<Worker>("shared connection " + std::to_string(i), kOwnThreads + i, sql));
  }

  // Seventeen sessions connect at the same time (the shared one on this thread); the run
  // begins when all are connected.
  std::latch connected(kOwnThreads + kSharedThreads + 1);
  SQLHDBC shared = SQL_NULL_HDBC;
  std::string sharedWhy;
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int i = 0; i < kOwnThreads + kSharedThreads; ++i) {
    Worker* w = workers[i].get();
    threads.emplace_back([&, w, i] {
      SQLHDBC own = SQL_NULL_HDBC;
      std::string why;
      w->activity.enter("SQLDriverConnect");
      const bool ok = i >= kOwnThreads || connect(e.env, &own, in, &why);
      w->activity.leave();
      if (!ok) w->fail("connect: " + why);
      connected.arrive_and_wait();
      SQLHDBC dbc = i < kOwnThreads ? own : shared;
      if (ok && dbc != SQL_NULL_HDBC) w->run(dbc, Clock::now() + length);
      w->handOver.stop();
      w->activity.enter("SQLDisconnect");
      if (own != SQL_NULL_HDBC && !disconnect(own, &why)) w->fail(why);
      w->activity.leave();
      w->activity.finished = true;
    });
    threads.emplace_back([w] {
      w->failedCancels = w->handOver.cancelCalls(&w->cancellerActivity);
      w->cancellerActivity.finished = true;
    });
  }
  if (!connect(e.env, &shared, in, &sharedWhy)) {
    ADD_FAILURE() << "shared connection: " << sharedWhy;
  }
  connected.arrive_and_wait();
  watch(workers, start + length + kStuckLimit + std::chrono::seconds(60));
  for (std::thread& t : threads) t.join();
  std::string why;
  if (shared != SQL_NULL_HDBC) {
    EXPECT_TRUE(disconnect(shared, &why)) << why;
  }

  auto rows = tableRows(e.env, in, sql.rows);
  for (const auto& w : workers) {
    totals.inserts += w->inserted.size();
    totals.cancels += w->cancelled;
    totals.interruptions += w->interrupted;
    SCOPED_TRACE(w->name);
    EXPECT_EQ(w->failureCount, 0) << ::testing::PrintToString(w->failures);
    EXPECT_EQ(w->failedCancels, 0);
    // Every thread did some of each.
    EXPECT_GT(w->inserted.size(), 0u);
    if (sql.slow != nullptr) EXPECT_GT(w->cancelled, 0);
    EXPECT_EQ(difference(w->inserted, rows[w->t]), "");
    rows.erase(w->t);
  }
  EXPECT_TRUE(rows.empty()) << "rows of " << rows.size() << " unknown threads";
  std::printf("%lld s: %zu inserts, %d cancels (%d interrupted on the server)\n",
              static_cast<long long>(length.count()), totals.inserts, totals.cancels,
              totals.interruptions);
  return totals;
}

}  // namespace loadtest
