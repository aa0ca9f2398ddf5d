/*
 * Turns the computed lists into JSON through one JsonWriter that is passed from function to
 * function. writeListsJson opens the outer object and hands the writer to one function per list,
 * which writes an array with an object per record. Sector spans stored with a record are expanded
 * through the universe into the fighters, ports and unexplored sectors found along them, and port
 * objects get their common members from writePortMembers. Members appear in the order of the
 * calls, so the alphabetical key order depends on the statement order here. Nothing is sorted:
 * arrays keep the order of the lists.
 */
#include "lists/lists_json.h"

#include <string_view>

#include "universe/port_names.h"
#include "universe/sector_facts.h"

namespace covescope {

namespace {

// Sector numbers start at 1, which leaves 0 free to stand for no sector, such as the mouth of a
// corridor that ends at another dead end.
JsonWriter& sectorOrNull(JsonWriter& out, std::uint16_t sector) {
  return sector == 0 ? out.null() : out.number(sector);
}

// Zero is a real distance here, that of Terra itself, so a missing course is recognised by its own
// marker and not by 0.
JsonWriter& terraOrNull(JsonWriter& out, std::uint16_t warps) {
  return warps == NO_TERRA_COURSE ? out.null() : out.number(warps);
}

// Keeps the order of the span, so the numbers follow the walk along the corridor or chain. The
// array is empty when each sector is explored.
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

// The argument is a bit set as in PortPair::sells, not a commodity index.
void commodityArray(JsonWriter& out, unsigned commodities) {
  out.beginArray();
  for (std::string_view name : commodityNames(commodities)) {
    out.string(name);
  }
  out.endArray();
}

// An empty array means that no bubble holds the sector. Callers must check membershipKnown first,
// because without bubbles the array would be empty too and would say something that is not known.
void bubbleNumbers(JsonWriter& out, const SectorLists& lists, std::uint16_t sector) {
  out.numbers(bubblesHolding(lists, sector));
}

// The known fighters of the sectors, and their ports, as two members
// "fighters" and "ports": the caller puts the keys between them.
void fightersOf(JsonWriter& out, const Universe& universe, std::span<const std::uint16_t> sectors) {
  out.beginArray();
  for (std::uint16_t s : sectors) {
    const SectorFacts* f = sectorFactsOf(universe, s);
    // A sector with no facts or no known fighter count is left out, so its absence from the array
    // does not say that it has no fighters.
    if (f == nullptr || !factKnown(f->fighters, f->sectorUpdate)) {
      continue;
    }
    out.beginObject();
    out.key("fighterType");
    // The type is checked apart from the count: a known count with an unknown type still gives an
    // entry, with null as its type.
    if (factKnown(f->fighterType, f->sectorUpdate)) {
      out.string(fighterTypeName(f->fighterType));
    } else {
      out.null();
    }
    out.key("fighters").signedNumber(f->fighters);
    out.key("sector").number(s);
    out.endObject();
  }
  out.endArray();
}

void portsOf(JsonWriter& out, const Universe& universe, std::span<const std::uint16_t> sectors) {
  out.beginArray();
  for (std::uint16_t s : sectors) {
    if (sectorAt(universe, s).portClass != PORT_NONE) {
      out.beginObject();
      writePortMembers(out, universe, s);
      out.endObject();
    }
  }
  out.endArray();
}

void writeDeadEnds(JsonWriter& out, const Universe& universe, const SectorLists& lists) {
  out.beginArray();
  for (const DeadEnd& deadEnd : lists.deadEnds) {
    const std::span<const std::uint16_t> corridor = corridorOf(lists, deadEnd);
    out.beginObject().key("allTwoWay");
    // Three outcomes: true when each link is two-way, false as soon as one link is one-way, and
    // null when the only doubt is a link not known. A corridor with both a one-way and an unknown
    // link gives false, since the one-way link already settles it.
    if (deadEnd.allTwoWay || deadEnd.oneWayLink) {
      out.boolean(deadEnd.allTwoWay);
    } else {
      out.null();
    }
    out.key("corridor").numbers(corridor);
    // The argument out.key(...) is evaluated before the call, so the key is in the output by the
    // time the function writes its value.
    fightersOf(out.key("fighters"), universe, corridor);
    out.key("length").number(deadEnd.length);
    sectorOrNull(out.key("mouth"), deadEnd.mouth);
    portsOf(out.key("ports"), universe, corridor);
    out.key("sector").number(deadEnd.sector);
    terraOrNull(out.key("terraWarps"), deadEnd.terraWarps);
    unexploredOf(out.key("unexplored"), universe, corridor);
    out.endObject();
  }
  out.endArray();
}

// oneWay: the tunnels are one-way ones, with "confirmed" and "passable".
void writeTunnels(JsonWriter& out, const Universe& universe, const SectorLists& lists,
                  const std::vector<Tunnel>& tunnels, bool oneWay) {
  out.beginArray();
  for (const Tunnel& tunnel : tunnels) {
    const std::span<const std::uint16_t> chain = chainOf(lists, tunnel);
    out.beginObject();
    // The two optional keys are written in separate places to keep the alphabetical order:
    // "confirmed" before "fighters", "passable" after "mouths".
    if (oneWay) {
      out.key("confirmed").boolean(!tunnel.unknownLink);
    }
    fightersOf(out.key("fighters"), universe, chain);
    out.key("length").number(tunnel.length);
    // The mouths are in chain order: the first adjoins the first entry of "sectors", the second
    // the last. Both are the same number for a loop.
    out.key("mouths").beginArray().number(tunnel.mouths[0]).number(tunnel.mouths[1]).endArray();
    if (oneWay) {
      out.key("passable").boolean(tunnel.passable);
    }
    portsOf(out.key("ports"), universe, chain);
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
    // The three bubble members are left out altogether when no bubbles were given. A null
    // "backDoorOf" therefore means that bubbles were given and the warp is a back door of none.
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
    out.beginObject();
    out.key("bubble");
    // Zero also results when no bubbles were given; "bubblesKnown" in the outer object tells the
    // two cases apart.
    if (pair.bubble == 0) {
      out.null();
    } else {
      out.number(pair.bubble);
    }
    out.key("confirmed").boolean(pair.confirmed);
    out.key("kind").string(pairKindName(pair.stock.kind));
    factOrNull(out.key("lowestPercent"), pair.stock.lowestPercent);
    out.key("ports").beginArray();
    for (unsigned i = 0; i < 2; ++i) {
      out.beginObject();
      writePortMembers(out, universe, pair.sectors[i]);
      // Must follow writePortMembers, since "sells" sorts after "sector". Index i ties the mask to
      // the port of the same index.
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
  // The last argument adds the one-way members. The other two tunnel lists pass false, as the key
  // they stand under already tells whether they are confirmed.
  writeTunnels(out.key("oneWayTunnels"), universe, lists, lists.oneWayTunnels, true);
  writeOneWayWarps(out.key("oneWayWarps"), lists);
  out.key("order").string(lists.order == ListOrder::BY_TERRA_DISTANCE ? "terra" : "sector");
  writePortPairs(out.key("portPairs"), universe, lists);
  writeTunnels(out.key("tunnels"), universe, lists, lists.tunnels, false);
  writeTunnels(out.key("unconfirmedTunnels"), universe, lists, lists.unconfirmedTunnels, false);
  out.endObject();
}

void writeScoutJson(JsonWriter& out, const SectorLists& lists) {
  // Null says that no bubbles were given, while an empty array says that they were and no member
  // needs a visit.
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
    // Counted from SectorLists::scoutFrom, so the distance is from Terra when no Stardock is
    // known, under the same key.
    terraOrNull(out.key("warpsFromStardock"), s.warpsFromStardock);
    out.endObject();
  }
  out.endArray();
}

JsonWriter& factOrNull(JsonWriter& out, std::int32_t value) {
  return value == FACT_UNKNOWN ? out.null() : out.signedNumber(value);
}

namespace {

void stockJson(JsonWriter& out, const CommodityStock& stock) {
  if (!stock.known()) {
    out.null();
    return;
  }
  out.beginObject();
  factOrNull(out.key("amount"), stock.amount);
  factOrNull(out.key("percent"), stock.percent);
  out.endObject();
}

}  // namespace

void writePortMembers(JsonWriter& out, std::uint16_t sector, unsigned portClass, bool confirmed,
                      const CommodityStock (&stock)[COMMODITY_COUNT]) {
  out.key("class").number(portClass);
  out.key("confirmed").boolean(confirmed);
  // The indexes run 2, 0, 1 because the keys are alphabetical while the array is in commodity
  // order: 0 Fuel Ore, 1 Organics, 2 Equipment.
  stockJson(out.key("equipment"), stock[2]);
  stockJson(out.key("fuelOre"), stock[0]);
  out.key("label").string(portClassName(portClass));
  stockJson(out.key("organics"), stock[1]);
  out.key("sector").number(sector);
}

// Gathers class, confirmation and stock from the universe, then leaves the writing to the overload
// above, so both give the same members. The stored flag says unconfirmed, hence the inverted test.
void writePortMembers(JsonWriter& out, const Universe& universe, std::uint16_t sector) {
  const Sector& record = sectorAt(universe, sector);
  const SectorFacts* facts = sectorFactsOf(universe, sector);
  CommodityStock stock[COMMODITY_COUNT];
  for (unsigned c = 0; c < COMMODITY_COUNT; ++c) {
    stock[c] = commodityStock(facts, c);
  }
  writePortMembers(out, sector, record.portClass, record.portUnconfirmed == 0, stock);
}

}  // namespace covescope
