// The XA switch of the framework's tests: a small library (libdrvtestxa.so) that exports
// GetXaSwitch like the Informix driver does and whose entries record every call and answer what
// the test scripts. The tests link the library, so the framework's load by path finds the same
// copy and the test reads what its entries saw. All of it may be used from several threads.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#define TEST_XA_API __attribute__((visibility("default")))

namespace testxa {

// One call of an entry.
struct Call {
  std::string entry;  // "xa_open", "xa_close", "xa_start", "xa_end", "xa_prepare", "xa_commit",
                      // "xa_rollback"
  std::string text;   // xa_open and xa_close: the open string; otherwise the branch as
                      // "<format id>:<gtrid>/<bqual>"
  int rmid = 0;
  long flags = 0;
  std::thread::id thread;
};

// Forgets the calls, the scripted results and the action.
TEST_XA_API void reset();
// Every later call of `entry` answers `result` (all answer 0 until told).
TEST_XA_API void answer(const std::string& entry, int result);
// Runs inside every call, before it answers (the call as recorded is passed).
TEST_XA_API void onCall(std::function<void(const Call&)> action);
// The calls so far, in order.
TEST_XA_API std::vector<Call> calls();
// The entries of the calls so far, in order.
TEST_XA_API std::vector<std::string> entries();
// How often GetXaSwitch ran in this process.
TEST_XA_API int switchRequests();

}  // namespace testxa
