#include "lists/lists_json.h"

#include "universe/port_names.h"

namespace covescope {

namespace {

using nlohmann::json;

json sectorOrNull(std::uint16_t sector) { return sector == 0 ? json(nullptr) : json(sector); }

json terraOrNull(std::uint16_t warps) {
  return warps == NO_TERRA_COURSE ? json(nullptr) : json(warps);
}

json numbers(std::span<const std::uint16_t> sectors) {
  return json(std::vector<std::uint16_t>(sectors.begin(), sectors.end()));
}

json unexploredOf(const Universe& universe, std::span<const std::uint16_t> sectors) {
  json list = json::array();
  for (std::uint16_t s : sectors) {
    if (sectorAt(universe, s).explored == 0) {
      list.push_back(s);
    }
  }
  return list;
}

json commodityArray(unsigned commodities) {
  json names = json::array();
  for (std::string_view name : commodityNames(commodities)) {
    names.push_back(name);
  }
  return names;
}

json bubbleNumbers(const SectorLists& lists, std::uint16_t sector) {
  const std::span<const std::uint32_t> held = bubblesHolding(lists, sector);
  return json(std::vector<std::uint32_t>(held.begin(), held.end()));
}

}  // namespace

nlohmann::json listsJson(const Universe& universe, const SectorLists& lists) {
  json deadEnds = json::array();
  for (const DeadEnd& deadEnd : lists.deadEnds) {
    const std::span<const std::uint16_t> corridor = corridorOf(lists, deadEnd);
    deadEnds.push_back({{"sector", deadEnd.sector},
                        {"terraWarps", terraOrNull(deadEnd.terraWarps)},
                        {"length", deadEnd.length},
                        {"mouth", sectorOrNull(deadEnd.mouth)},
                        {"allTwoWay", deadEnd.allTwoWay    ? json(true)
                                      : deadEnd.oneWayLink ? json(false)
                                                           : json(nullptr)},
                        {"corridor", numbers(corridor)},
                        {"unexplored", unexploredOf(universe, corridor)}});
  }
  json tunnels = json::array();
  for (const Tunnel& tunnel : lists.tunnels) {
    const std::span<const std::uint16_t> chain = chainOf(lists, tunnel);
    tunnels.push_back({{"mouths", {tunnel.mouths[0], tunnel.mouths[1]}},
                       {"terraWarps", terraOrNull(tunnel.terraWarps)},
                       {"length", tunnel.length},
                       {"sectors", numbers(chain)},
                       {"unexplored", unexploredOf(universe, chain)}});
  }
  json oneWayWarps = json::array();
  for (const OneWayWarp& warp : lists.oneWayWarps) {
    json item = {{"from", warp.from},
                 {"to", warp.to},
                 {"terraWarps", terraOrNull(warp.terraWarps)},
                 {"toExplored", warp.toExplored}};
    if (lists.membershipKnown) {
      item["fromBubbles"] = bubbleNumbers(lists, warp.from);
      item["toBubbles"] = bubbleNumbers(lists, warp.to);
      item["backDoorOf"] = warp.backDoorOf == 0 ? json(nullptr) : json(warp.backDoorOf);
    }
    oneWayWarps.push_back(std::move(item));
  }
  json portPairs = json::array();
  for (const PortPair& pair : lists.portPairs) {
    json ports = json::array();
    for (unsigned i = 0; i < 2; ++i) {
      json port = portJson(pair.sectors[i], pair.classes[i],
                           sectorAt(universe, pair.sectors[i]).portUnconfirmed == 0);
      port["sells"] = commodityArray(pair.sells[i]);
      ports.push_back(std::move(port));
    }
    portPairs.push_back({{"ports", std::move(ports)},
                         {"terraWarps", terraOrNull(pair.terraWarps)},
                         {"confirmed", pair.confirmed}});
  }
  return {{"order", lists.order == ListOrder::BY_TERRA_DISTANCE ? "terra" : "sector"},
          {"bubblesKnown", lists.membershipKnown},
          {"deadEnds", std::move(deadEnds)},
          {"tunnels", std::move(tunnels)},
          {"oneWayWarps", std::move(oneWayWarps)},
          {"portPairs", std::move(portPairs)}};
}

nlohmann::json scoutJson(const SectorLists& lists) {
  if (!lists.membershipKnown) {
    return nullptr;
  }
  json scout = json::array();
  for (const ScoutSector& s : lists.scout) {
    scout.push_back({{"sector", s.sector},
                     {"bubbles", bubbleNumbers(lists, s.sector)},
                     {"warpsFromStardock", terraOrNull(s.warpsFromStardock)},
                     {"plotOnly", s.plotOnly},
                     {"unexplored", s.unexplored}});
  }
  return scout;
}

nlohmann::json portJson(std::uint16_t sector, unsigned portClass, bool confirmed) {
  return {{"sector", sector},
          {"class", portClass},
          {"label", std::string(portClassName(portClass))},
          {"confirmed", confirmed}};
}

}  // namespace covescope
