// Bubble prospecting: every sector tried as the primary entrance, every split
// of its out-warps into inside and outside warps, each candidate grown
// breadth-first over its own members list, and every candidate (or snapshot of
// one, when several entrances are allowed) that qualifies stored in order.
//
// This unit runs the search: it builds the search graph (search_graph.h),
// shares the entrances out among workers that grow the candidates
// (candidate_growth.h), merges their bubbles into the store in entrance order
// and keeps the counter and the keyboard (search_progress.h). The universe is
// only read. The stored bubbles, their order and the console output are the
// same for any number of threads.
#pragma once

#include <cstdint>

#include "search/bubble.h"
#include "search/search_options.h"
#include "universe/universe.h"

namespace covescope {

// How a search ended.
struct ProspectOutcome {
  enum class End : std::uint8_t {
    COMPLETE,    // every entrance was searched
    STORE_FULL,  // the store refused a bubble; the store-full message was printed
    SPACE_BAR,   // the space key ended it before an entrance
  };
  End end = End::COMPLETE;
  // Entrances are searched from 1 up, so the entrances whose search began are
  // 1 .. lastEntrance and entrancesSearched == lastEntrance (0: none). When the
  // store filled, the search of the last one was cut short.
  std::uint32_t entrancesSearched = 0;
  std::uint16_t lastEntrance = 0;
};

// Requires: one-way flags set (and out-warps sorted when the run sorts them).
// Stores what qualifies in potentialBubbles, up to its capacity, and ends when
// every entrance is done, at a space key (only read when standard input is a
// terminal), or when the store is full (after printing the store-full
// message). The counter of the prospecting line is advanced here unless
// options.quiet. Memory that cannot be obtained ends the run with the
// out-of-memory report.
//
// With one thread the search runs in the calling thread and polls the
// keyboard at each entrance; with more the calling thread starts alone in the
// same way (SearchOptions::aloneFor), then searches beside the workers,
// merges all their results in entrance order, advances the counter and polls
// the keyboard between chunks of entrances.
ProspectOutcome prospectBubbles(const Universe& universe, BubbleStore& potentialBubbles,
                                const SearchOptions& options);

}  // namespace covescope
