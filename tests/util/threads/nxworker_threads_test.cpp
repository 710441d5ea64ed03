/*
 * Exercises a worker thread that runs one task per call and hands the result back to the caller.
 * RecordingWorker overrides the task, so its plain fields are written on the worker's thread and
 * read by the test once callWorkerThread has returned. A thread-local mark sets a flag when that
 * thread ends, which lets the tests check that exit and destruction wait for it. Each test body
 * runs under withTimeLimit, so a lost wake-up becomes a failure rather than a hang.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "threads/nxworker.h"
#include "time_limit.h"

namespace {

// Marks the end of the thread that touched it: thread-local objects die when their thread ends.
struct ThreadEndMark {
  // Null until a task runs on the thread, so threads that never ran one report nothing when they
  // end.
  std::atomic<bool>* ended = nullptr;
  ~ThreadEndMark() {
    if (ended != nullptr) ended->store(true);
  }
};
thread_local ThreadEndMark endMark;

// Records what each call saw and answers code * 1000 + the sum of its arguments.
class RecordingWorker : public NxWorkerThread {
 public:
  std::vector<std::intptr_t> seen;
  std::uint32_t lastCode = 0;
  std::uint32_t calls = 0;
  std::uint32_t taskThread = 0;
  // Tests that pass fewer words lower this first, so the task reads just the words its call
  // supplied.
  std::size_t width = kMaxArguments;  // how many argument words to record
  std::atomic<bool> threadEnded{false};
  std::atomic<bool>* endFlag = &threadEnded;  // set by the worker's thread when it ends

 protected:
  std::int32_t executeTask() override {
    endMark.ended = endFlag;
    taskThread = static_cast<std::uint32_t>(gettid());
    ++calls;
    lastCode = code();
    seen.clear();
    std::intptr_t sum = 0;
    for (std::size_t i = 0; i < width; ++i) {
      seen.push_back(argument(i));
      sum += argument(i);
    }
    // Code 2 with arguments 5 and 1 gives 2006, so a result identifies the call it belongs to.
    return static_cast<std::int32_t>(code() * 1000 + sum);
  }
};

TEST(NxWorkerThread, ThirtyTwoArgumentsArriveInOrderAndThirtyThreeAreRefused) {
  withTimeLimit([] {
    RecordingWorker worker;
    ASSERT_EQ(worker.start(), NxSuccess);
    std::vector<std::intptr_t> args(33);
    for (std::size_t i = 0; i < args.size(); ++i) args[i] = static_cast<std::intptr_t>(i + 1);

    EXPECT_EQ(worker.callWorkerThread(7, 33, args.data()), -1);
    EXPECT_EQ(worker.calls, 0u);  // the worker was not touched

    // 7000 plus the sum of 1 to 32, which is 528, gives 7528.
    EXPECT_EQ(worker.callWorkerThread(7, 32, args.data()), 7 * 1000 + 32 * 33 / 2);
    EXPECT_EQ(worker.lastCode, 7u);
    EXPECT_EQ(worker.seen, std::vector<std::intptr_t>(args.begin(), args.begin() + 32));
    EXPECT_NE(worker.taskThread, static_cast<std::uint32_t>(gettid()));
    EXPECT_EQ(worker.taskThread, worker.threadId());

    // Words are pointer-sized: a pointer passes through unchanged.
    worker.width = 1;
    int object = 0;
    // The result is cut to 32 bits and says nothing about the pointer, so the recorded word is
    // checked instead.
    worker.callWorkerThread(2, {reinterpret_cast<std::intptr_t>(&object)});
    EXPECT_EQ(worker.seen[0], reinterpret_cast<std::intptr_t>(&object));
    worker.exit();
  });
}

TEST(NxWorkerThread, StartAfterStopKeepsTheSameThreadAndCallsRunWhileStopped) {
  withTimeLimit([] {
    RecordingWorker worker;
    worker.width = 0;
    EXPECT_EQ(worker.callWorkerThread(1, {}), -1);  // no thread yet
    ASSERT_EQ(worker.start(), NxSuccess);
    std::uint32_t thread = worker.threadId();
    worker.stop();
    EXPECT_EQ(worker.state(), NxWorkerThread::Stopped);
    EXPECT_EQ(worker.callWorkerThread(3, {}), 3000);
    ASSERT_EQ(worker.start(), NxSuccess);
    EXPECT_EQ(worker.state(), NxWorkerThread::Running);
    EXPECT_EQ(worker.threadId(), thread);
    // Recorded by the call made while stopped, so that task too ran on the original thread.
    EXPECT_EQ(worker.taskThread, thread);
    worker.exit();
  });
}

TEST(NxWorkerThread, ExitReturnsOnlyAfterTheThreadHasEnded) {
  withTimeLimit([] {
    RecordingWorker worker;
    worker.width = 0;
    worker.exit();  // idle: nothing
    EXPECT_EQ(worker.state(), NxWorkerThread::Idle);
    for (int round = 0; round < 3; ++round) {  // a worker can be started again after exit
      // Without this reset the flag from an earlier round would satisfy the check below.
      worker.threadEnded = false;
      ASSERT_EQ(worker.start(), NxSuccess);
      // Needed even though its result is ignored: the task is what ties the thread's end mark to
      // the flag.
      worker.callWorkerThread(1, {});
      worker.exit();
      EXPECT_TRUE(worker.threadEnded.load()) << round;
      EXPECT_EQ(worker.state(), NxWorkerThread::Idle);
      EXPECT_FALSE(worker.isRunning());
    }
  });
}

TEST(NxWorkerThread, DestroyingARunningWorkerEndsAndJoinsItsThread) {
  withTimeLimit([] {
    std::atomic<bool> ended{false};  // outlives the worker
    {
      RecordingWorker worker;
      worker.width = 0;
      // The worker's own flag is a derived member, already destroyed when the base destructor
      // runs, so the ending thread must write to one that outlives the object.
      worker.endFlag = &ended;
      ASSERT_EQ(worker.start(), NxSuccess);
      worker.callWorkerThread(1, {});
    }  // no exit(): the destructor ends the thread
    EXPECT_TRUE(ended.load());
  });
}

TEST(NxWorkerThread, CallsFromManyThreadsRunOneAfterTheOther) {
  withTimeLimit([] {
    RecordingWorker worker;
    worker.width = 2;
    ASSERT_EQ(worker.start(), NxSuccess);
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
      callers.emplace_back([&, t] {
        for (int i = 0; i < 200; ++i) {
          // With i below 200, each of the 800 calls expects a different answer, from 1 to 3200, so
          // swapped arguments or results are noticed.
          if (worker.callWorkerThread(static_cast<std::uint32_t>(t), {i, 1}) != t * 1000 + i + 1)
            ++wrong;
        }
      });
    }
    for (auto& c : callers) c.join();
    EXPECT_EQ(wrong.load(), 0);
    // The counter is not atomic, so overlapping tasks could also lose increments here.
    EXPECT_EQ(worker.calls, 800u);
    worker.exit();
  });
}

// A worker whose first or second semaphore cannot be made is broken for good.
TEST(NxWorkerThread, ASemaphoreThatCannotBeMadeBreaksTheWorker) {
  withTimeLimit([] {
    for (std::uint32_t failing : {1u, 2u}) {
      // Armed before construction because the constructor makes the semaphores, then cleared with
      // 0 so that later workers are unaffected.
      nxSemaphoreTestFailNth(failing);
      RecordingWorker worker;
      nxSemaphoreTestFailNth(0);
      EXPECT_EQ(worker.state(), NxWorkerThread::Broken) << failing;
      EXPECT_EQ(worker.start(), NxFailure);
      EXPECT_EQ(worker.callWorkerThread(1, {1}), -1);
      // Neither stop nor exit may move the worker out of Broken.
      worker.stop();
      worker.exit();
      EXPECT_EQ(worker.state(), NxWorkerThread::Broken);
      EXPECT_FALSE(worker.isRunning());
      EXPECT_EQ(worker.calls, 0u);
    }
  });
}

}  // namespace
