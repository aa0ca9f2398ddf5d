// A small hand-made universe with one item of every kind the lists know, and
// the two bubbles a search finds in it (with /max:20). tests/e2e/cases/
// lists_hand_made holds the same universe as captures.
//
//   Terra 1 warps to the hubs 2..7, which form a ring.
//   2 - 10 - 11 - 12 - 13 - 14      dead end 14, a long corridor (bubble 1)
//   80 - 81 - 82 - 83               dead ends whose corridors end at each other
//   3 - 20 - 21 - 22 - 4            a tunnel between two hubs
//   5 - 30 > 31 - 32                dead end 32, one-way 30 > 31 in its corridor
//   6 - 50 > 51                     dead end 51, unexplored
//   7 - 60 {61 62 63} 64 > 1        a pocket with a one-way exit (bubble 2)
//   7 - 40 - 41 - 4, 40 - 42 - 7    ports: 40 BBS - 41 BSB pair, 40 - 42 BBS BBS none
//   ports 12 SBB - 13 BSS (pair, 13 unconfirmed), 30 BBS > 31 BSB (one-way: none),
//   61 SSS - 62 BBB (none), the Stardock at 3.
#pragma once

#include "search/bubble.h"
#include "support/test_support.h"
#include "universe/universe.h"

namespace covescope {

inline Universe handMadeUniverse() {
  Universe u =
      buildUniverse(100,
                    "1-2 1-3 1-4 1-5 1-6 1-7 2-3 3-4 4-5 5-6 6-7 7-2 "
                    "2-10 10-11 11-12 12-13 13-14 80-81 81-82 82-83 3-20 20-21 21-22 22-4 "
                    "5-30 30>31 31-32 6-50 50>51 ?51 7-60 60-61 60-62 61-62 61-63 63-64 64>1 "
                    "7-40 40-41 41-4 40-42 42-7");
  const struct {
    std::uint16_t sector;
    std::uint8_t portClass;
  } ports[] = {{12, 3}, {13, 6}, {30, 1}, {31, 2}, {40, 1}, {41, 2}, {42, 1}, {61, 7}, {62, 8}};
  for (const auto& port : ports) {
    sectorAt(u, port.sector).portClass = port.portClass;
  }
  sectorAt(u, 13).portUnconfirmed = 1;
  sectorAt(u, 3).portClass = PORT_STARDOCK;
  u.stardockSector = 3;
  return u;
}

inline Bubble bubbleOf(std::vector<std::uint16_t> members, std::size_t entrances = 1) {
  Bubble b;
  b.members = std::move(members);
  // Extra entrances stand at the end of the member list.
  b.entrances.push_back(b.members.front());
  for (std::size_t i = b.members.size() - (entrances - 1); i < b.members.size(); ++i) {
    b.entrances.push_back(b.members[i]);
  }
  return b;
}

inline std::vector<Bubble> handMadeBubbles() {
  return {bubbleOf({2, 10, 11, 12, 13, 14}), bubbleOf({7, 60, 61, 62, 63, 64})};
}

// For where to scout: bubbles 1 and 2 share 11 and 12, which are not
// explored; 30 is known only from a plot (10 from a plot and a capture); 41
// lies where no course from Terra or the Stardock (6, when a test sets it)
// leads. 4 is unexplored but in no bubble.
inline Universe scoutUniverse() {
  Universe u = buildUniverse(100,
                             "1-2 2-3 3-4 4-5 5-6 6-1 2-10 10-11 11-12 3-20 20-11 5-30 30-31 "
                             "40-41 ?11 ?12 ?31 ?41 ?4");
  sectorAt(u, 30).knownFrom = KNOWN_FROM_PLOT;
  sectorAt(u, 10).knownFrom = KNOWN_FROM_PLOT | KNOWN_FROM_SECTOR_CAPTURE;
  return u;
}

inline std::vector<Bubble> scoutBubbles() {
  return {bubbleOf({2, 10, 11, 12}), bubbleOf({3, 20, 11, 12}), bubbleOf({5, 30, 31}),
          bubbleOf({40, 41})};
}

}  // namespace covescope
