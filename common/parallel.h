// Work shared over threads without changing its result.
#pragma once

#include <algorithm>
#include <atomic>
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
template <class Work>
void parallelFor(int count, int threads, const Work& work) {
  const int n = std::max(1, std::min(threads, count));
  std::atomic<int> next{0};
  auto run = [&] {
    for (int i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> pool;
  try {
    pool.reserve(static_cast<std::size_t>(n - 1));
    for (int t = 1; t < n; ++t) pool.emplace_back(run);
  } catch (const std::system_error&) {
    // out of threads: go on with those started
  } catch (const std::bad_alloc&) {
    // out of memory for a thread's stack or the pool: the same
  }
  run();
  for (std::thread& th : pool) th.join();
}

}  // namespace frame
