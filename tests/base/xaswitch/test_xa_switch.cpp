// The tests' XA switch library (see testdriver/test_xa_switch.h).
#include "testdriver/test_xa_switch.h"

#include <map>
#include <mutex>

#include "dtc/basexa.h"

namespace {

// Stands in for a resource manager's XA switch: each entry point except xaComplete turns its
// arguments into a text and passes them to record, which logs the call, picks the result and runs
// the test's action. Tests script results and the action beforehand through the testxa functions
// and read the log afterwards. One mutex guards all of this state, since calls may come from
// several threads.
std::mutex lock;
std::vector<testxa::Call> recorded;
std::map<std::string, int> answers;
std::function<void(const testxa::Call&)> action;
// Not cleared by reset, so a test has to compare the count before and after.
int requests = 0;

int record(const char* entry, std::string text, int rmid, long flags) {
  testxa::Call call{entry, std::move(text), rmid, flags, std::this_thread::get_id()};
  std::function<void(const testxa::Call&)> run;
  int result = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    recorded.push_back(call);
    auto found = answers.find(entry);
    if (found != answers.end()) result = found->second;
    // Copied so that it runs after the mutex is released: an action may block, or call testxa
    // functions, without deadlock. The result is already chosen by then, so an answer set inside
    // the action counts from the next call.
    run = action;
  }
  if (run) run(call);
  return result;
}

std::string branch(const XID* xid) {
  if (xid == nullptr) return "null";
  const long gtrid = xid->gtrid_length, bqual = xid->bqual_length;
  // Checked before data is read, as the lengths come from the caller. Format 7 with data "abcde"
  // and lengths 3 and 2 gives "7:abc/de".
  if (gtrid < 0 || bqual < 0 || gtrid + bqual > XIDDATASIZE) return "invalid";
  return std::to_string(xid->formatID) + ":" + std::string(xid->data, gtrid) + "/" +
         std::string(xid->data + gtrid, bqual);
}

int xaOpen(char* info, int rmid, long flags) {
  return record("xa_open", info != nullptr ? info : "(null)", rmid, flags);
}
int xaClose(char* info, int rmid, long flags) {
  return record("xa_close", info != nullptr ? info : "(null)", rmid, flags);
}
int xaStart(XID* xid, int rmid, long flags) { return record("xa_start", branch(xid), rmid, flags); }
int xaEnd(XID* xid, int rmid, long flags) { return record("xa_end", branch(xid), rmid, flags); }
int xaRollback(XID* xid, int rmid, long flags) {
  return record("xa_rollback", branch(xid), rmid, flags);
}
int xaPrepare(XID* xid, int rmid, long flags) {
  return record("xa_prepare", branch(xid), rmid, flags);
}
int xaCommit(XID* xid, int rmid, long flags) {
  return record("xa_commit", branch(xid), rmid, flags);
}
int xaRecover(XID*, long, int rmid, long flags) { return record("xa_recover", "", rmid, flags); }
int xaComplete(int*, int*, int, long) { return 0; }

// The forget slot also holds xaRollback, so a forget is logged and answered as "xa_rollback".
xa_switch_t testSwitch = {"",         0,         0,        xaOpen,    xaClose,    xaStart,   xaEnd,
                          xaRollback, xaPrepare, xaCommit, xaRecover, xaRollback, xaComplete};

}  // namespace

extern "C" TEST_XA_API int GetXaSwitch(std::uint32_t, xa_switch_t** xaSwitch) {
  {
    std::lock_guard<std::mutex> guard(lock);
    ++requests;
  }
  *xaSwitch = &testSwitch;
  return 0;
}

namespace testxa {

void reset() {
  std::lock_guard<std::mutex> guard(lock);
  recorded.clear();
  answers.clear();
  action = nullptr;
}

// The answer holds for every later call of that entry until replaced or reset; entries without one
// return 0.
void answer(const std::string& entry, int result) {
  std::lock_guard<std::mutex> guard(lock);
  answers[entry] = result;
}

void onCall(std::function<void(const Call&)> run) {
  std::lock_guard<std::mutex> guard(lock);
  action = std::move(run);
}

std::vector<Call> calls() {
  std::lock_guard<std::mutex> guard(lock);
  return recorded;
}

std::vector<std::string> entries() {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<std::string> names;
  for (const Call& call : recorded) names.push_back(call.entry);
  return names;
}

int switchRequests() {
  std::lock_guard<std::mutex> guard(lock);
  return requests;
}

}  // namespace testxa
