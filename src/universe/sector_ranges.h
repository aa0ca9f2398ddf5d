// Whole-universe passes whose sectors are independent, cut into one range of
// sector numbers per thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

// Below this many sectors a pass runs in the calling thread: starting threads
// would cost more than they save.
constexpr std::uint32_t PARALLEL_PASS_MINIMUM = 4096;

// Runs body(first, last) over the sectors 1..n, in `threads` ranges side by
// side (the first one in the calling thread). The body must touch nothing that
// another range writes. An exception from the calling thread's range is passed
// on once the others are done; the body must not throw in the others.
template <class Body>
void forSectorRanges(std::uint32_t n, unsigned threads, const Body& body) {
  if (threads <= 1 || n < PARALLEL_PASS_MINIMUM) {
    body(1, n);
    return;
  }
  const std::uint32_t step = (n + threads - 1) / threads;
  std::vector<std::thread> pool;
  try {
    for (std::uint32_t first = 1 + step; first <= n; first += step) {
      pool.emplace_back(body, first, std::min(first + step - 1, n));
    }
    body(1, std::min(step, n));
  } catch (...) {
    for (std::thread& t : pool) {
      t.join();
    }
    throw;
  }
  for (std::thread& t : pool) {
    t.join();
  }
}
