/*
 * Turns the universe and its lists into console lines, either for one sector or for the whole map.
 * The text for a sector has two parts: its bubbles, which need the search's result, and its place,
 * port and neighbours, which do not, so the second part can also be had alone. The text for the
 * map comes from one pass over the sectors for ports and exploration, another over the warps, and
 * then the lists. Nothing here writes to the console or changes what it reads; each function
 * returns its lines in the order they are to be shown.
 */
#include "lists/console_lines.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <string_view>
#include <utility>

#include "lists/fact_text.h"
#include "universe/port_trade.h"
#include "universe/sector_facts.h"

namespace covescope {

namespace {

std::string prefix(std::uint16_t sector) { return "Sector " + std::to_string(sector) + ": "; }

// Just a count of exactly 1 takes the singular, so none reads "0 sectors".
std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
  std::string text = std::to_string(count);
  text += ' ';
  text += count == 1 ? one : many;
  return text;
}

// "240", "240 and 310", "240, 260 and 310".
std::string joinSectors(const std::vector<std::uint16_t>& sectors) {
  std::string text;
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    if (i > 0) {
      // The separator goes before each sector but the first, and the last one's is " and ": with
      // three sectors, i = 1 gives ", " and i = 2 gives " and ". An empty list gives empty text,
      // so a caller that wants words for "none" has to test for it first.
      text += i + 1 == sectors.size() ? " and " : ", ";
    }
    text += std::to_string(sectors[i]);
  }
  return text;
}

// A time of the facts as a date and time in UTC, so that the line is the same
// wherever the program runs.
std::string factTime(std::int32_t seconds) { return factTimeText(seconds); }

std::string timeRange(std::int32_t oldest, std::int32_t newest) {
  // The newest time alone decides whether there is a range: when it is FACT_TIME_NEVER, the oldest
  // is not looked at. Equal ends are shown as one time, without "oldest" and "newest".
  if (newest == FACT_TIME_NEVER) {
    return "none known";
  }
  return oldest == newest ? factTime(newest)
                          : "oldest " + factTime(oldest) + ", newest " + factTime(newest);
}

// How many sectors hold each kind of fact, and the range of the update times.
void addFactLines(const FactSummary& facts, std::vector<std::string>& lines) {
  lines.push_back("Sectors with facts: " + std::to_string(facts.sectors));
  // The order of the rows is the order of the printed lines, and the labels are what a script
  // matches on.
  const std::pair<const char*, std::uint32_t> kinds[] = {
      {"Fighters", facts.fighters},
      {"Fighter types", facts.fighterTypes},
      {"Armid mines", facts.armidMines},
      {"Limpet mines", facts.limpetMines},
      {"Density", facts.density},
      {"Anomaly", facts.anomaly},
      {"Navigation hazard", facts.navHaz},
      {"Port amounts", facts.portAmounts},
      {"Port percentages", facts.portPercents},
  };
  for (const auto& [label, count] : kinds) {
    lines.push_back("  " + std::string(label) + ": " + std::to_string(count));
  }
  lines.push_back("Sector update times: " +
                  timeRange(facts.oldestSectorUpdate, facts.newestSectorUpdate));
  lines.push_back("Port update times: " +
                  timeRange(facts.oldestPortUpdate, facts.newestPortUpdate));
}

std::string bubbleLine(std::uint16_t sector, const Bubble& bubble, std::uint32_t number) {
  // The size leaves the entrances out: a bubble of 12 members with 2 entrances reads "10 sectors,
  // entrances ...". The entrances are then named one by one.
  std::string line = prefix(sector) + "in bubble " + std::to_string(number) + " of the report (" +
                     plural(bubble.memberCount() - bubble.entranceCount(), "sector", "sectors") +
                     (bubble.entranceCount() == 1 ? ", entrance " : ", entrances ") +
                     joinSectors(bubble.entrances) + ")";
  if (hasEntrance(bubble, sector)) {
    line += bubble.entranceCount() == 1 ? ", as its entrance" : ", as one of its entrances";
  }
  return line + ".";
}

// A mouth of 0 means the corridor has none because it runs into another dead end, so the number
// must not be printed as a sector.
std::string corridorEnd(const DeadEnd& deadEnd) {
  return deadEnd.mouth != 0 ? "mouth " + std::to_string(deadEnd.mouth)
                            : std::string("ending at another dead end");
}

// The special classes are answered first, then a number that is no trading class is shown as it
// stands, so portClassLetters is asked about trading ports only.
std::string portText(const Sector& sector) {
  switch (sector.portClass) {
    case PORT_NONE: return "no port";
    case PORT_STARDOCK: return "the Stardock";
    case PORT_CLASS0: return "a Class 0 port";
    default: break;
  }
  if (!isTradingPort(sector.portClass)) {
    return "a port of unknown class " + std::to_string(sector.portClass);
  }
  std::string text = "port ";
  text += portClassLetters(sector.portClass);
  if (sector.portUnconfirmed != 0) {
    text += ", from the database, not confirmed by a port capture";
  }
  return text;
}

}  // namespace

std::vector<std::string> findSectorLines(const Universe& universe, const SectorLists& lists,
                                         const std::vector<Bubble>& bubbles, std::uint16_t sector) {
  std::vector<std::string> lines;
  const std::string head = prefix(sector);
  const std::span<const std::uint32_t> numbers = bubblesHolding(lists, sector);
  // Report numbers start at 1 and the vector at 0, hence number - 1. The index is not checked:
  // bubbles in another order would describe the wrong one, and a shorter vector would be read past
  // its end.
  for (std::uint32_t number : numbers) {
    lines.push_back(bubbleLine(sector, bubbles[number - 1], number));
  }
  if (numbers.empty()) {
    lines.push_back(head + "in no bubble found.");
  }
  std::vector<std::string> place = findSectorPlaceLines(universe, lists, sector);
  lines.insert(lines.end(), std::make_move_iterator(place.begin()),
               std::make_move_iterator(place.end()));
  return lines;
}

std::vector<std::string> findSectorPlaceLines(const Universe& universe, const SectorLists& lists,
                                              std::uint16_t sector) {
  std::vector<std::string> lines;
  const std::string head = prefix(sector);
  // Shared by both loops below: the line saying the sector is in neither is added only when no
  // corridor and no tunnel held it. Neither loop stops at its first match, so a sector held by
  // several corridors gets a line for each.
  bool placed = false;
  for (const DeadEnd& deadEnd : lists.deadEnds) {
    const std::span<const std::uint16_t> corridor = corridorOf(lists, deadEnd);
    // Tested before the corridor is searched, so that the dead end itself gets the line of its own
    // kind and not also the one for sectors along the corridor.
    if (deadEnd.sector == sector) {
      lines.push_back(head + "a dead end; its corridor has " +
                      plural(deadEnd.length, "sector", "sectors") + ", " + corridorEnd(deadEnd) +
                      ".");
      placed = true;
    } else if (std::find(corridor.begin(), corridor.end(), sector) != corridor.end()) {
      lines.push_back(head + "in the corridor of the dead end " + std::to_string(deadEnd.sector) +
                      " (" + plural(deadEnd.length, "sector", "sectors") + ", " +
                      corridorEnd(deadEnd) + ").");
      placed = true;
    }
  }
  for (const Tunnel& tunnel : lists.tunnels) {
    const std::span<const std::uint16_t> chain = chainOf(lists, tunnel);
    if (std::find(chain.begin(), chain.end(), sector) != chain.end()) {
      lines.push_back(head + "in the tunnel between " + std::to_string(tunnel.mouths[0]) + " and " +
                      std::to_string(tunnel.mouths[1]) + " (" +
                      plural(tunnel.length, "sector", "sectors") + ").");
      placed = true;
    }
  }
  if (!placed) {
    lines.push_back(head + "in no dead end corridor and no tunnel.");
  }

  const Sector& record = sectorAt(universe, sector);
  lines.push_back(head + portText(record) + ".");
  const std::uint32_t neighbours = countNeighbours(universe, sector);
  lines.push_back(
      head +
      (record.explored != 0
           ? "explored, " + plural(neighbours, "neighbour", "neighbours")
           : "not explored, " + plural(neighbours, "neighbour", "neighbours") + " known") +
      ".");
  return lines;
}

// Each warp is met once, from the sector it leaves, and sorted by what the other end knows. With
// warps 1>2, 2>1, 1>3, 2>4 and 4>4, and none out of 3, the total is 5: one two-way pair (1 and 2),
// one into unknown (1>3), one one-way (2>4) and one to itself (4>4). A pair stands for two warps,
// so the kinds add up to the total only with the pairs doubled.
WarpCounts countWarps(const Universe& universe) {
  WarpCounts counts;
  const std::uint32_t count = universe.sectorCount;
  // The counter is wider than a sector number: a 16-bit one would wrap at 65535 and never pass a
  // count that high.
  for (std::uint32_t s = 1; s <= count; ++s) {
    const auto from = static_cast<std::uint16_t>(s);
    const Sector& sector = sectorAt(universe, from);
    counts.total += sector.outCount;
    for (const Warp& warp : outWarpsOf(universe, from)) {
      const std::uint16_t to = warp.sector;
      const Sector& target = sectorAt(universe, to);
      // This test has to come first: a warp to its own sector would also pass as one with a way
      // back, and since from < to is false for it, it would be counted under no kind.
      if (to == from) {
        ++counts.toSelf;
      } else if (hasOutWarp(target, from)) {
        // Met once from each side: the lower side counts the pair.
        if (from < to) {
          ++counts.twoWayPairs;
        }
      } else if (target.outCount == 0) {
        // With none of the target's warps known, the lack of a way back proves nothing, so the
        // warp is kept apart from the one-way ones.
        ++counts.intoUnknown;
      } else {
        ++counts.oneWay;
      }
    }
  }
  return counts;
}

std::vector<std::string> universeInfoLines(const Universe& universe, const SectorLists& lists) {
  std::uint32_t explored = 0;
  std::uint32_t withWarps = 0;
  // Index = port class 1..8; 0 holds the total.
  std::uint32_t confirmed[9] = {};
  std::uint32_t unconfirmed[9] = {};
  const std::uint32_t count = universe.sectorCount;
  for (std::uint32_t s = 1; s <= count; ++s) {
    const Sector& sector = sectorAt(universe, s);
    explored += sector.explored != 0 ? 1U : 0U;
    withWarps += sector.outCount > 0 ? 1U : 0U;
    if (isTradingPort(sector.portClass)) {
      // The port's class is used as the index, so the trading port test above is also what keeps
      // other class numbers from reaching the arrays. Each port is counted twice in its array,
      // under its class and in slot 0.
      std::uint32_t* counts = sector.portUnconfirmed != 0 ? unconfirmed : confirmed;
      ++counts[sector.portClass];
      ++counts[0];  // all classes
    }
  }
  const WarpCounts warps = countWarps(universe);
  std::vector<std::string> lines;
  lines.push_back("Universe: " + plural(count, "sector", "sectors"));
  lines.push_back("Sectors explored: " + std::to_string(explored));
  lines.push_back("Sectors with known warps: " + std::to_string(withWarps));
  lines.push_back("Warps: " + std::to_string(warps.total));
  lines.push_back("  Two-way pairs: " + std::to_string(warps.twoWayPairs));
  lines.push_back("  One-way: " + std::to_string(warps.oneWay));
  lines.push_back("  Into sectors with no known warps: " + std::to_string(warps.intoUnknown));
  // Left out when there are none, unlike the other warp lines, which are printed even at 0.
  if (warps.toSelf > 0) {
    lines.push_back("  To the same sector: " + std::to_string(warps.toSelf));
  }
  auto portCounts = [&](unsigned index) {
    return std::to_string(confirmed[index]) + " confirmed, " + std::to_string(unconfirmed[index]) +
           " unconfirmed";
  };
  lines.push_back("Ports: " + portCounts(0));
  for (unsigned portClass = 1; portClass <= 8; ++portClass) {
    lines.push_back("  " + std::string(portClassLetters(portClass)) + ": " + portCounts(portClass));
  }
  lines.push_back("Stardock: " + (universe.stardockSector != 0
                                      ? std::to_string(universe.stardockSector)
                                      : std::string("none known")));
  std::vector<std::uint16_t> class0;
  // A slot of 0 holds no sector. Skipping those here lets the empty list below mean "none known".
  for (std::uint16_t slot : universe.class0Sectors) {
    if (slot != 0) {
      class0.push_back(slot);
    }
  }
  lines.push_back("Class 0: " + (class0.empty() ? std::string("none known") : joinSectors(class0)));
  std::uint32_t unexploredEnds = 0;
  for (const DeadEnd& deadEnd : lists.deadEnds) {
    // Tests the sector at the closed end only; unexplored sectors along its corridor do not count.
    unexploredEnds += sectorAt(universe, deadEnd.sector).explored == 0 ? 1U : 0U;
  }
  lines.push_back("Dead ends: " + std::to_string(lists.deadEnds.size()) + " (" +
                  std::to_string(unexploredEnds) + " not explored)");
  lines.push_back("Tunnels: " + std::to_string(lists.tunnels.size()));
  // Without this test, an input that brought no facts would still print the whole block of counts.
  if (holdsSectorFacts(universe)) {
    addFactLines(summarizeFacts(universe), lines);
  }
  return lines;
}

}  // namespace covescope
