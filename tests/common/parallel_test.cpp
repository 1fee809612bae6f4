// frame::parallelFor when threads run out of memory: an index whose work
// threw std::bad_alloc on a thread of its own is run again on the caller's
// thread, the results as one thread gives them; only a failure there
// reaches the caller.
#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "parallel.h"

namespace {

TEST(ParallelFor, AThreadOutOfMemoryLeavesItsIndexToTheCaller) {
  struct Case {
    const char* what;
    int count, threads;
    bool callerFails;  // the caller's thread fails at its rerun too
    bool throws;       // what parallelFor is to do
  } cases[] = {
      {"workers fail once, the caller reruns", 64, 4, false, false},
      {"one thread only: nothing fails", 10, 1, false, false},
      {"the caller fails on the rerun", 64, 4, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<long> slot(static_cast<std::size_t>(c.count), -1);
    std::mutex lock;
    std::set<int> failedOnce;
    auto work = [&](int i) {
      const bool onCaller = std::this_thread::get_id() == caller;
      {
        const std::lock_guard<std::mutex> hold(lock);
        // Every other thread fails at its first index; the caller, when
        // asked to, at any index another thread failed.
        if (!onCaller && failedOnce.size() < 3 && failedOnce.insert(i).second) throw std::bad_alloc();
        if (onCaller && c.callerFails && failedOnce.count(i) != 0) throw std::bad_alloc();
      }
      slot[static_cast<std::size_t>(i)] = 1000L * i + 7;  // the same on any thread
    };
    bool threw = false;
    try {
      frame::parallelFor(c.count, c.threads, work);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    // Where no other thread started, nothing failed and nothing is thrown.
    if (failedOnce.empty()) {
      EXPECT_FALSE(threw);
    } else {
      EXPECT_EQ(threw, c.throws);
    }
    if (!threw) {
      for (int i = 0; i < c.count; ++i) EXPECT_EQ(slot[static_cast<std::size_t>(i)], 1000L * i + 7) << i;
    }
  }
}

// The threads are kept parked between calls and handed the next call's
// runs: many calls one after the other, calls made from inside a call (the
// inner ones take parked threads or start more), and a child of fork(),
// which has none of its parent's parked threads, each give every index once.
TEST(ParallelFor, KeptThreadsServeCallAfterCallNestedCallsAndAForkedChild) {
  const auto sumOf = [](int count, int threads) {
    std::vector<long> slot(static_cast<std::size_t>(count), 0);
    frame::parallelFor(count, threads, [&](int i) { slot[static_cast<std::size_t>(i)] += 3L * i + 1; });
    long sum = 0;
    for (long v : slot) sum += v;
    return sum;
  };
  const auto expected = [](long count) { return 3L * count * (count - 1) / 2 + count; };
  for (int call = 0; call < 200; ++call) ASSERT_EQ(sumOf(37, 1 + call % 8), expected(37)) << call;

  std::vector<long> outer(16, 0);
  frame::parallelFor(16, 8, [&](int i) { outer[static_cast<std::size_t>(i)] = sumOf(101, 4); });
  for (long v : outer) EXPECT_EQ(v, expected(101));

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(sumOf(1000, 8) == expected(1000) && sumOf(5, 8) == expected(5) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(sumOf(1000, 8), expected(1000));  // the parent's kept threads still serve
}

}  // namespace
