// Trimming: of identical potential bubbles only the last survives, and a bubble
// is dropped when another, not identical, holds all its sectors with at least as
// many members and needs no more entrances.
//
// The result is that of comparing every ordered pair: a bubble i is dropped
// when some later j is sameBubble with it, or some j other than i that is not
// sameBubble with it covers it: j holds every sector of i, has at least as
// many members and no more entrances. An identical earlier copy therefore
// never drops a later one. Identical bubbles are found by hashing and containment is
// tested only against bubbles that share i's rarest member.
#pragma once

#include "search/bubble.h"
#include "search/search_options.h"

namespace covescope {

// Copies the survivors of potential into found, in potential's order, their
// lists given the room of options.eatMemory. Large stores are shared out over
// options.threads threads; the result does not depend on them. Requires found
// to have room for every potential bubble.
void trimBubbles(const BubbleStore& potential, BubbleStore& found, const SearchOptions& options);

}  // namespace covescope
