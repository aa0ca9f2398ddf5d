#include "lists/lists_json.h"

#include <string_view>

#include "universe/port_names.h"

namespace covescope {

namespace {

JsonWriter& sectorOrNull(JsonWriter& out, std::uint16_t sector) {
  return sector == 0 ? out.null() : out.number(sector);
}

JsonWriter& terraOrNull(JsonWriter& out, std::uint16_t warps) {
  return warps == NO_TERRA_COURSE ? out.null() : out.number(warps);
}

void unexploredOf(JsonWriter& out, const Universe& universe,
                  std::span<const std::uint16_t> sectors) {
  out.beginArray();
  for (std::uint16_t s : sectors) {
    if (sectorAt(universe, s).explored == 0) {
      out.number(s);
    }
  }
  out.endArray();
}

void commodityArray(JsonWriter& out, unsigned commodities) {
  out.beginArray();
  for (std::string_view name : commodityNames(commodities)) {
    out.string(name);
  }
  out.endArray();
}

void bubbleNumbers(JsonWriter& out, const SectorLists& lists, std::uint16_t sector) {
  out.numbers(bubblesHolding(lists, sector));
}

void writeDeadEnds(JsonWriter& out, const Universe& universe, const SectorLists& lists) {
  out.beginArray();
  for (const DeadEnd& deadEnd : lists.deadEnds) {
    const std::span<const std::uint16_t> corridor = corridorOf(lists, deadEnd);
    out.beginObject().key("allTwoWay");
    if (deadEnd.allTwoWay || deadEnd.oneWayLink) {
      out.boolean(deadEnd.allTwoWay);
    } else {
      out.null();
    }
    out.key("corridor").numbers(corridor);
    out.key("length").number(deadEnd.length);
    sectorOrNull(out.key("mouth"), deadEnd.mouth);
    out.key("sector").number(deadEnd.sector);
    terraOrNull(out.key("terraWarps"), deadEnd.terraWarps);
    unexploredOf(out.key("unexplored"), universe, corridor);
    out.endObject();
  }
  out.endArray();
}

void writeTunnels(JsonWriter& out, const Universe& universe, const SectorLists& lists) {
  out.beginArray();
  for (const Tunnel& tunnel : lists.tunnels) {
    const std::span<const std::uint16_t> chain = chainOf(lists, tunnel);
    out.beginObject();
    out.key("length").number(tunnel.length);
    out.key("mouths").beginArray().number(tunnel.mouths[0]).number(tunnel.mouths[1]).endArray();
    out.key("sectors").numbers(chain);
    terraOrNull(out.key("terraWarps"), tunnel.terraWarps);
    unexploredOf(out.key("unexplored"), universe, chain);
    out.endObject();
  }
  out.endArray();
}

void writeOneWayWarps(JsonWriter& out, const SectorLists& lists) {
  out.beginArray();
  for (const OneWayWarp& warp : lists.oneWayWarps) {
    out.beginObject();
    if (lists.membershipKnown) {
      out.key("backDoorOf");
      if (warp.backDoorOf == 0) {
        out.null();
      } else {
        out.number(warp.backDoorOf);
      }
    }
    out.key("from").number(warp.from);
    if (lists.membershipKnown) {
      bubbleNumbers(out.key("fromBubbles"), lists, warp.from);
    }
    terraOrNull(out.key("terraWarps"), warp.terraWarps);
    out.key("to").number(warp.to);
    if (lists.membershipKnown) {
      bubbleNumbers(out.key("toBubbles"), lists, warp.to);
    }
    out.key("toExplored").boolean(warp.toExplored);
    out.endObject();
  }
  out.endArray();
}

void writePortPairs(JsonWriter& out, const Universe& universe, const SectorLists& lists) {
  out.beginArray();
  for (const PortPair& pair : lists.portPairs) {
    out.beginObject().key("confirmed").boolean(pair.confirmed);
    out.key("ports").beginArray();
    for (unsigned i = 0; i < 2; ++i) {
      out.beginObject();
      writePortMembers(out, pair.sectors[i], pair.classes[i],
                       sectorAt(universe, pair.sectors[i]).portUnconfirmed == 0);
      commodityArray(out.key("sells"), pair.sells[i]);
      out.endObject();
    }
    out.endArray();
    terraOrNull(out.key("terraWarps"), pair.terraWarps);
    out.endObject();
  }
  out.endArray();
}

}  // namespace

void writeListsJson(JsonWriter& out, const Universe& universe, const SectorLists& lists) {
  out.beginObject();
  out.key("bubblesKnown").boolean(lists.membershipKnown);
  writeDeadEnds(out.key("deadEnds"), universe, lists);
  writeOneWayWarps(out.key("oneWayWarps"), lists);
  out.key("order").string(lists.order == ListOrder::BY_TERRA_DISTANCE ? "terra" : "sector");
  writePortPairs(out.key("portPairs"), universe, lists);
  writeTunnels(out.key("tunnels"), universe, lists);
  out.endObject();
}

void writeScoutJson(JsonWriter& out, const SectorLists& lists) {
  if (!lists.membershipKnown) {
    out.null();
    return;
  }
  out.beginArray();
  for (const ScoutSector& s : lists.scout) {
    out.beginObject();
    bubbleNumbers(out.key("bubbles"), lists, s.sector);
    out.key("plotOnly").boolean(s.plotOnly);
    out.key("sector").number(s.sector);
    out.key("unexplored").boolean(s.unexplored);
    terraOrNull(out.key("warpsFromStardock"), s.warpsFromStardock);
    out.endObject();
  }
  out.endArray();
}

void writePortMembers(JsonWriter& out, std::uint16_t sector, unsigned portClass, bool confirmed) {
  out.key("class").number(portClass);
  out.key("confirmed").boolean(confirmed);
  out.key("label").string(portClassName(portClass));
  out.key("sector").number(sector);
}

}  // namespace covescope
