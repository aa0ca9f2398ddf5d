#include "web/json_report.h"

#include "universe/port_names.h"

namespace covescope {

namespace {

using nlohmann::json;

json optionalNumber(const std::optional<std::uint32_t>& value) {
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

const char* searchEndText(SearchEnd end) {
  switch (end) {
    case SearchEnd::COMPLETE: return "complete";
    case SearchEnd::STORE_FULL: return "store full";
    case SearchEnd::SPACE_BAR: return "space bar";
  }
  return "complete";
}

}  // namespace

json runJson(const RunFacts& run) {
  json inputs = json::array();
  for (const InputFact& input : run.inputs) {
    inputs.push_back({{"kind", input.kind}, {"file", input.file}});
  }
  json search = {
      {"end", run.searchEnd ? json(searchEndText(*run.searchEnd)) : json()},
      {"lastEntrance", run.lastEntrance ? json(*run.lastEntrance) : json()},
      {"entrancesSearched", optionalNumber(run.entrancesSearched)},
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
  };
}

json bubbleJson(const BubbleFacts& f) {
  json distances = json::array();
  for (const DistanceFact& d : f.distances) {
    distances.push_back({
        {"target", d.target},
        {"sector", d.sector},
        {"text", d.text},
        {"thereWarps", d.thereWarps ? json(*d.thereWarps) : json()},
        {"backWarps", d.backWarps ? json(*d.backWarps) : json()},
    });
  }
  json ports = json::array();
  for (const PortFact& p : f.ports) {
    ports.push_back({{"sector", p.sector},
                     {"class", p.portClass},
                     {"label", std::string(portClassName(p.portClass))},
                     {"unconfirmed", p.unconfirmed}});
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
      {"oneWayExits", warpList(f.oneWayExits)},
      {"oneWayEntries", warpList(f.oneWayEntries)},
      {"distances", distances},
      {"depth", f.depth},
      {"deepest", f.deepest},
      {"unreached", unreached},
      {"ports", ports},
      {"pairs", pairs},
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

json jsonReport(const RunFacts& run, const std::vector<BubbleFacts>& bubbles, const json& lists) {
  json list = json::array();
  for (const BubbleFacts& f : bubbles) {
    list.push_back(bubbleJson(f));
  }
  return {
      {"format", "covescope-bubbles"},
      {"version", JSON_REPORT_VERSION},
      {"run", runJson(run)},
      {"bubbles", list},
      {"lists", lists},
  };
}

void writeJsonReport(std::ostream& out, const RunFacts& run,
                     const std::vector<BubbleFacts>& bubbles, const json& lists) {
  // File names and options come from the user and need not be UTF-8: bytes
  // that are not become U+FFFD rather than stopping the write.
  out << jsonReport(run, bubbles, lists).dump(-1, ' ', false, json::error_handler_t::replace)
      << '\n';
}

}  // namespace covescope
