// Work shared over threads without changing its result.
#pragma once

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace frame {

// The threads a run uses when nothing says otherwise: one a processor, at
// most eight (the stages gain little beyond), at least one.
inline int defaultThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 8u));
}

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
// status; on a thread of its own it would end the program.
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
  std::vector<std::thread> pool;
  try {
    pool.reserve(static_cast<std::size_t>(n - 1));
    for (int t = 1; t < n; ++t) pool.emplace_back(run, t);
  } catch (const std::system_error&) {
    // out of threads: go on with those started
  } catch (const std::bad_alloc&) {
    // out of memory for a thread's stack or the pool: the same
  }
  run(0);
  for (std::thread& th : pool) th.join();
  // What the threads that stopped left, on the caller's thread alone.
  for (int i : lost) {
    if (i >= 0) work(i);
  }
  for (int i = next++; i < count; i = next++) work(i);
}

}  // namespace frame
