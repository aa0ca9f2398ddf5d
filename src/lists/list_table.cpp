#include "lists/list_table.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "universe/port_names.h"

namespace covescope {

namespace {

// "Fuel Ore and Equipment", the longest text one port of a pair can carry to
// the other: a pair needs one commodity going each way, so at most two go one
// way.
constexpr std::size_t COMMODITY_COLUMN = 22;

const char* const NONE_CELL = "-";

std::string numberCell(std::uint32_t n, bool none = false) {
  return none ? NONE_CELL : std::to_string(n);
}

std::string terraCell(std::uint16_t warps) { return numberCell(warps, warps == NO_TERRA_COURSE); }

const char* yesNo(bool value) { return value ? "yes" : "no"; }

// The sectors blank-separated, unexplored ones in brackets.
std::string sectorsCell(const Universe& universe, std::span<const std::uint16_t> sectors) {
  std::string cell;
  for (std::uint16_t s : sectors) {
    if (!cell.empty()) {
      cell += ' ';
    }
    const bool explored = sectorAt(universe, s).explored != 0;
    if (!explored) {
      cell += '[';
    }
    cell += std::to_string(s);
    if (!explored) {
      cell += ']';
    }
  }
  return cell;
}

std::string bubbleCell(std::uint32_t first, std::uint32_t count) {
  if (count == 0) {
    return NONE_CELL;
  }
  std::string cell = std::to_string(first);
  if (count > 1) {
    cell += '+';
    cell += std::to_string(count - 1);
  }
  return cell;
}

std::string classCell(const Universe& universe, std::uint16_t sector, unsigned portClass) {
  std::string cell = sectorAt(universe, sector).portUnconfirmed != 0 ? "*" : "";
  cell += portClassLetters(portClass);
  return cell;
}

std::string commodityCell(unsigned commodities) {
  std::string text = commodityList(commodities);
  return text.empty() ? std::string(NONE_CELL) : text;
}

ListColumn left(std::string_view heading, std::size_t width) {
  return {std::string(heading), ColumnAlign::LEFT, std::max(heading.size(), width)};
}

ListColumn right(std::string_view heading, std::size_t width) {
  return {std::string(heading), ColumnAlign::RIGHT, std::max(heading.size(), width)};
}

// The words and numbers of fixed width: their headings are the widest cells.
ListColumn word(std::string_view heading) { return left(heading, 0); }
ListColumn number(std::string_view heading) { return right(heading, 0); }

ListColumn freeText(std::string_view heading) {
  return {std::string(heading), ColumnAlign::LEFT, 0};
}

// The numbers blank-separated.
std::string numbersCell(std::span<const std::uint32_t> numbers) {
  std::string cell;
  for (std::uint32_t n : numbers) {
    if (!cell.empty()) {
      cell += ' ';
    }
    cell += std::to_string(n);
  }
  return cell;
}

ListTable deadEndTable(const Universe& universe, const SectorLists& lists) {
  const unsigned w = sectorNumberWidth(universe);
  ListTable table{ListKind::DEAD_ENDS,
                  "Dead ends",
                  "",
                  {right("Dead end", w), number("Terra"), number("Length"), right("Mouth", w),
                   word("Two-way"), word("Explored"), freeText("Corridor")},
                  {}};
  for (const DeadEnd& d : lists.deadEnds) {
    const std::span<const std::uint16_t> corridor = corridorOf(lists, d);
    ListRow row;
    row.cells = {numberCell(d.sector),
                 terraCell(d.terraWarps),
                 numberCell(d.length),
                 numberCell(d.mouth, d.mouth == 0),
                 d.allTwoWay    ? "yes"
                 : d.oneWayLink ? "no"
                                : "?",
                 yesNo(d.unexplored == 0),
                 sectorsCell(universe, corridor)};
    row.sectors.assign(corridor.begin(), corridor.end());
    if (d.mouth != 0) {
      row.sectors.push_back(d.mouth);
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

ListTable tunnelTable(const Universe& universe, const SectorLists& lists) {
  const unsigned w = sectorNumberWidth(universe);
  ListTable table{ListKind::TUNNELS,
                  "Tunnels",
                  "",
                  {right("Mouth", w), right("Mouth", w), number("Terra"), number("Length"),
                   word("Explored"), freeText("Tunnel")},
                  {}};
  for (const Tunnel& t : lists.tunnels) {
    const std::span<const std::uint16_t> chain = chainOf(lists, t);
    ListRow row;
    row.cells = {numberCell(t.mouths[0]), numberCell(t.mouths[1]),  terraCell(t.terraWarps),
                 numberCell(t.length),    yesNo(t.unexplored == 0), sectorsCell(universe, chain)};
    row.sectors.assign(chain.begin(), chain.end());
    row.sectors.push_back(t.mouths[0]);
    row.sectors.push_back(t.mouths[1]);
    table.rows.push_back(std::move(row));
  }
  return table;
}

ListTable oneWayTable(const Universe& universe, const SectorLists& lists) {
  const unsigned w = sectorNumberWidth(universe);
  ListTable table{ListKind::ONE_WAY_WARPS,
                  "One-way warps",
                  "",
                  {right("From", w), right("To", w), number("Terra"), word("Explored")},
                  {}};
  std::size_t bubbleWidth = 0;
  for (const OneWayWarp& warp : lists.oneWayWarps) {
    ListRow row;
    row.cells = {numberCell(warp.from), numberCell(warp.to), terraCell(warp.terraWarps),
                 yesNo(warp.toExplored)};
    if (lists.membershipKnown) {
      row.cells.push_back(bubbleCell(warp.fromBubble, warp.fromBubbleCount));
      row.cells.push_back(bubbleCell(warp.toBubble, warp.toBubbleCount));
      row.cells.push_back(bubbleCell(warp.backDoorOf, warp.backDoorOf != 0));
      for (std::size_t i = row.cells.size() - 3; i < row.cells.size(); ++i) {
        bubbleWidth = std::max(bubbleWidth, row.cells[i].size());
      }
    }
    row.sectors = {warp.from, warp.to};
    table.rows.push_back(std::move(row));
  }
  // The bubble columns are as wide as their longest cell, all three alike.
  if (lists.membershipKnown) {
    table.columns.push_back(right("From bubble", bubbleWidth));
    table.columns.push_back(right("To bubble", bubbleWidth));
    table.columns.push_back(right("Back door", bubbleWidth));
  }
  return table;
}

ListTable portPairTable(const Universe& universe, const SectorLists& lists) {
  const unsigned w = sectorNumberWidth(universe);
  ListTable table{
      ListKind::PORT_PAIRS,
      "Port pairs",
      "",
      {right("Port", w), word("Class"), right("Port", w), word("Class"), number("Terra"),
       word("Confirmed"), left("First sells", COMMODITY_COLUMN), freeText("Second sells")},
      {}};
  for (const PortPair& p : lists.portPairs) {
    ListRow row;
    row.cells = {numberCell(p.sectors[0]),  classCell(universe, p.sectors[0], p.classes[0]),
                 numberCell(p.sectors[1]),  classCell(universe, p.sectors[1], p.classes[1]),
                 terraCell(p.terraWarps),   yesNo(p.confirmed),
                 commodityCell(p.sells[0]), commodityCell(p.sells[1])};
    row.sectors = {p.sectors[0], p.sectors[1]};
    table.rows.push_back(std::move(row));
  }
  return table;
}

ListTable scoutTable(const Universe& universe, const SectorLists& lists) {
  const unsigned w = sectorNumberWidth(universe);
  const bool fromStardock = lists.scoutFrom == universe.stardockSector && lists.scoutFrom != 0;
  const char* from = fromStardock ? "Stardock" : "Terra";
  const char* fromText = fromStardock ? "the Stardock" : "Terra";
  ListTable table{
      ListKind::SCOUT,
      "Where to scout",
      std::string("The bubbles' members not explored or known only from plots, whose visit would "
                  "confirm or break the bubbles that hold them: most bubbles first, then fewest "
                  "warps from ") +
          fromText + ".",
      {right("Sector", w), number("Bubbles"), number(from), word("Plot only"), word("Explored"),
       freeText("Held by")},
      {}};
  for (const ScoutSector& scout : lists.scout) {
    ListRow row;
    row.cells = {
        numberCell(scout.sector),           numberCell(scout.bubbleCount),
        terraCell(scout.warpsFromStardock), yesNo(scout.plotOnly),
        yesNo(!scout.unexplored),           numbersCell(bubblesHolding(lists, scout.sector))};
    row.sectors = {scout.sector};
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace

std::vector<ListTable> buildListTables(const Universe& universe, const SectorLists& lists) {
  std::vector<ListTable> tables;
  tables.reserve(5);
  tables.push_back(deadEndTable(universe, lists));
  tables.push_back(tunnelTable(universe, lists));
  tables.push_back(oneWayTable(universe, lists));
  tables.push_back(portPairTable(universe, lists));
  if (lists.membershipKnown) {
    tables.push_back(scoutTable(universe, lists));
  }
  return tables;
}

}  // namespace covescope
