// The lists players keep beside the bubbles: dead ends, tunnels, one-way warps
// and port pairs, computed from the universe as it stands after the inputs.
//
// Definitions (warps are the known ones; a self-warp is ignored everywhere):
// - The neighbours of a sector are the distinct other sectors joined to it by
//   a warp in either direction.
// - A warp a->b is two-way when b also warps to a. It is one-way when b's own
//   warps are known (b has out-warps) and none leads back to a. A warp into a
//   sector none of whose warps are known is neither: nothing says the way back
//   is missing, so it is not listed as one-way.
// - Dead end: a sector with exactly one neighbour. Its corridor starts at the
//   dead end and steps to the next sector while the sector reached has exactly
//   two neighbours; the corridor is the dead end and those sectors, in walking
//   order. The mouth is the first sector reached with three or more
//   neighbours, or none when the walk ends at another dead end. The links of a
//   corridor are those walked, the last one (into the mouth or the other dead
//   end) included; each is two-way, one-way, or not known (a warp into a
//   sector none of whose warps are known).
// - Tunnel: a maximal chain of two or more sectors, each with exactly two
//   neighbours and joined to both by two-way warps, whose two ends open onto
//   sectors of three or more neighbours, its mouths (possibly one sector twice:
//   a loop that leaves a sector and comes back to it). A chain that ends at a
//   dead end is that dead end's corridor, never a tunnel, so the two lists
//   share no sector. A chain of the same shape whose links are two-way or not
//   known (a warp into a sector none of whose warps are known), at least one
//   not known, is a tunnel not confirmed: most such chains of a partly
//   explored game are real tunnels, and a visit settles them. A chain of that
//   shape with a one-way link is a one-way tunnel: when every one-way link
//   points the same way along it, a ship passes it that way only (its mouths
//   are given in that order); when they point both ways it cannot be passed
//   at all (the chain runs from the lower-numbered mouth, as a tunnel's).
// - One-way warp: as above, with the found bubbles that hold each side. It is
//   a back door of a bubble that holds b as a member other than an entrance and
//   does not hold a: a way into the pocket that bypasses its entrances.
// - Port pair: two trading ports joined by a two-way warp that trade with each
//   other (tradeRoute in universe/port_trade.h). Its kind is the two
//   commodities a trader carries, one each way (pairKindOf); its lowest
//   percentage the lowest of both ports' percentages of those two, known
//   only when all four are; its bubble the first found bubble holding both
//   ports. The stock order (SectorLists::pairsByStock) ranks the pairs by
//   that percentage, highest first, those without one last, ties in the
//   list's own order: the fullest pair is the one worth flying to.
// An unexplored sector takes part only through its known warps, which may not
// be all of them; each record says which of its sectors are unexplored.
//
// - Where to scout: the found bubbles' members that are unexplored or known
//   only from course plots, whose visit would confirm those bubbles or break
//   them (a warp out that is not yet known), each with the bubbles holding
//   it and its fewest warps from the Stardock (from Terra when no Stardock is
//   known). Ranked by the number of bubbles, most first, then by that
//   distance (no known course last), then by sector number: a visit that
//   settles many bubbles on a short flight comes first.
//
// Order: by sector number, or by distance from Terra: the fewest warps from
// Terra (sector 1) to the item's sector along known out-warps, sectors with no
// known course last, ties by sector number. The item's sector is the dead end
// itself, the nearer of a tunnel's two end sectors, the sector a one-way warp
// leaves, and the nearer of a pair's two ports.
//
// Bubble membership: a sector may be held by several found bubbles (several
// entrances, overlapping pockets); the membership table gives all of them,
// and a one-way warp's record keeps the first (lowest report number) and the
// count for each side. Bubble numbers are 1-based, in report order.
//
// Cost: one pass over every sector and warp for each list, with a fixed number
// of arrays for the whole universe (no allocation per sector), then each list
// sorted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "search/bubble.h"
#include "universe/universe.h"

namespace covescope {

enum class ListOrder { BY_SECTOR, BY_TERRA_DISTANCE };

// Marks a sector with no known course from Terra (and no distance at all).
constexpr std::uint16_t NO_TERRA_COURSE = 0xFFFF;

struct DeadEnd {
  std::uint16_t sector = 0;
  std::uint16_t mouth = 0;          // 0 = none: the walk ended at another dead end
  std::uint32_t corridorStart = 0;  // index of the dead end in SectorLists::corridorSectors
  std::uint32_t length = 0;         // sectors in the corridor, the dead end included
  std::uint32_t unexplored = 0;     // corridor sectors not explored
  std::uint16_t terraWarps = NO_TERRA_COURSE;
  bool allTwoWay = false;   // every link is two-way
  bool oneWayLink = false;  // some link is one-way; neither flag: some link is not known
};

struct Tunnel {
  // mouths[0] is next to the first sector of the chain, mouths[1] to the last.
  // The chain runs from the lower-numbered mouth (from the lower-numbered end
  // sector when both mouths are one sector); a one-way tunnel that can be
  // passed runs in the direction it is passed.
  std::uint16_t mouths[2] = {0, 0};
  std::uint32_t chainStart = 0;  // index in SectorLists::tunnelSectors
  std::uint32_t length = 0;
  std::uint32_t unexplored = 0;
  std::uint16_t terraWarps = NO_TERRA_COURSE;
  bool unknownLink = false;  // some link is not known (tunnels not confirmed, one-way tunnels)
  bool passable = true;      // one-way tunnels: every one-way link points from mouths[0]
};

// The kinds of port pair: the two commodities a trader carries, one each way.
enum class PairKind : std::uint8_t { FUEL_ORE_ORGANICS, FUEL_ORE_EQUIPMENT, ORGANICS_EQUIPMENT };

// "Fuel Ore & Organics", "Fuel Ore & Equipment", "Organics & Equipment".
const char* pairKindName(PairKind kind);

// The two commodity indexes (COMMODITY_NAMES) of a kind, ascending.
void pairKindCommodities(PairKind kind, unsigned (&commodities)[2]);

// A percentage of a port pair not known.
constexpr std::int32_t NO_PERCENT = -1;

struct PairStock {
  PairKind kind = PairKind::FUEL_ORE_ORGANICS;
  std::int32_t lowestPercent = NO_PERCENT;
};

// The kind of the pair a (selling aSells to b) and b (selling bSells to a)
// make, and its lowest percentage. When one port sells two commodities the
// other buys, two kinds are open to a trader: the one of the higher lowest
// percentage, and of those equally full (or not known) the one that pays
// more: Organics & Equipment, then Fuel Ore & Equipment, then Fuel Ore &
// Organics. Requires a pair (each sells one commodity the other buys).
PairStock pairStockOf(const Universe& universe, std::uint16_t a, std::uint16_t b, unsigned aSells,
                      unsigned bSells);

struct OneWayWarp {
  std::uint16_t from = 0;
  std::uint16_t to = 0;
  // First bubble (report number, 0 = none) holding each side, and how many do.
  std::uint32_t fromBubble = 0;
  std::uint32_t fromBubbleCount = 0;
  std::uint32_t toBubble = 0;
  std::uint32_t toBubbleCount = 0;
  std::uint32_t backDoorOf = 0;  // first bubble it is a back door of; 0 = none
  std::uint16_t terraWarps = NO_TERRA_COURSE;
  bool toExplored = false;  // false: the way back may just be unknown
};

struct PortPair {
  std::uint16_t sectors[2] = {0, 0};  // the lower number first
  std::uint8_t classes[2] = {0, 0};
  // Bit c (0 Fuel Ore, 1 Organics, 2 Equipment) of sells[i]: sectors[i] sells
  // commodity c and the other port buys it.
  unsigned sells[2] = {0, 0};
  bool confirmed = false;  // neither port is unconfirmed
  std::uint16_t terraWarps = NO_TERRA_COURSE;
  PairStock stock;
  // The first bubble (report number, 0 = none) holding both ports, and how
  // many do.
  std::uint32_t bubble = 0;
  std::uint32_t bubbleCount = 0;
};

struct ScoutSector {
  std::uint16_t sector = 0;
  std::uint32_t bubbleCount = 0;  // the bubbles holding it: bubblesHolding(lists, sector)
  std::uint16_t warpsFromStardock = NO_TERRA_COURSE;  // from SectorLists::scoutFrom
  bool plotOnly = false;                              // known only from course plots
  bool unexplored = false;                            // never explored
};

// The found bubbles holding each sector: the numbers of sector s are
// bubbles[start[s - 1] .. start[s]), ascending, each once.
struct BubbleMembership {
  std::vector<std::size_t> start;  // sectorCount + 1 entries; empty when no bubbles were given
  std::vector<std::uint32_t> bubbles;
};

struct SectorLists {
  ListOrder order = ListOrder::BY_SECTOR;
  bool membershipKnown = false;  // bubbles were given (a search ran)
  std::uint32_t bubbleCount = 0;
  // Neighbours of each sector, capped at 255; index = sector - 1.
  std::vector<std::uint8_t> neighbours;
  // Fewest warps from Terra, NO_TERRA_COURSE when none; index = sector - 1.
  std::vector<std::uint16_t> terraWarps;
  std::vector<DeadEnd> deadEnds;
  std::vector<std::uint16_t> corridorSectors;  // the corridors, one after another
  std::vector<Tunnel> tunnels;
  std::vector<Tunnel> unconfirmedTunnels;    // tunnels not confirmed, sorted as tunnels
  std::vector<Tunnel> oneWayTunnels;         // likewise
  std::vector<std::uint16_t> tunnelSectors;  // the chains of all three, one after another
  std::vector<OneWayWarp> oneWayWarps;
  std::vector<PortPair> portPairs;
  std::vector<std::uint32_t> pairsByStock;  // indexes in portPairs, in the stock order
  // Only when bubbles were given; in rank order. scoutFrom: the Stardock, or
  // Terra when none is known.
  std::vector<ScoutSector> scout;
  std::uint16_t scoutFrom = 0;
  BubbleMembership membership;
};

// The neighbours of sector s, counted exactly. Requires 1 <= s <= sectorCount.
std::uint32_t countNeighbours(const Universe& universe, std::uint16_t s);

// Requires the out-warp lists free of duplicates (the universe's invariant);
// they need not be sorted, and the one-way flags need not be set. bubbles, when
// given, are the found bubbles in report order.
SectorLists buildSectorLists(const Universe& universe, const std::vector<Bubble>* bubbles,
                             ListOrder order);

std::span<const std::uint16_t> corridorOf(const SectorLists& lists, const DeadEnd& deadEnd);
std::span<const std::uint16_t> chainOf(const SectorLists& lists, const Tunnel& tunnel);
// The report numbers of the found bubbles holding s; empty without membership.
std::span<const std::uint32_t> bubblesHolding(const SectorLists& lists, std::uint16_t s);

}  // namespace covescope
