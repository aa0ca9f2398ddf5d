// What the search and trimming are told by whoever runs them: the size and
// entrance rules, the search variants, how the bubbles' lists are kept, the
// counter and the threads. A plain record filled by the caller; the search
// reads nothing else. The defaults are those of a run without options.
//
// The capacity of the bubble stores is not here: the caller creates the
// stores, and a store knows its own capacity (the store-full message names it).
#pragma once

#include <chrono>
#include <cstdint>

namespace covescope {

struct SearchOptions {
  // A bubble holds at least minSectors sectors besides its entrances.
  std::uint16_t minSectors = 5;
  // With maxEntrances, the longest members list a candidate may reach.
  std::uint16_t maxSectors = 50;
  std::uint8_t maxEntrances = 1;
  // A snapshot needs more than this many sectors (its primary entrance
  // counted) per entrance. Used widened to double, without rounding.
  float entranceMultiplier = 2.0F;
  bool tunnel = false;  // one inside warp per split
  bool bogus = false;   // pockets that one-way warps from outside lead into
  // Members and neighbours must be explored; without it, known out-warps do.
  bool avoidUnexplored = false;
  // Every bubble gets its lists' full capacity up front.
  bool eatMemory = false;
  bool quiet = false;  // no entrance counter
  // Yield the processor for 1 ms at every hundredth entrance (the
  // time-critical priority class, where the search must not starve the rest).
  bool sleepEvery100 = false;
  // Threads the search and trimming may use; 0: one per processor this
  // process may run on. With one the search runs in the calling thread.
  unsigned threads = 0;
  // With more than one, in a universe too small for the passes before the
  // search to have started the pool's threads (PARALLEL_PASS_MINIMUM), the
  // calling thread searches alone for about this long (to the end of a chunk
  // of entrances) before the others join, so that a search that ends sooner
  // starts no thread: starting a dozen costs about a millisecond, a search of
  // a small universe less.
  std::chrono::microseconds aloneFor{2000};
};

}  // namespace covescope
