// Trimming: of identical potential bubbles only the last survives, and a bubble
// is dropped when another, not identical, holds all its sectors with at least as
// many members and needs no more entrances.
//
// The result is that of comparing every ordered pair: a bubble i is dropped
// when some later j is sameBubble with it, or some j other than i that is not
// sameBubble with it coversBubble it. An identical earlier copy therefore never
// drops a later one. Identical bubbles are found by hashing and containment is
// tested only against bubbles that share i's rarest member.
#pragma once

#include "search/bubble.h"

// Copies the survivors of potential into found, in potential's order. Uses
// every hardware thread on large stores.
void trimBubbles(const BubbleStore& potential, BubbleStore& found);
// The same with at most `threads` threads (0 counts as 1); the result does not
// depend on it.
void trimBubbles(const BubbleStore& potential, BubbleStore& found, unsigned threads);
