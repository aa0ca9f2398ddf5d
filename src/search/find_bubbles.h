// The whole search as the run uses it: prospecting from every entrance into a
// store of potential bubbles, then trimming them to the bubbles found, with
// the console lines of both steps.
#pragma once

#include <cstdint>

#include "search/bubble.h"
#include "search/bubble_search.h"
#include "search/search_options.h"
#include "universe/universe.h"

namespace covescope {

struct FoundBubbles {
  BubbleStore found;               // in the order the report lists them
  std::size_t potentialCount = 0;  // bubbles stored by prospecting, before trimming
  ProspectOutcome outcome;         // how prospecting ended
};

// Requires: one-way flags set. Both stores hold at most maxBubbles bubbles. A
// search cut short by a full store or by the space bar is warned of on
// standard error at the end of the prospecting phase.
FoundBubbles findBubbles(const Universe& universe, const SearchOptions& options,
                         std::uint32_t maxBubbles);

}  // namespace covescope
