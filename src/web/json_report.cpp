/*
 * Turns run, bubble and list facts into JSON text through two routes. Bubbles go straight into a
 * JsonWriter, which gets its keys in the order of the calls, so these functions must make them in
 * alphabetical order by hand; the run and its settings are built as nlohmann values, whose objects
 * sort their keys themselves, and are spliced in as finished text. writeJsonReport drives both and
 * hands the lists and scout parts to their own writers. The small helpers each write exactly one
 * value, null included, because their caller has already written the key.
 */
#include "web/json_report.h"

#include <string_view>

#include "lists/fact_text.h"
#include "lists/lists_json.h"
#include "lists/sector_lists.h"
#include "universe/port_names.h"
#include "universe/sector_facts.h"

namespace covescope {

namespace {

using nlohmann::json;

constexpr std::string_view FORMAT_NAME = "covescope-bubbles";

// Tests presence, not the value: a held 0 or false is written as such, and an empty optional
// becomes null.
template <class T>
json optionalValue(const std::optional<T>& value) {
  // Both arms must be json for the conditional to compile; a default-made json is null.
  return value ? json(*value) : json();
}

void commodityArray(JsonWriter& out, unsigned bits) {
  out.beginArray();
  for (std::string_view name : commodityNames(bits)) {
    out.string(name);
  }
  out.endArray();
}

void warpList(JsonWriter& out, const std::vector<WarpFact>& warps) {
  out.beginArray();
  for (const WarpFact& w : warps) {
    out.beginObject().key("from").number(w.from).key("to").number(w.to).endObject();
  }
  out.endArray();
}

// Unlike warpList, each link also says whether it runs both ways; "twoWay" comes last to keep the
// key order.
void linkList(JsonWriter& out, const std::vector<WarpLink>& links) {
  out.beginArray();
  for (const WarpLink& w : links) {
    out.beginObject();
    out.key("from").number(w.from).key("to").number(w.to).key("twoWay").boolean(w.twoWay);
    out.endObject();
  }
  out.endArray();
}

// Called as wayJson(out.key("back"), ...): the argument is evaluated first, so the key is out
// before this runs. Returning without a value would leave that key dangling, hence the explicit
// null.
void wayJson(JsonWriter& out, const std::optional<WayFact>& way) {
  if (!way) {
    out.null();
    return;
  }
  out.beginObject().key("entrance").number(way->entrance).key("warps").number(way->warps);
  out.endObject();
}

void distanceJson(JsonWriter& out, const TargetDistanceFact& d) {
  out.beginObject();
  wayJson(out.key("back"), d.back);
  out.key("byEntrance").beginArray();
  for (const EntranceWays& e : d.byEntrance) {
    out.beginObject();
    out.key("back").numberOrNull(e.back);
    out.key("entrance").number(e.entrance);
    out.key("there").numberOrNull(e.there);
    out.endObject();
  }
  out.endArray();
  out.key("sector").number(d.sector);
  out.key("target").string(d.target);
  wayJson(out.key("there"), d.there);
  out.endObject();
}

// An absent course and an empty one stay distinct: null for no value, [] for a value holding no
// sectors.
void courseSectors(JsonWriter& out, const std::optional<std::vector<std::uint16_t>>& sectors) {
  if (sectors) {
    out.numbers(*sectors);
  } else {
    out.null();
  }
}

void courseJson(JsonWriter& out, const CourseFact& c) {
  out.beginObject();
  courseSectors(out.key("back"), c.back);
  out.key("from").string(c.from);
  out.key("start").number(c.start);
  courseSectors(out.key("there"), c.there);
  out.endObject();
}

// A value of a group whose time is groupTime, null when it tells nothing.
void knownOrNull(JsonWriter& out, std::int32_t value, std::int32_t groupTime) {
  // The value alone can't decide this: factKnown needs the time of the group it belongs to, so
  // passing another group's time could turn a known value into null or the reverse.
  if (factKnown(value, groupTime)) {
    out.signedNumber(value);
  } else {
    out.null();
  }
}

// The "never" mark is caught before factTimeIso, so it doesn't reach the text as a date.
void timeOrNull(JsonWriter& out, std::int32_t time) {
  if (time == FACT_TIME_NEVER) {
    out.null();
  } else {
    out.string(factTimeIso(time));
  }
}

// The sector facts are all judged by sectorUpdate; portUpdate is only reported as a time of its
// own. "fighterType" goes before "fighters" because keys compare by byte and 'T' sorts before 's'.
void memberFactsJson(JsonWriter& out, const MemberFacts& m) {
  const SectorFacts& f = m.facts;
  const std::int32_t st = f.sectorUpdate;
  out.beginObject();
  knownOrNull(out.key("anomaly"), f.anomaly, st);
  knownOrNull(out.key("armidMines"), f.armidMines, st);
  knownOrNull(out.key("density"), f.density, st);
  out.key("fighterType");
  // Same test as knownOrNull, spelled out because the value is written as a name: fighterTypeName
  // is asked only for a known type.
  if (factKnown(f.fighterType, st)) {
    out.string(fighterTypeName(f.fighterType));
  } else {
    out.null();
  }
  knownOrNull(out.key("fighters"), f.fighters, st);
  knownOrNull(out.key("limpetMines"), f.limpetMines, st);
  knownOrNull(out.key("navhaz"), f.navHaz, st);
  timeOrNull(out.key("portUpdated"), f.portUpdate);
  out.key("sector").number(m.sector);
  timeOrNull(out.key("sectorUpdated"), st);
  out.endObject();
}

const char* searchEndText(SearchEnd end) {
  switch (end) {
    case SearchEnd::COMPLETE: return "complete";
    case SearchEnd::STORE_FULL: return "store full";
    case SearchEnd::SPACE_BAR: return "space bar";
  }
  // Reached only by a value outside the enumerators. With no default case above, compilers that
  // check switches can report an enumerator added later.
  return "complete";
}

// A braced list of pairs that start with a string becomes a JSON object. The order here is free,
// since nlohmann sorts the keys: "avoidUnexplored" comes out first though "min" is listed first.
json settingsJson(const RunSettings& s) {
  return {
      {"min", s.min},
      {"max", s.max},
      {"maxEntrances", s.maxEntrances},
      {"entranceMultiplier", s.entranceMultiplier},
      {"bogus", s.bogus},
      {"tunnel", s.tunnel},
      {"avoidUnexplored", s.avoidUnexplored},
      {"stardock", optionalValue(s.stardock)},
      {"class0", s.class0},
      {"fromSector", optionalValue(s.fromSector)},
      {"maxBubbles", s.maxBubbles},
  };
}

}  // namespace

json runJson(const RunFacts& run) {
  // Made an array at once so that a run without inputs gives [] and not null.
  json inputs = json::array();
  for (const InputFact& input : run.inputs) {
    inputs.push_back({{"kind", input.kind}, {"file", input.file}});
  }
  json search = {
      {"end", run.searchEnd ? json(searchEndText(*run.searchEnd)) : json()},
      {"lastEntrance", optionalValue(run.lastEntrance)},
      {"entrancesSearched", optionalValue(run.entrancesSearched)},
  };
  return {
      {"program", run.program},
      {"date", run.date},
      {"options", run.options},
      {"universeSize", run.universeSize},
      {"knownSectors", run.knownSectors},
      {"inputs", inputs},
      {"bogus", run.bogus},
      {"potentialBubbles", run.potentialBubbles},
      {"foundBubbles", run.foundBubbles},
      {"search", search},
      {"settings", settingsJson(run.settings)},
  };
}

// Writes one complete object, so the writer must be at a place where a value may stand, such as
// inside the open "bubbles" array. A new field has to be inserted at its alphabetical place, not
// added at the end.
void writeBubbleJson(JsonWriter& out, const BubbleFacts& f) {
  out.beginObject();
  out.key("course").beginArray();
  for (const CourseFact& c : f.routes) {
    courseJson(out, c);
  }
  out.endArray();
  out.key("deepest").numbers(f.deepest);
  out.key("depth").number(f.depth);
  out.key("distances").beginArray();
  for (const TargetDistanceFact& d : f.targetDistances) {
    distanceJson(out, d);
  }
  out.endArray();
  out.key("entrances").numbers(f.entrances);
  out.key("facts").beginArray();
  for (const MemberFacts& m : f.sectorFacts) {
    memberFactsJson(out, m);
  }
  out.endArray();
  const TrustMarks& m = f.marks;
  out.key("marks").beginObject();
  out.key("backDoor").boolean(m.backDoor);
  out.key("fighters").boolean(m.fighters);
  out.key("holdsStardock").boolean(m.holdsStardock);
  out.key("holdsTerra").boolean(m.holdsTerra);
  out.key("mines").boolean(m.mines);
  out.key("overHalf").boolean(m.overHalf);
  out.key("plotOnly").numbers(m.plotOnly);
  out.key("unexplored").numbers(m.unexplored);
  out.endObject();
  out.key("members").numbers(f.members);
  out.key("number").number(f.number);
  warpList(out.key("oneWayEntries"), f.oneWayEntries);
  warpList(out.key("oneWayExits"), f.oneWayExits);
  out.key("overlaps").beginObject();
  out.key("contains").numbers(f.overlaps.contains);
  out.key("inside").numbers(f.overlaps.inside);
  out.key("overlaps").numbers(f.overlaps.overlaps);
  out.endObject();
  out.key("pairs").beginArray();
  for (const TradingPairFact& p : f.pairs) {
    out.beginObject();
    commodityArray(out.key("firstSells"), p.firstSells);
    out.key("kind").string(pairKindName(p.stock.kind));
    factOrNull(out.key("lowestPercent"), p.stock.lowestPercent);
    commodityArray(out.key("secondSells"), p.secondSells);
    // First, then second: the same order that "firstSells" and "secondSells" refer to.
    out.key("sectors").beginArray().number(p.first).number(p.second).endArray();
    out.endObject();
  }
  out.endArray();
  out.key("ports").beginArray();
  for (const PortFact& p : f.ports) {
    out.beginObject();
    writePortMembers(out, p.sector, p.portClass, p.confirmed(), p.stock);
    out.endObject();
  }
  out.endArray();
  out.key("size").number(f.size);
  out.key("unreached").beginArray();
  // layers runs parallel to members and must be at least as long. With members 5, 6, 7 and no
  // layer for the second, this writes [6].
  for (std::size_t i = 0; i < f.members.size(); ++i) {
    if (!f.layers[i]) {
      out.number(f.members[i]);
    }
  }
  out.endArray();
  out.key("warps").beginObject();
  linkList(out.key("inside"), f.warps.inside);
  linkList(out.key("out"), f.warps.out);
  out.endObject();
  out.endObject();
}

void writeJsonReport(std::ostream& out, const RunFacts& run,
                     const std::vector<BubbleFacts>& bubbles, const Universe* universe,
                     const SectorLists* lists) {
  JsonWriter w(out);
  w.beginObject();
  w.key("bubbles").beginArray();
  for (const BubbleFacts& f : bubbles) {
    writeBubbleJson(w, f);
  }
  w.endArray();
  w.key("format").string(FORMAT_NAME);
  w.key("lists");
  // The lists need the universe as well, while "scout" below needs only the lists: given lists
  // without a universe, "lists" is null and "scout" is still written.
  if (lists != nullptr && universe != nullptr) {
    writeListsJson(w, *universe, *lists);
  } else {
    w.null();
  }
  // File names and options come from the user and need not be UTF-8: bytes
  // that are not become U+FFFD rather than stopping the write.
  w.key("run").raw(runJson(run).dump(-1, ' ', false, json::error_handler_t::replace));
  w.key("scout");
  if (lists != nullptr) {
    writeScoutJson(w, *lists);
  } else {
    w.null();
  }
  w.key("version").number(JSON_REPORT_VERSION);
  w.endObject();
  w.raw("\n");
  w.flush();
}

}  // namespace covescope
