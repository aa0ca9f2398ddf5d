#include "web/list_tables.h"

#include <span>
#include <string>

#include "lists/list_writer.h"

namespace covescope {

namespace {

std::string numberCell(std::uint32_t n, bool none) { return none ? "-" : std::to_string(n); }

std::string terraCell(std::uint16_t warps) { return numberCell(warps, warps == NO_TERRA_COURSE); }

const char* yesNo(bool value) { return value ? "yes" : "no"; }

// The sectors blank-separated, unexplored ones in brackets, as in the file.
std::string sectorsCell(const Universe& universe, std::span<const std::uint16_t> sectors) {
  std::string cell;
  for (std::uint16_t s : sectors) {
    if (!cell.empty()) {
      cell += ' ';
    }
    const bool explored = sectorAt(universe, s).explored != 0;
    cell += explored ? std::to_string(s) : "[" + std::to_string(s) + "]";
  }
  return cell;
}

ExtraTable deadEndTable(const Universe& universe, const SectorLists& lists) {
  ExtraTable table{"dead-ends",
                   "Dead ends",
                   {"Dead end", "Terra", "Length", "Mouth", "Two-way", "Explored", "Corridor"},
                   {},
                   {}};
  for (const DeadEnd& d : lists.deadEnds) {
    const auto corridor = corridorOf(lists, d);
    table.rows.push_back({std::to_string(d.sector), terraCell(d.terraWarps),
                          std::to_string(d.length), numberCell(d.mouth, d.mouth == 0),
                          d.allTwoWay    ? "yes"
                          : d.oneWayLink ? "no"
                                         : "?",
                          yesNo(d.unexplored == 0), sectorsCell(universe, corridor)});
    std::vector<std::uint16_t> sectors(corridor.begin(), corridor.end());
    if (d.mouth != 0) {
      sectors.push_back(d.mouth);
    }
    table.rowSectors.push_back(std::move(sectors));
  }
  return table;
}

ExtraTable tunnelTable(const Universe& universe, const SectorLists& lists) {
  ExtraTable table{
      "tunnels", "Tunnels", {"Mouth", "Mouth", "Terra", "Length", "Explored", "Tunnel"}, {}, {}};
  for (const Tunnel& t : lists.tunnels) {
    const auto chain = chainOf(lists, t);
    table.rows.push_back({std::to_string(t.mouths[0]), std::to_string(t.mouths[1]),
                          terraCell(t.terraWarps), std::to_string(t.length),
                          yesNo(t.unexplored == 0), sectorsCell(universe, chain)});
    std::vector<std::uint16_t> sectors(chain.begin(), chain.end());
    sectors.push_back(t.mouths[0]);
    sectors.push_back(t.mouths[1]);
    table.rowSectors.push_back(std::move(sectors));
  }
  return table;
}

ExtraTable oneWayTable(const SectorLists& lists) {
  ExtraTable table{"one-way-warps", "One-way warps", {"From", "To", "Terra", "Explored"}, {}, {}};
  if (lists.membershipKnown) {
    table.headings.insert(table.headings.end(), {"From bubble", "To bubble", "Back door"});
  }
  for (const OneWayWarp& w : lists.oneWayWarps) {
    std::vector<std::string> row = {std::to_string(w.from), std::to_string(w.to),
                                    terraCell(w.terraWarps), yesNo(w.toExplored)};
    if (lists.membershipKnown) {
      row.push_back(bubbleCell(w.fromBubble, w.fromBubbleCount));
      row.push_back(bubbleCell(w.toBubble, w.toBubbleCount));
      row.push_back(bubbleCell(w.backDoorOf, w.backDoorOf != 0));
    }
    table.rows.push_back(std::move(row));
    table.rowSectors.push_back({w.from, w.to});
  }
  return table;
}

ExtraTable portPairTable(const Universe& universe, const SectorLists& lists) {
  ExtraTable table{
      "port-pairs",
      "Port pairs",
      {"Port", "Class", "Port", "Class", "Terra", "Confirmed", "First sells", "Second sells"},
      {},
      {}};
  for (const PortPair& p : lists.portPairs) {
    table.rows.push_back(
        {std::to_string(p.sectors[0]), classCell(universe, p.sectors[0], p.classes[0]),
         std::to_string(p.sectors[1]), classCell(universe, p.sectors[1], p.classes[1]),
         terraCell(p.terraWarps), yesNo(p.confirmed), commodityText(p.sells[0]),
         commodityText(p.sells[1])});
    table.rowSectors.push_back({p.sectors[0], p.sectors[1]});
  }
  return table;
}

}  // namespace

std::vector<ExtraTable> listTables(const Universe& universe, const SectorLists& lists) {
  return {deadEndTable(universe, lists), tunnelTable(universe, lists), oneWayTable(lists),
          portPairTable(universe, lists)};
}

}  // namespace covescope
