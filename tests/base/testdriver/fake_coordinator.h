// The transaction coordinator of the framework's tests: it records every call the connections
// make, answers as the test scripts, hands out branch ids of its own form, and lets the test
// drive a transaction the way a coordinator does (prepare every branch and wait for the answers,
// then commit or abort every branch). Answers to the requests arrive on the resources' threads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/txcoordinator.h"

class FakeCoordinator;

// An application's distributed transaction; its address is the handle given to
// SQL_ATTR_ENLIST_IN_DTC.
struct FakeTransaction {
  explicit FakeTransaction(int id) : id(id) {}
  int id;
};

// Where one enlisted branch's answers arrive.
class FakeEnlistment : public NxTransactionEnlistment {
 public:
  void prepareRequestDone(NxTxResult result) override { add("prepare", result); }
  void commitRequestDone(NxTxResult result) override { add("commit", result); }
  void abortRequestDone(NxTxResult result) override { add("abort", result); }
  void release() override {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++released;
  }

  // Waits (at most 10 s) for the next answer, which must be to `request`.
  NxTxResult wait(const std::string& request) {
    std::unique_lock<std::mutex> guard(m_mutex);
    if (!m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return !m_answers.empty(); })) {
      ADD_FAILURE() << "no answer to the " << request << " request";
      return -1;
    }
    auto answer = m_answers.front();
    m_answers.pop_front();
    EXPECT_EQ(answer.first, request);
    return answer.second;
  }
  // Answers that arrived and were not waited for.
  std::size_t pending() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_answers.size();
  }
  int releases() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return released;
  }

 private:
  void add(const char* request, NxTxResult result) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_answers.emplace_back(request, result);
    m_changed.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::pair<std::string, NxTxResult>> m_answers;
  int released = 0;
};

// One branch of a transaction: the resource that takes the requests and where it answers.
struct FakeBranch {
  FakeTransaction* transaction;
  std::uint32_t cookie;
  NxTransactionResource* resource;  // null in mapper mode
  FakeEnlistment* enlistment;       // null in mapper mode
};

class FakeDtcToXa : public NxDtcToXa {
 public:
  FakeDtcToXa(FakeCoordinator* owner, NxDtcToXaKind kind) : kind(kind), m_owner(owner) {}
  NxTxResult createResourceManager(const char* openString, const char* xaLibrary,
                                   std::uint32_t* cookie) override;
  NxTxResult transactionToXid(void* transaction, std::uint32_t cookie, NxTxXid* xid) override;
  NxTxResult enlist(std::uint32_t cookie, void* transaction, NxTransactionResource* resource,
                    NxTransactionEnlistment** enlistment) override;
  NxTxResult releaseResourceManager(std::uint32_t cookie) override;
  void release() override;

  const NxDtcToXaKind kind;
  bool released = false;

 private:
  FakeCoordinator* m_owner;
};

class FakeCoordinator : public NxTransactionCoordinator {
 public:
  NxDtcToXa* getDtcToXa(NxDtcToXaKind kind) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_log.push_back(kind == NxXaSinglePipe ? "getDtcToXa single pipe" : "getDtcToXa mapper");
    if ((kind == NxXaSinglePipe && !offerSinglePipe) || (kind == NxXaMapper && !offerMapper)) {
      return nullptr;
    }
    m_interfaces.push_back(std::make_unique<FakeDtcToXa>(this, kind));
    return m_interfaces.back().get();
  }

  // What the coordinator offers, and the results of its operations by name
  // ("createResourceManager", "transactionToXid", "enlist", "releaseResourceManager"); all
  // succeed until told.
  bool offerSinglePipe = true;
  bool offerMapper = true;
  void answer(const std::string& operation, NxTxResult result) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_results[operation] = result;
  }
  // The branch qualifier length transactionToXid gives (-1: the real one).
  int bqualLengthOverride = -1;

  // The calls the connections made, in order ("enlist 3", "releaseResourceManager 3" ...).
  std::vector<std::string> log() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_log;
  }
  void clearLog() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_log.clear();
  }
  // The open strings the resource managers were created with.
  std::vector<std::string> openStrings() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_openStrings;
  }
  // Interfaces handed out and not yet released.
  int interfacesInUse() {
    std::lock_guard<std::mutex> guard(m_mutex);
    int n = 0;
    for (auto& i : m_interfaces) n += i->released ? 0 : 1;
    return n;
  }
  // Resource managers created and not yet released.
  int resourceManagersInUse() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<int>(m_live.size());
  }
  // The branches enlisted in `transaction`, in order.
  std::vector<FakeBranch> branches(FakeTransaction* transaction) {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<FakeBranch> found;
    for (const FakeBranch& b : m_branches) {
      if (b.transaction == transaction) found.push_back(b);
    }
    return found;
  }

  // Phase one on every branch of the transaction: the answers, in branch order.
  std::vector<NxTxResult> prepare(FakeTransaction* transaction, bool singlePhase = false) {
    return drive(transaction, "prepare",
                 [&](NxTransactionResource* r) { return r->prepareRequest(singlePhase); });
  }
  std::vector<NxTxResult> commit(FakeTransaction* transaction) {
    return drive(transaction, "commit",
                 [](NxTransactionResource* r) { return r->commitRequest(); });
  }
  std::vector<NxTxResult> abort(FakeTransaction* transaction) {
    return drive(transaction, "abort", [](NxTransactionResource* r) { return r->abortRequest(); });
  }

 private:
  friend class FakeDtcToXa;

  template <typename Send>
  std::vector<NxTxResult> drive(FakeTransaction* transaction, const char* request, Send send) {
    std::vector<NxTxResult> answers;
    for (const FakeBranch& b : branches(transaction)) {
      EXPECT_NE(b.resource, nullptr);
      if (b.resource == nullptr) continue;
      EXPECT_EQ(send(b.resource), NX_TX_OK) << request;
      answers.push_back(b.enlistment->wait(request));
    }
    return answers;
  }

  NxTxResult result(const std::string& operation, const std::string& entry) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_log.push_back(entry);
    auto found = m_results.find(operation);
    return found != m_results.end() ? found->second : NX_TX_OK;
  }

  std::mutex m_mutex;
  std::vector<std::string> m_log;
  std::map<std::string, NxTxResult> m_results;
  std::vector<std::unique_ptr<FakeDtcToXa>> m_interfaces;
  std::vector<std::unique_ptr<FakeEnlistment>> m_enlistments;
  std::vector<FakeBranch> m_branches;
  std::vector<std::string> m_openStrings;
  std::vector<std::uint32_t> m_live;
  std::uint32_t m_nextCookie = 100;
};

inline NxTxResult FakeDtcToXa::createResourceManager(const char* openString, const char* xaLibrary,
                                                     std::uint32_t* cookie) {
  NxTxResult r =
      m_owner->result("createResourceManager", std::string("createResourceManager ") + xaLibrary);
  if (r < 0) return r;
  std::lock_guard<std::mutex> guard(m_owner->m_mutex);
  *cookie = ++m_owner->m_nextCookie;
  m_owner->m_openStrings.push_back(openString);
  m_owner->m_live.push_back(*cookie);
  return r;
}

inline NxTxResult FakeDtcToXa::transactionToXid(void* transaction, std::uint32_t cookie,
                                                NxTxXid* xid) {
  auto* t = static_cast<FakeTransaction*>(transaction);
  NxTxResult r = m_owner->result("transactionToXid", "transactionToXid " + std::to_string(cookie));
  if (r < 0) return r;
  const std::string gtrid = "tx" + std::to_string(t->id);
  const std::string bqual = "rm" + std::to_string(cookie);
  std::memset(xid, 0, sizeof *xid);
  xid->formatId = 4711;
  xid->globalTransactionIdLength = static_cast<std::int32_t>(gtrid.size());
  xid->branchQualifierLength = m_owner->bqualLengthOverride >= 0
                                   ? m_owner->bqualLengthOverride
                                   : static_cast<std::int32_t>(bqual.size());
  std::memcpy(xid->data, gtrid.data(), gtrid.size());
  std::memcpy(xid->data + gtrid.size(), bqual.data(), bqual.size());
  return r;
}

inline NxTxResult FakeDtcToXa::enlist(std::uint32_t cookie, void* transaction,
                                      NxTransactionResource* resource,
                                      NxTransactionEnlistment** enlistment) {
  EXPECT_EQ(resource != nullptr, kind == NxXaSinglePipe);
  EXPECT_EQ(enlistment != nullptr, kind == NxXaSinglePipe);
  NxTxResult r = m_owner->result("enlist", "enlist " + std::to_string(cookie));
  if (r < 0) return r;
  std::lock_guard<std::mutex> guard(m_owner->m_mutex);
  FakeEnlistment* answers = nullptr;
  if (resource != nullptr) {
    m_owner->m_enlistments.push_back(std::make_unique<FakeEnlistment>());
    answers = m_owner->m_enlistments.back().get();
    *enlistment = answers;
  }
  m_owner->m_branches.push_back(
      {static_cast<FakeTransaction*>(transaction), cookie, resource, answers});
  return r;
}

inline NxTxResult FakeDtcToXa::releaseResourceManager(std::uint32_t cookie) {
  NxTxResult r =
      m_owner->result("releaseResourceManager", "releaseResourceManager " + std::to_string(cookie));
  std::lock_guard<std::mutex> guard(m_owner->m_mutex);
  auto& live = m_owner->m_live;
  for (auto i = live.begin(); i != live.end(); ++i) {
    if (*i == cookie) {
      live.erase(i);
      break;
    }
  }
  // The coordinator sends nothing for the resource manager's branches any more.
  auto& branches = m_owner->m_branches;
  for (auto i = branches.begin(); i != branches.end();) {
    i = i->cookie == cookie ? branches.erase(i) : i + 1;
  }
  return r;
}

inline void FakeDtcToXa::release() {
  std::lock_guard<std::mutex> guard(m_owner->m_mutex);
  m_owner->m_log.push_back("release interface");
  released = true;
}

// Installs a coordinator for the life of the object, putting back the one before.
class InstalledCoordinator {
 public:
  explicit InstalledCoordinator(NxTransactionCoordinator* coordinator)
      : m_previous(txSetCoordinator(coordinator)) {}
  ~InstalledCoordinator() { txSetCoordinator(m_previous); }
  InstalledCoordinator(const InstalledCoordinator&) = delete;
  InstalledCoordinator& operator=(const InstalledCoordinator&) = delete;

 private:
  NxTransactionCoordinator* m_previous;
};
