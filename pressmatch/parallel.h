// Work shared over threads without changing its result.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace match {

// Runs work(i) for i in [0, count) on `threads` threads, each index once,
// the next index to the first thread free (the refinements differ much in
// length); results go to slots of their own, so the split does not change them.
template <class Work>
void parallelFor(int count, int threads, const Work& work) {
  const int n = std::max(1, std::min(threads, count));
  std::atomic<int> next{0};
  auto run = [&] {
    for (int i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < n; ++t) pool.emplace_back(run);
  run();
  for (std::thread& th : pool) th.join();
}

}  // namespace match
