#include "web/json_report.h"

#include <array>
#include <charconv>
#include <cstdlib>

#include "lists/lists_json.h"
#include "universe/port_names.h"

namespace covescope {

namespace {

using nlohmann::json;

constexpr const char* FORMAT_NAME = "covescope-bubbles";

template <class T>
json optionalValue(const std::optional<T>& value) {
  return value ? json(*value) : json();
}

json commodityArray(unsigned bits) {
  json names = json::array();
  for (std::string_view name : commodityNames(bits)) {
    names.push_back(name);
  }
  return names;
}

json warpList(const std::vector<WarpFact>& warps) {
  json list = json::array();
  for (const WarpFact& w : warps) {
    list.push_back({{"from", w.from}, {"to", w.to}});
  }
  return list;
}

json linkList(const std::vector<WarpLink>& links) {
  json list = json::array();
  for (const WarpLink& w : links) {
    list.push_back({{"from", w.from}, {"to", w.to}, {"twoWay", w.twoWay}});
  }
  return list;
}

json wayJson(const std::optional<WayFact>& way) {
  return way ? json{{"warps", way->warps}, {"entrance", way->entrance}} : json();
}

json distanceJson(const TargetDistanceFact& d) {
  json byEntrance = json::array();
  for (const EntranceWays& e : d.byEntrance) {
    byEntrance.push_back({{"entrance", e.entrance},
                          {"there", optionalValue(e.there)},
                          {"back", optionalValue(e.back)}});
  }
  return {{"target", d.target},
          {"sector", d.sector},
          {"there", wayJson(d.there)},
          {"back", wayJson(d.back)},
          {"byEntrance", std::move(byEntrance)}};
}

json courseJson(const CourseFact& c) {
  return {{"from", c.from},
          {"start", c.start},
          {"there", optionalValue(c.there)},
          {"back", optionalValue(c.back)}};
}

const char* searchEndText(SearchEnd end) {
  switch (end) {
    case SearchEnd::COMPLETE: return "complete";
    case SearchEnd::STORE_FULL: return "store full";
    case SearchEnd::SPACE_BAR: return "space bar";
  }
  return "complete";
}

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

// The one way every value of the file is written.
void dumpTo(std::ostream& out, const json& value) {
  // File names and options come from the user and need not be UTF-8: bytes
  // that are not become U+FFFD rather than stopping the write.
  out << value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

json runJson(const RunFacts& run) {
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

json bubbleJson(const BubbleFacts& f) {
  json distances = json::array();
  for (const TargetDistanceFact& d : f.targetDistances) {
    distances.push_back(distanceJson(d));
  }
  json course = json::array();
  for (const CourseFact& c : f.routes) {
    course.push_back(courseJson(c));
  }
  json ports = json::array();
  for (const PortFact& p : f.ports) {
    ports.push_back(portJson(p.sector, p.portClass, p.confirmed()));
  }
  json pairs = json::array();
  for (const TradingPairFact& p : f.pairs) {
    pairs.push_back({{"sectors", {p.first, p.second}},
                     {"firstSells", commodityArray(p.firstSells)},
                     {"secondSells", commodityArray(p.secondSells)}});
  }
  json unreached = json::array();
  for (std::size_t i = 0; i < f.members.size(); ++i) {
    if (!f.layers[i]) {
      unreached.push_back(f.members[i]);
    }
  }
  const TrustMarks& m = f.marks;
  return {
      {"number", f.number},
      {"entrances", f.entrances},
      {"size", f.size},
      {"members", f.members},
      {"warps", {{"inside", linkList(f.warps.inside)}, {"out", linkList(f.warps.out)}}},
      {"oneWayExits", warpList(f.oneWayExits)},
      {"oneWayEntries", warpList(f.oneWayEntries)},
      {"distances", std::move(distances)},
      {"course", std::move(course)},
      {"overlaps",
       {{"contains", f.overlaps.contains},
        {"inside", f.overlaps.inside},
        {"overlaps", f.overlaps.overlaps}}},
      {"depth", f.depth},
      {"deepest", f.deepest},
      {"unreached", std::move(unreached)},
      {"ports", std::move(ports)},
      {"pairs", std::move(pairs)},
      {"marks",
       {
           {"plotOnly", m.plotOnly},
           {"unexplored", m.unexplored},
           {"backDoor", m.backDoor},
           {"holdsTerra", m.holdsTerra},
           {"holdsStardock", m.holdsStardock},
           {"overHalf", m.overHalf},
       }},
  };
}

json jsonReport(const RunFacts& run, const std::vector<BubbleFacts>& bubbles, const json& lists,
                const json& scout) {
  json list = json::array();
  for (const BubbleFacts& f : bubbles) {
    list.push_back(bubbleJson(f));
  }
  return {
      {"format", FORMAT_NAME}, {"version", JSON_REPORT_VERSION},
      {"run", runJson(run)},   {"bubbles", std::move(list)},
      {"lists", lists},        {"scout", scout},
  };
}

// The top level's members in the order a dump of the whole document gives
// them, its keys' alphabetical order: bubbles, format, lists, run, scout,
// version.
void writeJsonReport(std::ostream& out, const RunFacts& run,
                     const std::vector<BubbleFacts>& bubbles, const json& lists,
                     const json& scout) {
  out << "{\"bubbles\":[";
  for (std::size_t i = 0; i < bubbles.size(); ++i) {
    if (i != 0) {
      out << ',';
    }
    dumpTo(out, bubbleJson(bubbles[i]));
  }
  out << "],\"format\":";
  dumpTo(out, FORMAT_NAME);
  out << ",\"lists\":";
  dumpTo(out, lists);
  out << ",\"run\":";
  dumpTo(out, runJson(run));
  out << ",\"scout\":";
  dumpTo(out, scout);
  out << ",\"version\":" << JSON_REPORT_VERSION << "}\n";
}

}  // namespace covescope
