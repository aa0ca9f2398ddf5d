/*
 * Computes dead ends, tunnels, one-way warps, port pairs and scouting targets from the warp graph.
 * buildSectorLists is the entry: it first fills the neighbour counts, the distances from sector 1
 * and, when bubbles are given, the membership table, because the finders read them. Each finder
 * then appends records in sector order, and sortLists puts them in the requested order. Corridors
 * and chains lie end to end in two shared vectors, and a record holds a start index and a length
 * into them. Sorting moves the records but not those vectors, so the indexes stay valid.
 */
#include "lists/sector_lists.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "universe/port_trade.h"
#include "universe/sector_facts.h"
#include "universe/warp_walk.h"

namespace covescope {

namespace {

// Counts are stored in a byte but compared only with 1, 2 and 3, so capping loses nothing. Without
// the cap, 257 neighbours would be stored as 1 and the sector taken for a dead end.
constexpr std::uint8_t NEIGHBOUR_CAP = 255;
constexpr std::uint16_t TERRA = 1;

bool warpsTo(const Universe& universe, std::uint16_t from, std::uint16_t to) {
  return hasOutWarp(sectorAt(universe, from), to);
}

// A link between two neighbours: two-way, or one-way when the sector the only
// warp leads to has warps of its own, or not known.
enum class Link { TWO_WAY, ONE_WAY, UNKNOWN };

// Requires a and b to be neighbours, and then gives the same answer with the two swapped. If only
// a warps to b, the target is b: with out-warps of its own, none leading back, the link is
// one-way; with no out-warps known, nothing can be said about the way back.
Link linkBetween(const Universe& universe, std::uint16_t a, std::uint16_t b) {
  const bool there = warpsTo(universe, a, b);
  const bool back = warpsTo(universe, b, a);
  if (there && back) {
    return Link::TWO_WAY;
  }
  const std::uint16_t target = there ? b : a;
  return sectorAt(universe, target).outCount > 0 ? Link::ONE_WAY : Link::UNKNOWN;
}

// The neighbour of s other than `previous`; requires s to have exactly two
// neighbours, one of them `previous`. Both lists of such a sector are short:
// every entry besides a self-warp is one of the two.
std::uint16_t otherNeighbour(const Universe& universe, std::uint16_t s, std::uint16_t previous) {
  // With `previous` 0, which is no sector number, the first neighbour found is returned. Callers
  // use this to leave a dead end by its sole neighbour, or to pick a direction from the middle of
  // a run.
  for (const Warp& out : outWarpsOf(universe, s)) {
    const std::uint16_t n = out.sector;
    if (n != s && n != previous) {
      return n;
    }
  }
  // Needed for a neighbour that warps to s without a warp back, which the out-warps do not show.
  for (const Warp& in : inWarpsOf(universe, s)) {
    if (in.sector != s && in.sector != previous) {
      return in.sector;
    }
  }
  // Not reached while the precondition holds. Callers use the result minus 1 as an index without
  // testing for 0.
  return 0;
}

// Along out-warps from `from`, with no limit on the course length.
std::vector<std::uint16_t> measureFrom(const Universe& universe, std::uint16_t from) {
  // Sectors that the walk does not reach keep the marker.
  std::vector<std::uint16_t> distance(universe.sectorCount, NO_TERRA_COURSE);
  // An empty universe has no sector to start the walk from.
  if (universe.sectorCount == 0) {
    return distance;
  }
  WarpWalk walk(universe);
  walk.start(from);
  walk.run(WalkDirection::OUT_WARPS);
  // At most sectorCount - 1 warps: below NO_TERRA_COURSE.
  for (std::uint16_t s : walk.order()) {
    distance[s - 1] = static_cast<std::uint16_t>(walk.distance(s));
  }
  return distance;
}

std::uint16_t terraOf(const SectorLists& lists, std::uint16_t s) { return lists.terraWarps[s - 1]; }

// Walks once from each sector with one neighbour. Example: dead end 5, then 6 and 7 with two
// neighbours each, then 8 with four, gives corridor 5, 6, 7, length 3 and mouth 8, with links 5-6,
// 6-7 and 7-8 examined. A corridor between two dead ends is recorded twice, once from each end,
// and neither record includes the opposite dead end.
void findDeadEnds(const Universe& universe, SectorLists& lists) {
  const std::uint32_t count = universe.sectorCount;
  for (std::uint32_t s = 1; s <= count; ++s) {
    if (lists.neighbours[s - 1] != 1) {
      continue;
    }
    DeadEnd deadEnd;
    deadEnd.sector = static_cast<std::uint16_t>(s);
    // An index and not a pointer, because the shared vector may reallocate as it grows.
    deadEnd.corridorStart = static_cast<std::uint32_t>(lists.corridorSectors.size());
    std::uint16_t previous = deadEnd.sector;
    std::uint16_t current = otherNeighbour(universe, previous, 0);
    lists.corridorSectors.push_back(previous);
    // A walk from a sector of one neighbour through sectors of two cannot come
    // back to a sector it passed: that sector would need a third neighbour.
    bool unknownLink = false;
    for (;;) {
      // The link is judged before the sector reached is tested, so the last link, into the mouth
      // or the other dead end, counts as well.
      const Link link = linkBetween(universe, previous, current);
      deadEnd.oneWayLink = deadEnd.oneWayLink || link == Link::ONE_WAY;
      unknownLink = unknownLink || link == Link::UNKNOWN;
      if (lists.neighbours[current - 1] != 2) {
        break;
      }
      lists.corridorSectors.push_back(current);
      const std::uint16_t next = otherNeighbour(universe, current, previous);
      previous = current;
      current = next;
    }
    deadEnd.allTwoWay = !deadEnd.oneWayLink && !unknownLink;
    // The walk stops at a count other than 2, so what remains is 1, another dead end, or 3 and
    // more, a mouth.
    deadEnd.mouth = lists.neighbours[current - 1] >= 3 ? current : 0;
    // Must be set before corridorOf is called below, which cuts its span by this length.
    deadEnd.length =
        static_cast<std::uint32_t>(lists.corridorSectors.size()) - deadEnd.corridorStart;
    for (std::uint16_t c : corridorOf(lists, deadEnd)) {
      if (sectorAt(universe, c).explored == 0) {
        ++deadEnd.unexplored;
      }
    }
    deadEnd.terraWarps = terraOf(lists, deadEnd.sector);
    lists.deadEnds.push_back(deadEnd);
  }
}

// Handles each run of two-neighbour sectors once, from its lowest-numbered sector, by walking out
// to one end and then back across the whole run. Example: run 4, 3, 7 between mouths 10 and 20 is
// met at 3. If the first walk goes through 7, it stops at 20; the walk back collects 7, 3, 4 and
// ends at 10. As 10 is below 20, a two-way run is then reversed to 4, 3, 7 with mouths 10 and 20.
void findTunnels(const Universe& universe, SectorLists& lists) {
  const std::uint32_t count = universe.sectorCount;
  std::vector<std::uint8_t> seen(count, 0);
  for (std::uint32_t s = 1; s <= count; ++s) {
    if (lists.neighbours[s - 1] != 2 || seen[s - 1] != 0) {
      continue;
    }
    const auto start = static_cast<std::uint16_t>(s);
    // Out to one end of the run of two-neighbour sectors that holds s.
    std::uint16_t previous = start;
    std::uint16_t current = otherNeighbour(universe, start, 0);
    bool ring = false;
    while (lists.neighbours[current - 1] == 2) {
      // Testing for the start is enough: a sector of two neighbours cannot be entered from a third
      // side, so a walk that closes must close at the start.
      if (current == start) {
        ring = true;
        break;
      }
      const std::uint16_t next = otherNeighbour(universe, current, previous);
      previous = current;
      current = next;
    }
    if (ring) {
      // A closed ring has no mouth: mark it and go on.
      std::uint16_t from = start;
      std::uint16_t at = otherNeighbour(universe, start, 0);
      seen[start - 1] = 1;
      while (at != start) {
        seen[at - 1] = 1;
        const std::uint16_t next = otherNeighbour(universe, at, from);
        from = at;
        at = next;
      }
      continue;
    }
    // From that end back across the whole run, collecting it: every link
    // noted as two-way, not known, or one-way along the walk or against it.
    const std::uint16_t firstMouth = current;
    const auto chainStart = static_cast<std::uint32_t>(lists.tunnelSectors.size());
    bool unknownLink = false;
    bool forward = false;
    bool backward = false;
    auto noteLink = [&](std::uint16_t a, std::uint16_t b) {
      const Link link = linkBetween(universe, a, b);
      unknownLink = unknownLink || link == Link::UNKNOWN;
      // Exactly one direction has a warp here, so a warp from a to b points along the walk and its
      // absence means that it points against it.
      if (link == Link::ONE_WAY) {
        (warpsTo(universe, a, b) ? forward : backward) = true;
      }
    };
    std::uint32_t unexplored = 0;
    // Starting from the mouth outside the run makes the first noted link the one between mouth and
    // run. Each step notes the link it came in by, and the last link is noted after the loop, so n
    // sectors give n + 1 links.
    std::uint16_t from = firstMouth;
    std::uint16_t at = previous;
    while (lists.neighbours[at - 1] == 2) {
      seen[at - 1] = 1;
      lists.tunnelSectors.push_back(at);
      noteLink(from, at);
      if (sectorAt(universe, at).explored == 0) {
        ++unexplored;
      }
      const std::uint16_t next = otherNeighbour(universe, at, from);
      from = at;
      at = next;
    }
    const std::uint16_t lastMouth = at;
    noteLink(from, lastMouth);
    const auto length = static_cast<std::uint32_t>(lists.tunnelSectors.size()) - chainStart;
    // Drops single sectors and runs that end at a dead end. The collected sectors are taken off
    // the shared vector again, but their `seen` marks stay, so the run is not walked a second
    // time.
    if (length < 2 || lists.neighbours[firstMouth - 1] < 3 || lists.neighbours[lastMouth - 1] < 3) {
      lists.tunnelSectors.resize(chainStart);
      continue;
    }
    Tunnel tunnel;
    tunnel.chainStart = chainStart;
    tunnel.length = length;
    tunnel.unexplored = unexplored;
    tunnel.mouths[0] = firstMouth;
    tunnel.mouths[1] = lastMouth;
    tunnel.unknownLink = unknownLink;
    const bool oneWay = forward || backward;
    // Also true when no link is one-way; it turns false only when one-way links point both ways.
    tunnel.passable = !(forward && backward);
    auto chain = lists.tunnelSectors.begin() + chainStart;
    // A passable one-way tunnel runs the way it is passed; any other chain
    // from its lower-numbered mouth.
    const bool reverse = oneWay && tunnel.passable
                             ? backward
                             : lastMouth < firstMouth ||
                                   (lastMouth == firstMouth && *(chain + (length - 1)) < *chain);
    if (reverse) {
      std::reverse(chain, chain + length);
      // The mouths must turn with the chain, or mouths[0] would no longer adjoin its first sector.
      std::swap(tunnel.mouths[0], tunnel.mouths[1]);
    }
    const std::span<const std::uint16_t> sectors = chainOf(lists, tunnel);
    // The marker for no course is the largest value, so the minimum takes the end that has a
    // course if just one does.
    tunnel.terraWarps = std::min(terraOf(lists, sectors.front()), terraOf(lists, sectors.back()));
    // One-way is tested first, so a run with both a one-way and an unknown link goes to the
    // one-way list and keeps its unknownLink flag.
    if (oneWay) {
      lists.oneWayTunnels.push_back(tunnel);
    } else if (unknownLink) {
      lists.unconfirmedTunnels.push_back(tunnel);
    } else {
      lists.tunnels.push_back(tunnel);
    }
  }
}

// Builds the table in two passes, counting and then filling. Example with three sectors, bubble 1
// holding 1 and 2, bubble 2 holding 2: the counts 0, 1, 2, 0 add up to starts 0, 1, 3, 3, and the
// numbers are 1, 1, 2. Sector 2 owns entries 1 and 2, which are bubbles 1 and 2.
void buildMembership(std::uint32_t sectorCount, const std::vector<Bubble>& bubbles,
                     BubbleMembership& membership) {
  // A member list may name a sector twice (a self-warp at the entrance), so
  // each pass counts a sector once per bubble by its last bubble seen.
  std::vector<std::uint32_t> last(sectorCount, 0);
  membership.start.assign(std::size_t{sectorCount} + 1, 0);
  std::uint32_t number = 0;
  for (const Bubble& bubble : bubbles) {
    ++number;
    for (std::uint16_t m : bubble.members) {
      if (last[m - 1] != number) {
        last[m - 1] = number;
        // Sector m is counted at index m, one past its own slot, so that after the summing start[m
        // - 1] is where its numbers begin.
        ++membership.start[m];
      }
    }
  }
  for (std::uint32_t s = 1; s <= sectorCount; ++s) {
    membership.start[s] += membership.start[s - 1];
  }
  membership.bubbles.resize(membership.start[sectorCount]);
  // These are write positions that advance during the fill; `start` itself must stay as summed.
  std::vector<std::size_t> fill(membership.start.begin(), membership.start.end() - 1);
  // The marks of the first pass must go: a sector still marked with the last bubble that holds it
  // would not get that bubble's number in the second.
  std::fill(last.begin(), last.end(), 0);
  number = 0;
  for (const Bubble& bubble : bubbles) {
    ++number;
    for (std::uint16_t m : bubble.members) {
      if (last[m - 1] != number) {
        last[m - 1] = number;
        // Bubbles are taken in ascending number, so each sector's numbers come out ascending. The
        // binary search in holds, the merge in commonBubbles and the use of front() as the lowest
        // number rely on this.
        membership.bubbles[fill[m - 1]++] = number;
      }
    }
  }
}

bool holds(const SectorLists& lists, std::uint16_t s, std::uint32_t bubble) {
  const std::span<const std::uint32_t> numbers = bubblesHolding(lists, s);
  return std::binary_search(numbers.begin(), numbers.end(), bubble);
}

void findOneWayWarps(const Universe& universe, const std::vector<Bubble>* bubbles,
                     SectorLists& lists) {
  const std::uint32_t count = universe.sectorCount;
  for (std::uint32_t s = 1; s <= count; ++s) {
    const auto from = static_cast<std::uint16_t>(s);
    for (const Warp& out : outWarpsOf(universe, from)) {
      const std::uint16_t to = out.sector;
      const Sector& target = sectorAt(universe, to);
      // Skips self-warps, targets whose own warps are not known, and two-way warps.
      if (to == from || target.outCount == 0 || hasOutWarp(target, from)) {
        continue;
      }
      OneWayWarp warp;
      warp.from = from;
      warp.to = to;
      warp.toExplored = target.explored != 0;
      warp.terraWarps = terraOf(lists, from);
      if (bubbles != nullptr) {
        const std::span<const std::uint32_t> fromNumbers = bubblesHolding(lists, from);
        const std::span<const std::uint32_t> toNumbers = bubblesHolding(lists, to);
        warp.fromBubbleCount = static_cast<std::uint32_t>(fromNumbers.size());
        warp.fromBubble = fromNumbers.empty() ? 0 : fromNumbers.front();
        warp.toBubbleCount = static_cast<std::uint32_t>(toNumbers.size());
        warp.toBubble = toNumbers.empty() ? 0 : toNumbers.front();
        for (std::uint32_t number : toNumbers) {
          // Membership numbers are 1-based, hence number - 1, and they must come from this same
          // bubble vector. Example: 40 warps to 41, bubble 2 holds both, and bubble 5 holds 41 as
          // a member other than an entrance. Bubble 2 fails because it holds 40, so the result is
          // 5. Stopping at the first match gives the lowest number.
          if (!hasEntrance((*bubbles)[number - 1], to) && !holds(lists, from, number)) {
            warp.backDoorOf = number;
            break;
          }
        }
      }
      lists.oneWayWarps.push_back(warp);
    }
  }
}

// How many bubbles hold both a and b, and the first of them.
void commonBubbles(const SectorLists& lists, std::uint16_t a, std::uint16_t b, PortPair& pair) {
  // Merges two ascending lists. With 1, 4, 6 and 4, 5, 6 the first common bubble is 4 and the
  // count 2. Without membership both lists are empty and the pair keeps its zeros. The pair must
  // come in with a count of 0, as that is how the first match is recognised.
  const std::span<const std::uint32_t> x = bubblesHolding(lists, a);
  const std::span<const std::uint32_t> y = bubblesHolding(lists, b);
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < x.size() && j < y.size()) {
    if (x[i] < y[j]) {
      ++i;
    } else if (y[j] < x[i]) {
      ++j;
    } else {
      if (pair.bubbleCount++ == 0) {
        pair.bubble = x[i];
      }
      ++i;
      ++j;
    }
  }
}

void findPortPairs(const Universe& universe, SectorLists& lists) {
  const std::uint32_t count = universe.sectorCount;
  for (std::uint32_t s = 1; s <= count; ++s) {
    const auto a = static_cast<std::uint16_t>(s);
    const Sector& first = sectorAt(universe, a);
    if (!isTradingPort(first.portClass)) {
      continue;
    }
    // Each two-way warp is met from both sides; the lower side takes it.
    for (const Warp& out : outWarpsOf(universe, a)) {
      const std::uint16_t b = out.sector;
      // Testing b > a also passes over self-warps and puts the lower number first in the record.
      // An empty route must hold no pair for the skip below to work.
      const TradeRoute route = b > a ? portPairRoute(universe, a, b) : TradeRoute{};
      if (!route.pair) {
        continue;
      }
      const Sector& second = sectorAt(universe, b);
      PortPair pair;
      pair.sectors[0] = a;
      pair.sectors[1] = b;
      pair.classes[0] = first.portClass;
      pair.classes[1] = second.portClass;
      pair.sells[0] = route.firstSells;
      pair.sells[1] = route.secondSells;
      pair.confirmed = first.portUnconfirmed == 0 && second.portUnconfirmed == 0;
      pair.terraWarps = std::min(terraOf(lists, a), terraOf(lists, b));
      pair.stock = pairStockOf(universe, a, b, route.firstSells, route.secondSells);
      commonBubbles(lists, a, b, pair);
      lists.portPairs.push_back(pair);
    }
  }
}

// Every member of a found bubble that is unexplored or known only from plots,
// once, with the bubbles that hold it.
void findScoutSectors(const Universe& universe, SectorLists& lists) {
  const std::uint16_t stardock = universe.stardockSector;
  // A Stardock number of 0 or beyond the last sector falls back to Terra, since the number is used
  // as the start of a walk.
  lists.scoutFrom = stardock >= 1 && stardock <= universe.sectorCount ? stardock : TERRA;
  // The distances from Terra are already in the lists, so a second walk is made only for another
  // starting sector.
  const std::vector<std::uint16_t> fromStardock = lists.scoutFrom == TERRA
                                                      ? std::vector<std::uint16_t>()
                                                      : measureFrom(universe, lists.scoutFrom);
  const std::vector<std::uint16_t>& warps =
      lists.scoutFrom == TERRA ? lists.terraWarps : fromStardock;
  for (std::uint32_t s = 1; s <= universe.sectorCount; ++s) {
    const auto sector = static_cast<std::uint16_t>(s);
    const Sector& record = sectorAt(universe, sector);
    const bool plotOnly = record.knownFrom == KNOWN_FROM_PLOT;
    const bool unexplored = record.explored == 0;
    const std::size_t holders = bubblesHolding(lists, sector).size();
    // The two conditions are independent and both are recorded; a sector that meets both still
    // gives one entry.
    if ((plotOnly || unexplored) && holders != 0) {
      lists.scout.push_back(
          {sector, static_cast<std::uint32_t>(holders), warps[s - 1], plotOnly, unexplored});
    }
  }
  // NO_TERRA_COURSE is the largest distance, so sectors with no course come
  // after the others of their count.
  std::sort(lists.scout.begin(), lists.scout.end(), [](const ScoutSector& x, const ScoutSector& y) {
    // More bubbles come first, so this key compares downwards while the distance and the sector
    // number below compare upwards.
    if (x.bubbleCount != y.bubbleCount) {
      return x.bubbleCount > y.bubbleCount;
    }
    return std::make_tuple(x.warpsFromStardock, x.sector) <
           std::make_tuple(y.warpsFromStardock, y.sector);
  });
}

void sortLists(SectorLists& lists) {
  const bool byTerra = lists.order == ListOrder::BY_TERRA_DISTANCE;
  // NO_TERRA_COURSE is the largest key, so sectors with no course sort last.
  auto distance = [byTerra](std::uint16_t terraWarps) {
    return byTerra ? terraWarps : std::uint16_t{0};
  };
  std::sort(lists.deadEnds.begin(), lists.deadEnds.end(), [&](const DeadEnd& x, const DeadEnd& y) {
    return std::make_tuple(distance(x.terraWarps), x.sector) <
           std::make_tuple(distance(y.terraWarps), y.sector);
  });
  const std::vector<std::uint16_t>& chains = lists.tunnelSectors;
  for (std::vector<Tunnel>* tunnels :
       {&lists.tunnels, &lists.unconfirmedTunnels, &lists.oneWayTunnels}) {
    std::sort(tunnels->begin(), tunnels->end(), [&](const Tunnel& x, const Tunnel& y) {
      // Several tunnels may start at one mouth, so the first sector of the chain breaks the tie;
      // no two chains share a sector.
      return std::make_tuple(distance(x.terraWarps), x.mouths[0], chains[x.chainStart]) <
             std::make_tuple(distance(y.terraWarps), y.mouths[0], chains[y.chainStart]);
    });
  }
  std::sort(lists.oneWayWarps.begin(), lists.oneWayWarps.end(),
            [&](const OneWayWarp& x, const OneWayWarp& y) {
              return std::make_tuple(distance(x.terraWarps), x.from, x.to) <
                     std::make_tuple(distance(y.terraWarps), y.from, y.to);
            });
  std::sort(lists.portPairs.begin(), lists.portPairs.end(),
            [&](const PortPair& x, const PortPair& y) {
              return std::make_tuple(distance(x.terraWarps), x.sectors[0], x.sectors[1]) <
                     std::make_tuple(distance(y.terraWarps), y.sectors[0], y.sectors[1]);
            });
  // NO_PERCENT is below every percentage, so pairs without one come last.
  lists.pairsByStock.resize(lists.portPairs.size());
  // Must come after portPairs is sorted, because these are positions in it.
  for (std::size_t i = 0; i < lists.portPairs.size(); ++i) {
    lists.pairsByStock[i] = static_cast<std::uint32_t>(i);
  }
  // Stability keeps ties in list order. Lowest percentages 40, none, 90, 40 give the indexes 2, 0,
  // 3, 1.
  std::stable_sort(
      lists.pairsByStock.begin(), lists.pairsByStock.end(), [&](std::uint32_t x, std::uint32_t y) {
        return lists.portPairs[x].stock.lowestPercent > lists.portPairs[y].stock.lowestPercent;
      });
}

}  // namespace

const char* pairKindName(PairKind kind) {
  switch (kind) {
    case PairKind::FUEL_ORE_ORGANICS: return "Fuel Ore & Organics";
    case PairKind::FUEL_ORE_EQUIPMENT: return "Fuel Ore & Equipment";
    // Leaves the switch for the return below, so each path through the function returns a name.
    case PairKind::ORGANICS_EQUIPMENT: break;
  }
  return "Organics & Equipment";
}

// Gives 0 and 1 for Fuel Ore & Organics, 0 and 2 for Fuel Ore & Equipment, and 1 and 2 for
// Organics & Equipment.
void pairKindCommodities(PairKind kind, unsigned (&commodities)[2]) {
  // Fuel Ore is the first of a kind that has it, Equipment the second.
  commodities[0] = kind == PairKind::ORGANICS_EQUIPMENT ? 1 : 0;
  commodities[1] = kind == PairKind::FUEL_ORE_ORGANICS ? 1 : 2;
}

PairStock pairStockOf(const Universe& universe, std::uint16_t a, std::uint16_t b, unsigned aSells,
                      unsigned bSells) {
  const SectorFacts* facts[2] = {sectorFactsOf(universe, a), sectorFactsOf(universe, b)};
  // Missing facts, an unknown figure and a negative one all end as NO_PERCENT, so the loops below
  // have one case to handle.
  auto percentOf = [&facts](unsigned port, unsigned commodity) {
    const SectorFacts* f = facts[port];
    // A negative figure (only a damaged export holds one) ranks as none.
    return f != nullptr && factKnown(f->portPercent[commodity], f->portUpdate) &&
                   f->portPercent[commodity] >= 0
               ? std::int32_t{f->portPercent[commodity]}
               : NO_PERCENT;
  };
  PairStock best;
  bool found = false;
  // From the kind that pays most down, so that a tie keeps the first.
  for (PairKind kind :
       {PairKind::ORGANICS_EQUIPMENT, PairKind::FUEL_ORE_EQUIPMENT, PairKind::FUEL_ORE_ORGANICS}) {
    unsigned c[2];
    pairKindCommodities(kind, c);
    const unsigned x = 1U << c[0];
    const unsigned y = 1U << c[1];
    // A kind is open when one port sells one of its commodities and the other port sells the
    // other, either way round. With aSells 1 (Fuel Ore) and bSells 6 (Organics and Equipment),
    // both Fuel Ore kinds are open, while Organics & Equipment is not, as a sells neither.
    const bool open =
        ((aSells & x) != 0 && (bSells & y) != 0) || ((aSells & y) != 0 && (bSells & x) != 0);
    if (!open) {
      continue;
    }
    std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
    for (unsigned port = 0; port < 2; ++port) {
      for (unsigned commodity : c) {
        const std::int32_t p = percentOf(port, commodity);
        // One unknown figure makes the result unknown for good: 80, 35, 60, 90 give 35, but
        // without the 60 the result is NO_PERCENT. The large starting value gives way to the first
        // known figure.
        lowest = p == NO_PERCENT || lowest == NO_PERCENT ? NO_PERCENT : std::min(lowest, p);
      }
    }
    // The strict comparison keeps the earlier, better paying kind on a tie. `found` is needed when
    // the first open kind has no percentage: -1 is not above the default -1, and the default kind
    // would stay.
    if (!found || lowest > best.lowestPercent) {
      best = {kind, lowest};
      found = true;
    }
  }
  return best;
}

// Example: out-warps to 2 and 3 and in-warps from 3 and 4 give 3 neighbours, as sector 3 is
// counted once, with the out-warps. The result is not capped; the cap is applied where the counts
// are stored.
std::uint32_t countNeighbours(const Universe& universe, std::uint16_t s) {
  const Sector& sector = sectorAt(universe, s);
  std::uint32_t count = 0;
  // Out-warps hold no sector twice; an in-warp adds a neighbour unless the
  // sector also warps back to it.
  for (const Warp& out : outWarpsOf(universe, s)) {
    if (out.sector != s) {
      ++count;
    }
  }
  for (const Warp& in : inWarpsOf(universe, s)) {
    if (in.sector != s && !hasOutWarp(sector, in.sector)) {
      ++count;
    }
  }
  return count;
}

SectorLists buildSectorLists(const Universe& universe, const std::vector<Bubble>* bubbles,
                             ListOrder order) {
  SectorLists lists;
  lists.order = order;
  const std::uint32_t count = universe.sectorCount;
  lists.neighbours.resize(count);
  for (std::uint32_t s = 1; s <= count; ++s) {
    lists.neighbours[s - 1] = static_cast<std::uint8_t>(std::min<std::uint32_t>(
        countNeighbours(universe, static_cast<std::uint16_t>(s)), NEIGHBOUR_CAP));
  }
  lists.terraWarps = measureFrom(universe, TERRA);
  // A null pointer and an empty vector differ: an empty vector still sets membershipKnown and
  // builds a table in which no sector has a bubble.
  if (bubbles != nullptr) {
    lists.membershipKnown = true;
    lists.bubbleCount = static_cast<std::uint32_t>(bubbles->size());
    buildMembership(count, *bubbles, lists.membership);
  }
  // The finders need the neighbour counts, distances and membership filled above. Scouting runs
  // only with bubbles and sorts its own list, so it stands outside sortLists.
  findDeadEnds(universe, lists);
  findTunnels(universe, lists);
  findOneWayWarps(universe, bubbles, lists);
  findPortPairs(universe, lists);
  sortLists(lists);
  if (bubbles != nullptr) {
    findScoutSectors(universe, lists);
  }
  return lists;
}

// The span views the shared vector without copying, so it must not be used after that vector
// grows. The same holds for chainOf.
std::span<const std::uint16_t> corridorOf(const SectorLists& lists, const DeadEnd& deadEnd) {
  return std::span<const std::uint16_t>(lists.corridorSectors)
      .subspan(deadEnd.corridorStart, deadEnd.length);
}

std::span<const std::uint16_t> chainOf(const SectorLists& lists, const Tunnel& tunnel) {
  return std::span<const std::uint16_t>(lists.tunnelSectors)
      .subspan(tunnel.chainStart, tunnel.length);
}

std::span<const std::uint32_t> bubblesHolding(const SectorLists& lists, std::uint16_t s) {
  if (lists.membership.start.empty()) {
    return {};
  }
  // Entries s - 1 and s bound the numbers of sector s; the extra last entry of `start` makes this
  // work for the last sector too. Equal bounds give an empty span.
  const std::size_t first = lists.membership.start[s - 1];
  const std::size_t last = lists.membership.start[s];
  return std::span<const std::uint32_t>(lists.membership.bubbles).subspan(first, last - first);
}

}  // namespace covescope
