// Work shared over threads without changing its result.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace frame {

// The threads a run uses when nothing says otherwise: one a processor, at
// most eight (the stages gain little beyond), at least one.
inline int defaultThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 8u));
}

namespace detail {

// Threads kept parked for the rest of the process, which parallelFor hands
// its runs to: starting and ending threads for every call cost a few
// milliseconds a call on a loaded machine, more than many of the passes
// that use them. A run counts down a latch as it ends.
struct Latch {
  std::mutex mutex;
  std::condition_variable done;
  int left = 0;
  void wait() {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return left == 0; });
  }
};
using Run = void (*)(const void* context, int thread);
// Starts run(context, t) for t = 1, 2, ... up to `count` runs on parked
// threads, or on threads started for it (which are kept parked after);
// stops early, without an error, when no thread can be had. Each run
// started counts one in `latch`. Returns the number started.
int startParked(int count, Run run, const void* context, Latch& latch);

}  // namespace detail

// Runs work(i) for i in [0, count) on `threads` threads, each index once,
// the next index to the first thread free (the pieces of work may differ much
// in length); results go to slots of their own, so the split does not change
// them. A thread the system cannot start is not an error: the threads that
// did start (the caller's at least) take its share, with the same results.
// Nor is a thread that runs out of memory (std::bad_alloc from work(i); each
// thread's stack and allocator take address space of their own): that thread
// stops, and once the others have ended the caller runs its index again,
// alone, so work(i) must leave its slot whole when it runs again. Only a
// std::bad_alloc there reaches the caller, for the stage to turn into its
// status; on a thread of its own it would end the program. The threads
// besides the caller's are kept parked between calls (detail::startParked).
template <class Work>
void parallelFor(int count, int threads, const Work& work) {
  const int n = std::max(1, std::min(threads, count));
  std::atomic<int> next{0};
  // The index each thread stopped at, -1 while it has not.
  std::vector<int> lost(static_cast<std::size_t>(n), -1);
  auto run = [&](int thread) {
    for (int i = next++; i < count; i = next++) {
      try {
        work(i);
      } catch (const std::bad_alloc&) {
        lost[static_cast<std::size_t>(thread)] = i;
        return;
      }
    }
  };
  detail::Latch latch;
  if (n > 1) {
    detail::startParked(
        n - 1, [](const void* context, int thread) { (*static_cast<const decltype(run)*>(context))(thread); },
        &run, latch);
  }
  run(0);
  latch.wait();
  // What the threads that stopped left, on the caller's thread alone.
  for (int i : lost) {
    if (i >= 0) work(i);
  }
  for (int i = next++; i < count; i = next++) work(i);
}

}  // namespace frame
