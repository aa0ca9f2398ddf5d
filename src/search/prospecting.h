// Bubble prospecting: every sector tried as the primary entrance, every split
// of its out-warps, each candidate grown breadth-first.
#pragma once

#include "search/bubble.h"
#include "universe/universe.h"

// Requires: one-way flags set (and out-warps sorted when the run sorts them).
// Ends when every entrance is done, at a space key, or when the store is full
// (after printing the store-full message).
void prospectBubbles(const Universe& universe, BubbleStore& potentialBubbles);
