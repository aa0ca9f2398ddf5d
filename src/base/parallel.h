// Work shared out over threads side by side: items taken from a shared
// counter, or the sectors of the universe cut into ranges.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace covescope {

// Below this many sectors a pass runs in the calling thread: starting threads
// would cost more than they save.
constexpr std::uint32_t PARALLEL_PASS_MINIMUM = 4096;

// Runs work() in `threads` threads side by side, the calling thread one of
// them, and returns when all are done. work must take its share from a shared
// counter until none is left, so that a thread the system refuses to start
// leaves its share to the others. An exception from the calling thread's work
// is passed on once the others are done; the others must not throw.
template <class Work>
void runSharedWork(unsigned threads, const Work& work) {
  std::vector<std::thread> pool;
  try {
    for (unsigned t = 1; t < threads; ++t) {
      pool.emplace_back(work);
    }
  } catch (...) {
    // Fewer threads than asked for still finish the work.
  }
  try {
    work();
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

// Runs body(first, last) over the sectors 1..n in `threads` threads side by
// side. The sectors are cut into a few ranges per thread, taken in turn from a
// shared counter, so that a thread held up (by the system, or by a costly
// range) delays the end by one small range only. The body must touch nothing
// that another range writes.
template <class Body>
void forSectorRanges(std::uint32_t n, unsigned threads, const Body& body) {
  if (threads <= 1 || n < PARALLEL_PASS_MINIMUM) {
    body(1, n);
    return;
  }
  constexpr unsigned RANGES_PER_THREAD = 4;
  const std::uint32_t step = (n + threads * RANGES_PER_THREAD - 1) / (threads * RANGES_PER_THREAD);
  const std::uint32_t ranges = (n + step - 1) / step;
  std::atomic<std::uint32_t> next{0};
  runSharedWork(std::min<std::uint32_t>(threads, ranges), [&] {
    for (std::uint32_t i = next.fetch_add(1); i < ranges; i = next.fetch_add(1)) {
      const std::uint32_t first = 1 + i * step;
      body(first, std::min(first + step - 1, n));
    }
  });
}

}  // namespace covescope
