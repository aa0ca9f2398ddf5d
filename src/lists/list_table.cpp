/*
 * Turns the sector lists into tables of ready cell texts, one builder function per table, except
 * that tunnels not confirmed and one-way tunnels share one. A builder sets the headings and
 * widths, then walks its list in order and adds a row per item, holding the cells and the sectors
 * a filter looks at. Cells and columns are tied by position alone, so the two must change
 * together. Where a width depends on the longest cell, the columns are set only after the rows.
 * The bubble columns and the scout table depend on lists.membershipKnown.
 */
#include "lists/list_table.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "lists/fact_text.h"
#include "universe/port_names.h"
#include "universe/port_trade.h"
#include "universe/sector_facts.h"

namespace covescope {

namespace {

// "Fuel Ore and Equipment", the longest text one port of a pair can carry to
// the other: a pair needs one commodity going each way, so at most two go one
// way.
constexpr std::size_t COMMODITY_COLUMN = 22;

const char* const NONE_CELL = "-";

// The caller decides what counts as none, because 0 is a printable number here: numberCell(0)
// gives "0" and numberCell(0, true) gives "-". With none set, n is ignored.
std::string numberCell(std::uint32_t n, bool none = false) {
  return none ? NONE_CELL : std::to_string(n);
}

// NO_TERRA_COURSE is a marker and not a distance, so it must be caught before it is printed as a
// number; a distance of 0 still reads "0".
std::string terraCell(std::uint16_t warps) { return numberCell(warps, warps == NO_TERRA_COURSE); }

const char* yesNo(bool value) { return value ? "yes" : "no"; }

// The sectors blank-separated, unexplored ones in brackets.
std::string sectorsCell(const Universe& universe, std::span<const std::uint16_t> sectors) {
  std::string cell;
  for (std::uint16_t s : sectors) {
    // Each sector adds at least one digit, so an empty cell means the first sector, and no blank
    // ends up in front or at the end.
    if (!cell.empty()) {
      cell += ' ';
    }
    // The explored state is looked up per sector, so brackets can fall anywhere in the chain: 5, 7
    // and 9 with 7 unexplored read "5 [7] 9". An empty span gives an empty cell, not "-".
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

// count includes the bubble named by first. A count of 0 gives "-" whatever first holds, and that
// test also keeps count - 1 below from wrapping round, as count is unsigned.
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

// The letters come from portClass as the caller passes it, while the star comes from the sector's
// own record in the universe; the two are not compared.
std::string classCell(const Universe& universe, std::uint16_t sector, unsigned portClass) {
  std::string cell = sectorAt(universe, sector).portUnconfirmed != 0 ? "*" : "";
  cell += portClassLetters(portClass);
  return cell;
}

// A port that sells the other nothing gives an empty list text, which becomes "-" so that the
// column still holds a word when a script cuts the line.
std::string commodityCell(unsigned commodities) {
  std::string text = commodityList(commodities);
  return text.empty() ? std::string(NONE_CELL) : text;
}

// The given width is a lower limit: the heading always fits, so "Dead end" with sector numbers of
// 5 digits makes a column of 8. A width of 0 means the heading's own length.
ListColumn left(std::string_view heading, std::size_t width) {
  return {std::string(heading), ColumnAlign::LEFT, std::max(heading.size(), width)};
}

ListColumn right(std::string_view heading, std::size_t width) {
  return {std::string(heading), ColumnAlign::RIGHT, std::max(heading.size(), width)};
}

// The words and numbers of fixed width: their headings are the widest cells.
ListColumn word(std::string_view heading) { return left(heading, 0); }
// Suits values whose digits cannot outgrow the heading: a distance from Terra is 16 bits wide, at
// most 65535, and its 5 digits just fill "Terra".
ListColumn number(std::string_view heading) { return right(heading, 0); }

// Goes round left() because that would raise the width to the heading's length. A width of 0
// leaves cells unpadded, so a column after this one would not line up; each table here has it
// last.
ListColumn freeText(std::string_view heading) {
  return {std::string(heading), ColumnAlign::LEFT, 0};
}

// The numbers blank-separated.
std::string numbersCell(std::span<const std::uint32_t> numbers) {
  // Unlike bubbleCell, this writes out every number and gives an empty text, not "-", for an empty
  // span.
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
    // The cells must stand in the order of the columns above and be as many, since the list file
    // reads row.cells[i] for each column without a bounds check. In the Two-way cell allTwoWay is
    // asked first, then oneWayLink gives "no"; "?" is left for a dead end with neither flag.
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
    // A mouth of 0 stands for no mouth: it reads "-" in the cell and must not enter the sectors as
    // if it were sector 0.
    if (d.mouth != 0) {
      row.sectors.push_back(d.mouth);
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

ListTable tunnelTable(const Universe& universe, const SectorLists& lists) {
  const unsigned w = sectorNumberWidth(universe);
  // Two columns share the heading "Mouth", so a column can be told apart only by its position, not
  // by its heading.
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
    // Both mouths are added without a test for 0, unlike the mouth of a dead end.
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
  // Grows with the rows below, which is why the bubble columns join the table only after the loop.
  std::size_t bubbleWidth = 0;
  for (const OneWayWarp& warp : lists.oneWayWarps) {
    ListRow row;
    row.cells = {numberCell(warp.from), numberCell(warp.to), terraCell(warp.terraWarps),
                 yesNo(warp.toExplored)};
    if (lists.membershipKnown) {
      row.cells.push_back(bubbleCell(warp.fromBubble, warp.fromBubbleCount));
      row.cells.push_back(bubbleCell(warp.toBubble, warp.toBubbleCount));
      // The comparison serves as the count, 1 or 0: a back door of bubble 7 reads "7", none reads
      // "-", and no "+" can appear.
      row.cells.push_back(bubbleCell(warp.backDoorOf, warp.backDoorOf != 0));
      // Looks at the three bubble cells just added: with 7 cells in the row, i runs from 4 to 6.
      for (std::size_t i = row.cells.size() - 3; i < row.cells.size(); ++i) {
        bubbleWidth = std::max(bubbleWidth, row.cells[i].size());
      }
    }
    row.sectors = {warp.from, warp.to};
    table.rows.push_back(std::move(row));
  }
  // The bubble columns are as wide as their longest cell, all three alike.
  if (lists.membershipKnown) {
    // The order must be that of the cells pushed in the loop. The headings still set a minimum: a
    // longest cell of 4 characters gives widths of 11, 9 and 9.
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
    // The classes come from the pair itself and not from the sectors. Entry 0 of sectors, classes
    // and sells is the port called first in the headings, entry 1 the second.
    row.cells = {numberCell(p.sectors[0]),  classCell(universe, p.sectors[0], p.classes[0]),
                 numberCell(p.sectors[1]),  classCell(universe, p.sectors[1], p.classes[1]),
                 terraCell(p.terraWarps),   yesNo(p.confirmed),
                 commodityCell(p.sells[0]), commodityCell(p.sells[1])};
    row.sectors = {p.sectors[0], p.sectors[1]};
    table.rows.push_back(std::move(row));
  }
  return table;
}

// Any kind but the first two falls through to "one-way tunnel", so it is meant for the three
// tunnel kinds only. Its longest word sets the fixed width of the "In" column in passageTable.
std::string tunnelKindWord(ListKind kind) {
  return kind == ListKind::TUNNELS               ? "tunnel"
         : kind == ListKind::UNCONFIRMED_TUNNELS ? "not confirmed"
                                                 : "one-way tunnel";
}

// Serves two kinds: every kind other than ONE_WAY_TUNNELS takes the texts, columns and items of
// the unconfirmed tunnels, while the table keeps the kind as passed.
ListTable otherTunnelTable(const Universe& universe, const SectorLists& lists, ListKind kind) {
  const unsigned w = sectorNumberWidth(universe);
  const bool oneWay = kind == ListKind::ONE_WAY_TUNNELS;
  ListTable table{
      kind,
      oneWay ? "One-way tunnels" : "Tunnels not confirmed",
      oneWay ? "Chains shaped as tunnels with a one-way link: From and To in the way a ship passes "
               "it, the tunnel written that way; Through no: one-way links point both ways and no "
               "ship passes (From the lower mouth); Confirmed ?: a link is not known."
             : "Chains shaped as tunnels with a link not known (a warp into a sector none of whose "
               "warps are known): most are real tunnels, a visit settles them.",
      {},
      {}};
  // The same flag must steer the columns here and the cells in the loop: 8 of each for one-way
  // tunnels, 6 of each otherwise.
  if (oneWay) {
    table.columns = {right("From", w), right("To", w),    number("Terra"),  number("Length"),
                     word("Through"),  word("Confirmed"), word("Explored"), freeText("Tunnel")};
  } else {
    table.columns = {right("Mouth", w), right("Mouth", w), number("Terra"),
                     number("Length"),  word("Explored"),  freeText("Tunnel")};
  }
  for (const Tunnel& t : oneWay ? lists.oneWayTunnels : lists.unconfirmedTunnels) {
    const std::span<const std::uint16_t> chain = chainOf(lists, t);
    ListRow row;
    row.cells = {numberCell(t.mouths[0]), numberCell(t.mouths[1]), terraCell(t.terraWarps),
                 numberCell(t.length)};
    if (oneWay) {
      row.cells.emplace_back(yesNo(t.passable));
      // "Confirmed" reads "?" or "yes" and never "no".
      row.cells.emplace_back(t.unknownLink ? "?" : "yes");
    }
    row.cells.emplace_back(yesNo(t.unexplored == 0));
    row.cells.push_back(sectorsCell(universe, chain));
    row.sectors.assign(chain.begin(), chain.end());
    row.sectors.push_back(t.mouths[0]);
    row.sectors.push_back(t.mouths[1]);
    table.rows.push_back(std::move(row));
  }
  return table;
}

// The cells of each pair's stock first, so that the stock columns are as wide
// as their longest cell.
ListTable pairStockTable(const Universe& universe, const SectorLists& lists) {
  const unsigned w = sectorNumberWidth(universe);
  ListTable table{
      ListKind::PAIR_STOCK,
      "Port pairs by stock",
      "Kind: the two commodities a trader carries, one each way (A and B, in that order). Stock: "
      "a port's units on hand and percentage of the most it holds (? or - not known). Lowest: the "
      "lowest of the four percentages (- not all known), highest first.",
      {},
      {}};
  // Shared by all four stock columns, so that the figures of both ports get equal room.
  std::size_t stockWidth = 0;
  std::size_t bubbleWidth = 0;
  // pairsByStock holds positions in lists.portPairs, and its order is the ranking the rows keep.
  // The lookup is unchecked, so both must come from the same lists.
  for (std::uint32_t index : lists.pairsByStock) {
    const PortPair& p = lists.portPairs[index];
    unsigned c[2];
    // Fills c with commodities A and B of the kind. Both ports are then read in this order, so
    // "Stock A" means the same commodity in either half of the row.
    pairKindCommodities(p.stock.kind, c);
    ListRow row;
    const bool lowestKnown = p.stock.lowestPercent != NO_PERCENT;
    row.cells = {lowestKnown ? std::to_string(p.stock.lowestPercent) : std::string(NONE_CELL),
                 pairKindName(p.stock.kind)};
    // Each port adds three cells, its number and two stocks: 2 + 3 + 3 and the Terra cell make the
    // 9 fixed columns, and the bubble cell, if there is one, is the tenth.
    for (std::uint16_t port : p.sectors) {
      const SectorFacts* facts = sectorFactsOf(universe, port);
      row.cells.push_back(numberCell(port));
      for (unsigned commodity : c) {
        row.cells.push_back(stockText(commodityStock(facts, commodity)));
        stockWidth = std::max(stockWidth, row.cells.back().size());
      }
    }
    row.cells.push_back(terraCell(p.terraWarps));
    if (lists.membershipKnown) {
      row.cells.push_back(bubbleCell(p.bubble, p.bubbleCount));
      bubbleWidth = std::max(bubbleWidth, row.cells.back().size());
    }
    row.sectors = {p.sectors[0], p.sectors[1]};
    // The filter gets the kind as its enum number, while the cell shows its name; renaming a kind
    // leaves the filter alone, renumbering does not.
    row.filterValues.emplace_back("kind", std::to_string(static_cast<unsigned>(p.stock.kind)));
    // NO_PERCENT must not reach the filter as a number, or a pair with unknown stock would be
    // compared as if it had a percentage.
    if (lowestKnown) {
      row.filterValues.emplace_back("lowest", std::to_string(p.stock.lowestPercent));
    }
    table.rows.push_back(std::move(row));
  }
  // "Organics & Equipment" and "Fuel Ore & Equipment", the longest kinds.
  table.columns = {number("Lowest"),
                   left("Kind", 20),
                   right("Port", w),
                   left("Stock A", stockWidth),
                   left("Stock B", stockWidth),
                   right("Port", w),
                   left("Stock A", stockWidth),
                   left("Stock B", stockWidth),
                   number("Terra")};
  if (lists.membershipKnown) {
    table.columns.push_back(right("Bubble", bubbleWidth));
  }
  return table;
}

// Every sector of a dead end's corridor and of a chain that has a port or
// fighters last seen (a known 0 shows beside a port, and alone lists no
// sector: most sectors of a proxy's export say 0), item by item in the lists'
// order.
ListTable passageTable(const Universe& universe, const SectorLists& lists) {
  const unsigned w = sectorNumberWidth(universe);
  ListTable table{ListKind::PASSAGE_SECTORS,
                  "Dead-end and tunnel sectors",
                  "The sectors of dead ends and tunnels with a port or fighters. In: the list; "
                  "Item: the dead end, or a tunnel's mouths. Fighters: the count and type last "
                  "seen (- not known).",
                  {},
                  {}};
  // Adds one row or none. The same sector gets a row for each dead end or tunnel it lies in, as
  // nothing here looks for earlier rows.
  auto add = [&](std::uint16_t s, const std::string& in, const std::string& item) {
    const Sector& sector = sectorAt(universe, s);
    const SectorFacts* facts = sectorFactsOf(universe, s);
    // The null test must come first, as the other two read through facts. A count that is not
    // known does not qualify the sector, whatever value the field holds.
    const bool fighters =
        facts != nullptr && sectorFactKnown(*facts, facts->fighters) && facts->fighters != 0;
    if (sector.portClass == PORT_NONE && !fighters) {
      return;
    }
    // Three cases: "-" without a port, which happens when fighters alone earned the row; class
    // letters, starred if unconfirmed, for a trading port; the class name for any other port.
    std::string portCell = sector.portClass == PORT_NONE ? std::string(NONE_CELL)
                           : isTradingPort(sector.portClass)
                               ? classCell(universe, s, sector.portClass)
                               : std::string(portClassName(sector.portClass));
    ListRow row;
    row.cells = {numberCell(s), in, item, portCell, fightersText(facts)};
    row.sectors = {s};
    table.rows.push_back(std::move(row));
  };
  for (const DeadEnd& d : lists.deadEnds) {
    for (std::uint16_t s : corridorOf(lists, d)) {
      add(s, "dead end", numberCell(d.sector));
    }
  }
  for (ListKind kind :
       {ListKind::TUNNELS, ListKind::UNCONFIRMED_TUNNELS, ListKind::ONE_WAY_TUNNELS}) {
    const std::vector<Tunnel>& tunnels = kind == ListKind::TUNNELS ? lists.tunnels
                                         : kind == ListKind::UNCONFIRMED_TUNNELS
                                             ? lists.unconfirmedTunnels
                                             : lists.oneWayTunnels;
    for (const Tunnel& t : tunnels) {
      // Names the tunnel by its mouths, so all rows of a chain between 12 and 40 carry the item
      // "12-40".
      const std::string item = numberCell(t.mouths[0]) + "-" + numberCell(t.mouths[1]);
      for (std::uint16_t s : chainOf(lists, t)) {
        add(s, tunnelKindWord(kind), item);
      }
    }
  }
  std::size_t itemWidth = 0;
  std::size_t classWidth = 0;
  for (const ListRow& row : table.rows) {
    // Indexes 2 and 3 are the Item and Class cells as add lays them out; moving a cell there means
    // changing these too.
    itemWidth = std::max(itemWidth, row.cells[2].size());
    classWidth = std::max(classWidth, row.cells[3].size());
  }
  // "one-way tunnel", the longest list word.
  table.columns = {right("Sector", w), left("In", 14), left("Item", itemWidth),
                   left("Class", classWidth), freeText("Fighters")};
  return table;
}

ListTable scoutTable(const Universe& universe, const SectorLists& lists) {
  const unsigned w = sectorNumberWidth(universe);
  // If no Stardock is recorded and scoutFrom is 0 as well, the two would compare equal; the second
  // test then keeps the heading at "Terra".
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
    // The distance is counted from whichever start the heading names, and terraCell turns the
    // no-course marker into "-" for both. "Held by" lists every bubble in full, not in the short
    // form with "+".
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
  // Nine is the full set; without known bubbles the scout table is left out and eight are built.
  // The order of the calls is the order in which the list file writes the tables.
  tables.reserve(9);
  tables.push_back(deadEndTable(universe, lists));
  tables.push_back(tunnelTable(universe, lists));
  tables.push_back(oneWayTable(universe, lists));
  tables.push_back(portPairTable(universe, lists));
  if (lists.membershipKnown) {
    tables.push_back(scoutTable(universe, lists));
  }
  tables.push_back(otherTunnelTable(universe, lists, ListKind::UNCONFIRMED_TUNNELS));
  tables.push_back(otherTunnelTable(universe, lists, ListKind::ONE_WAY_TUNNELS));
  tables.push_back(pairStockTable(universe, lists));
  tables.push_back(passageTable(universe, lists));
  return tables;
}

}  // namespace covescope
