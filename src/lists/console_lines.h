// What /find:# and /info print: console lines, each without its line break,
// for the driver to write. Each /find line begins "Sector <n>: ", each /info
// line is "<label>: <value>" (the detail lines indented by two blanks), so a
// script can pick them out by their start.
//
// /find, in this order: one line for each found bubble that holds the sector
// (its number in the report, its size as the report counts it, its entrances,
// whether the sector is one of them), or one that none does; a line for each
// dead end whose corridor holds it and one for the tunnel that does, or one
// that it is in neither; its port; whether it is explored, with its count of
// neighbours.
//
// /info: the universe size, sectors explored, sectors with known warps, the
// warps (two-way pairs, one-way, into sectors with no known warps, to the same
// sector when there are any), trading ports confirmed and unconfirmed in all
// and by class, the Stardock and Class 0 sectors, the dead ends (and how many
// of them are unexplored) and the tunnels; then, when an input brought facts
// (sector_facts.h), the sectors holding any and how many hold each kind (as
// factKnown counts them), and the oldest and newest sector and port update
// times, in UTC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lists/sector_lists.h"
#include "search/bubble.h"
#include "universe/universe.h"

namespace covescope {

// Requires 1 <= sector <= sectorCount and lists built with bubbles (the same
// bubbles, in report order).
std::vector<std::string> findSectorLines(const Universe& universe, const SectorLists& lists,
                                         const std::vector<Bubble>& bubbles, std::uint16_t sector);
// The lines of /find that need no search: those after the bubbles' lines.
// Requires 1 <= sector <= sectorCount.
std::vector<std::string> findSectorPlaceLines(const Universe& universe, const SectorLists& lists,
                                              std::uint16_t sector);

struct WarpCounts {
  std::uint32_t total = 0;
  std::uint32_t twoWayPairs = 0;  // each pair counts once, for its two warps
  std::uint32_t oneWay = 0;
  std::uint32_t intoUnknown = 0;  // into a sector none of whose warps are known
  std::uint32_t toSelf = 0;
};
WarpCounts countWarps(const Universe& universe);

std::vector<std::string> universeInfoLines(const Universe& universe, const SectorLists& lists);

}  // namespace covescope
