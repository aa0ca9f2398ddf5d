// Trimming: of identical potential bubbles only the last survives, and a bubble
// is dropped when another holds all its sectors and needs no more entrances.
#pragma once

#include "search/bubble.h"

// Copies the survivors of potential into found, in potential's order.
void trimBubbles(const BubbleStore& potential, BubbleStore& found);
