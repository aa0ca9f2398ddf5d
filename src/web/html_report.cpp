#include "web/html_report.h"

#include <algorithm>

#include "base/diagnostics.h"
#include "lists/fact_text.h"
#include "lists/sector_lists.h"
#include "report/report_writer.h"
#include "universe/port_names.h"
#include "universe/sector_facts.h"
#include "web/bubble_map.h"
#include "web/html_writer.h"
#include "web/map_workers.h"
#include "web/page_files.h"

namespace covescope {

namespace {

// One mark: its badge's classes, the badge text, and what it tells a player.
struct MarkInfo {
  const char* classes;
  const char* badge;
  const char* meaning;
};

constexpr MarkInfo MARK_PLOT_ONLY = {
    "mark m-plotonly", "plot-only",
    "Some sectors are known only from course plots: the plot shows the warps it used, not all of "
    "them, so a way out may be missing from the data."};
constexpr MarkInfo MARK_UNEXPLORED = {
    "mark m-unexplored", "unexplored",
    "Some sectors were never visited: their warps are not all known, and one of them may lead "
    "out. Visit them before trusting the pocket."};
constexpr MarkInfo MARK_BACK_DOOR = {
    "mark m-backdoor", "back door",
    "A one-way warp leads in from outside: anyone can arrive without passing the entrance (these "
    "are what /bogus finds)."};
constexpr MarkInfo MARK_TERRA = {
    "mark m-terra", "Terra", "The bubble holds Terra (sector 1): every new player starts there."};
constexpr MarkInfo MARK_STARDOCK = {
    "mark m-stardock", "Stardock",
    "The bubble holds the Stardock: traders come and go all the time."};
constexpr MarkInfo MARK_NESTED = {
    "mark m-overlap", "nested",
    "It holds all the sectors of another bubble found, or lies inside one: the two are one "
    "pocket seen from different entrances (see Other bubbles)."};
constexpr MarkInfo MARK_OVERLAPS = {
    "mark m-overlap", "overlaps",
    "It shares sectors with another bubble found, neither holding the other (see Other "
    "bubbles)."};
constexpr MarkInfo MARK_OVER_HALF = {
    "mark m-overhalf", "most of the map",
    "More than half of the known sectors are inside: this is the rest of the universe seen "
    "from a chokepoint, not a hideout."};

constexpr MarkInfo MARK_FIGHTERS = {
    "mark m-fighters", "fighters inside",
    "Fighters were last seen in a sector of the bubble, its entrances included (see its sector "
    "facts): someone holds or guards it."};
constexpr MarkInfo MARK_MINES = {
    "mark m-mines", "mines inside",
    "Armid or limpet mines were last seen in a sector of the bubble, its entrances included."};

std::string numberList(const std::vector<std::uint16_t>& sectors, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    if (i != 0) {
      text += separator;
    }
    text += std::to_string(sectors[i]);
  }
  return text;
}

std::string warpList(const std::vector<WarpFact>& warps) {
  std::string text;
  for (std::size_t i = 0; i < warps.size(); ++i) {
    if (i != 0) {
      text += ", ";
    }
    text += std::to_string(warps[i].from) + " \u2192 " + std::to_string(warps[i].to);
  }
  return text;
}

std::vector<const MarkInfo*> marksOf(const BubbleFacts& f) {
  std::vector<const MarkInfo*> marks;
  if (!f.marks.plotOnly.empty()) marks.push_back(&MARK_PLOT_ONLY);
  if (!f.marks.unexplored.empty()) marks.push_back(&MARK_UNEXPLORED);
  if (f.marks.backDoor) marks.push_back(&MARK_BACK_DOOR);
  if (f.marks.holdsTerra) marks.push_back(&MARK_TERRA);
  if (f.marks.holdsStardock) marks.push_back(&MARK_STARDOCK);
  if (f.marks.overHalf) marks.push_back(&MARK_OVER_HALF);
  if (!f.overlaps.contains.empty() || !f.overlaps.inside.empty()) marks.push_back(&MARK_NESTED);
  if (!f.overlaps.overlaps.empty()) marks.push_back(&MARK_OVERLAPS);
  if (f.marks.fighters) marks.push_back(&MARK_FIGHTERS);
  if (f.marks.mines) marks.push_back(&MARK_MINES);
  return marks;
}

void writeBadges(HtmlWriter& w, const BubbleFacts& f) {
  for (const MarkInfo* mark : marksOf(f)) {
    w.element("span", {{"class", mark->classes}, {"title", mark->meaning}}, mark->badge);
  }
}

std::string safeId(std::string_view id) {
  std::string out;
  for (char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    out.push_back(plain ? c : '-');
  }
  if (out.empty() || !((out[0] >= 'a' && out[0] <= 'z') || (out[0] >= 'A' && out[0] <= 'Z'))) {
    out.insert(0, "t-");
  }
  return out;
}

// A style sheet or a script: the embedded file as it is, on a line of its
// own after the start tag (escaping would break it; see page_files.h).
void writeEmbedded(HtmlWriter& w, std::string_view tag, std::string_view content,
                   HtmlWriter::Attributes attributes = {}) {
  w.open(tag, attributes).text("\n").markup(content).close();
}

// The page's script, last in the body; the head holds the page's first
// paint until it is parsed.
constexpr std::string_view kScriptId = "page-script";

void writeHead(HtmlWriter& w, std::size_t bubbleCount) {
  w.doctype();
  w.open("html", {{"lang", "en"}}).open("head");
  w.voidElement("meta", {{"charset", "utf-8"}});
  w.voidElement("meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}});
  w.element("title", "Bubbles: " + std::to_string(bubbleCount) + " found");
  writeEmbedded(w, "style", pageStyleSheet());
  // A browser paints a long page again and again while it parses it, and
  // each frame lays out and paints much of what came before (the summary
  // table whole, each time rows are added): on a page of thousands of
  // bubbles those frames cost more than the parse. Held until the script, the
  // last element, is parsed, the page is laid out once, and shows first
  // already sorted and filtered as its address says. A browser that does not
  // know the hold paints as it parses.
  const std::string target = "#" + std::string(kScriptId);
  w.voidElement("link", {{"rel", "expect"}, {"href", target}, {"blocking", "render"}});
  w.close();  // head
  w.open("body").text("\n");
}

std::string searchText(const RunFacts& run) {
  std::string search = std::to_string(run.potentialBubbles) + " potential, " +
                       std::to_string(run.foundBubbles) + " found" +
                       (run.bogus ? " (bogus bubbles: one-way warps lead in)" : "");
  if (run.searchEnd) {
    switch (*run.searchEnd) {
      case SearchEnd::COMPLETE: search += "; every entrance searched"; break;
      case SearchEnd::STORE_FULL: search += "; cut short: the bubble store was full"; break;
      case SearchEnd::SPACE_BAR: search += "; cut short by the space bar"; break;
    }
    if (*run.searchEnd != SearchEnd::COMPLETE) {
      if (run.lastEntrance) {
        search += ", last entrance searched " + std::to_string(*run.lastEntrance);
      }
      if (run.entrancesSearched) {
        search += ", " + std::to_string(*run.entrancesSearched) + " entrances searched";
      }
    }
  }
  return search;
}

void writeRun(HtmlWriter& w, const RunFacts& run) {
  w.open("header", {{"class", "run"}});
  w.element("h1", "Bubbles found by " + (run.program.empty() ? "Covescope" : run.program));
  w.open("dl");
  auto item = [&w](std::string_view label, std::string_view text) {
    w.element("dt", label).element("dd", text);
  };
  item("Universe", std::to_string(run.universeSize) + " sectors, " +
                       std::to_string(run.knownSectors) + " with known warps");
  item("Search", searchText(run));
  w.close();
  // The command line and the files can be long: folded, so that the summary
  // is on the first screen.
  w.open("details").element("summary", "Date, options and inputs").open("dl");
  if (!run.date.empty()) {
    item("Date", run.date);
  }
  w.element("dt", "Options").open("dd");
  if (run.options.empty()) {
    w.text("none");
  }
  for (std::size_t i = 0; i < run.options.size(); ++i) {
    w.text(i == 0 ? "" : " ").element("code", run.options[i]);
  }
  w.close();
  w.element("dt", "Inputs").open("dd");
  if (run.inputs.empty()) {
    w.text("none");
  }
  for (std::size_t i = 0; i < run.inputs.size(); ++i) {
    w.text(i == 0 ? "" : "; ")
        .text(run.inputs[i].kind)
        .text(" ")
        .element("code", run.inputs[i].file);
  }
  w.close();
  w.close().close().close().text("\n");  // dl, details, header
}

// withFacts: the run holds facts of a player's proxy or the port capture,
// whose marks and sector tables the legend then explains too.
void writeLegend(HtmlWriter& w, bool withFacts) {
  w.open("section", {{"id", "legend"}}).open("details").open("summary");
  w.element("h2", "Legend").close().open("dl", {{"class", "legend"}});
  std::vector<const MarkInfo*> marks = {&MARK_PLOT_ONLY, &MARK_UNEXPLORED, &MARK_BACK_DOOR,
                                        &MARK_TERRA,     &MARK_STARDOCK,   &MARK_OVER_HALF,
                                        &MARK_NESTED,    &MARK_OVERLAPS};
  if (withFacts) {
    marks.push_back(&MARK_FIGHTERS);
    marks.push_back(&MARK_MINES);
  }
  for (const MarkInfo* mark : marks) {
    w.open("div").open("dt").element("span", {{"class", mark->classes}}, mark->badge).close();
    w.element("dd", mark->meaning).close();
  }
  if (withFacts) {
    w.open("div", {{"class", "wide"}}).element("dt", "Sector facts").open("dd");
    w.text(
        "What the player's proxy (a TWX export) or the port capture last saw in a bubble's "
        "sectors: fighters and their type, armid and limpet mines, density, anomaly, navigation "
        "hazard, each port's units on hand and percentage of the most it holds (amount/percent, "
        "? not known), and when the sector and the port were last seen, in UTC; - where nothing "
        "is known. A port capture's figures take the time its file was last changed.");
    w.close().close();  // dd, div
  }
  w.open("div", {{"class", "wide"}}).element("dt", "On the maps").open("dd");
  w.element("span", {{"class", "swatch entrance"}}, "32").text("entrance (double red border); ");
  w.element("span", {{"class", "swatch unexplored"}}, "7").text("unexplored; ");
  w.element("span", {{"class", "swatch plot-only"}}, "8").text("known only from plots; ");
  w.element("span", {{"class", "swatch stub"}}, "356")
      .text("a sector outside that a one-way warp leads to or comes from; ");
  w.element("span", {{"class", "swatch outside"}}, "410")
      .text(
          "where an entrance leads, faded. A line is a two-way warp, an arrow a one-way warp; red "
          "arrows are back doors. Rows go down one warp at a time from the primary entrance. "
          "Full window opens a map to zoom (wheel, buttons, two fingers) and pan (drag).");
  w.close().close();  // dd, div
  w.open("div", {{"class", "wide"}}).element("dt", "Port colours").open("dd");
  for (unsigned c = 1; c <= PORT_CLASS0; ++c) {
    const bool dark = c == PORT_STARDOCK || c == PORT_CLASS0;
    const std::string style =
        "background:" + std::string(portClassColour(c)) + (dark ? ";color:#fff" : "");
    w.element("span", {{"class", "swatch"}, {"style", style}}, portClassName(c));
  }
  w.text(" B buys, S sells: Fuel Ore, Organics, Equipment. * after the letters: a port from the ");
  // The page has always carried this apostrophe as it is, not as a reference.
  w.markup("database that this run's port capture did not list.");
  w.close().close();                     // dd, div
  w.close().close().close().text("\n");  // dl, details, section
}

// One numeric column of the summary per distance target: the fewest warps
// from the bubble to the target ("there", what the column sorts by) and
// from the target back to the bubble.
struct TargetColumn {
  std::string key;      // in the address: sort=<key>
  std::string heading;  // "Terra", "Stardock 123", ...
};

struct TargetFigures {
  std::optional<std::uint32_t> there;
  std::optional<std::uint32_t> back;
};

// Every bubble has the run's targets, in the run's order.
std::vector<TargetColumn> targetColumns(const std::vector<BubbleFacts>& facts) {
  std::vector<TargetColumn> columns;
  if (facts.empty()) {
    return columns;
  }
  unsigned class0 = 0;
  for (const TargetDistanceFact& d : facts[0].targetDistances) {
    const std::string sector = std::to_string(d.sector);
    if (d.target == "Terra") {
      columns.push_back({"terra", "Terra"});
    } else if (d.target == "Stardock") {
      columns.push_back({"stardock", "Stardock " + sector});
    } else if (d.target == "Class 0") {
      columns.push_back({"class0-" + std::to_string(++class0), "Class 0 " + sector});
    } else {
      columns.push_back({"from", "Sector " + sector});
    }
  }
  return columns;
}

std::vector<TargetFigures> targetFigures(const BubbleFacts& f) {
  std::vector<TargetFigures> figures;
  for (const TargetDistanceFact& d : f.targetDistances) {
    TargetFigures t;
    if (d.there) {
      t.there = d.there->warps;
    }
    if (d.back) {
      t.back = d.back->warps;
    }
    figures.push_back(t);
  }
  return figures;
}

// The column of the "near" filter: the Stardock's, else Terra's; none when
// the run measured neither.
std::optional<std::size_t> homeColumn(const std::vector<TargetColumn>& columns) {
  for (const char* key : {"stardock", "terra"}) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].key == key) {
        return i;
      }
    }
  }
  return std::nullopt;
}

std::string figureText(const std::optional<std::uint32_t>& warps) {
  return warps ? std::to_string(*warps) : "?";
}

void writeFilter(HtmlWriter& w, const std::vector<TargetColumn>& columns, bool withFacts) {
  w.open("div", {{"class", "filter"}});
  w.element("label", {{"for", "sector-filter"}}, "Sector");
  w.voidElement("input", {{"id", "sector-filter"},
                          {"type", "search"},
                          {"inputmode", "numeric"},
                          {"autocomplete", "off"},
                          {"placeholder", "number"},
                          {"aria-label", "Show only what holds this sector"}});
  w.open("details", {{"class", "filters"}}).element("summary", "Filters");
  w.open("div", {{"class", "choices"}});
  struct Choice {
    const char* id;
    const char* text;
  };
  for (const Choice& c :
       {Choice{"filter-unexplored", "Hide bubbles with unexplored sectors"},
        Choice{"filter-plotonly", "Hide bubbles with sectors known only from plots"},
        Choice{"filter-backdoor", "Hide bubbles with back doors"},
        Choice{"filter-ports", "Only bubbles with ports"},
        Choice{"filter-pairs", "Only bubbles with trading pairs"}}) {
    w.open("label").voidElement("input", {{"type", "checkbox"}, {"id", c.id}});
    w.text(" ").text(c.text).close();
  }
  if (withFacts) {
    for (const Choice& c : {Choice{"filter-nofighters", "Hide bubbles with fighters inside"},
                            Choice{"filter-nomines", "Hide bubbles with mines inside"}}) {
      w.open("label").voidElement("input", {{"type", "checkbox"}, {"id", c.id}});
      w.text(" ").text(c.text).close();
    }
    w.open("label").text("Only bubbles with a trading pair of at least ");
    w.voidElement("input", {{"type", "number"},
                            {"id", "pairpct-filter"},
                            {"min", "0"},
                            {"max", "100"},
                            {"inputmode", "numeric"},
                            {"placeholder", "any"}});
    w.text(" % (its lowest percentage)").close();
  }
  if (const std::optional<std::size_t> home = homeColumn(columns)) {
    w.open("label").text("At most ");
    w.voidElement("input", {{"type", "number"},
                            {"id", "near-filter"},
                            {"min", "0"},
                            {"inputmode", "numeric"},
                            {"placeholder", "any"}});
    w.text(" warps to and from " + columns[*home].heading).close();
  }
  w.close().close();  // div, details
  w.element("output", {{"id", "filter-status"}, {"for", "sector-filter"}}, "");
  w.close().text("\n");
}

// A cell of a sortable table; value, when given, is what the column sorts by.
void writeCell(HtmlWriter& w, std::string_view text, bool numeric,
               const std::string* value = nullptr) {
  w.element("td",
            {{"class", "num", numeric}, {"data-value", value ? *value : "", value != nullptr}},
            text);
}

// The classes of the ports inside, in sector order.
std::string portClasses(const BubbleFacts& f) {
  std::string classes;
  for (const PortFact& p : f.ports) {
    classes += " ";
    classes += portClassName(p.portClass);
  }
  return classes;
}

void writeSummaryRow(HtmlWriter& w, const BubbleFacts& f, const std::optional<std::size_t>& home) {
  const std::string n = std::to_string(f.number);
  const std::vector<TargetFigures> figures = targetFigures(f);
  std::int32_t bestPair = NO_PERCENT;
  for (const TradingPairFact& p : f.pairs) {
    bestPair = std::max(bestPair, p.stock.lowestPercent);
  }
  const std::string pairPercent = bestPair == NO_PERCENT ? "" : std::to_string(bestPair);
  std::string homeValue;
  if (home && *home < figures.size() && figures[*home].there && figures[*home].back) {
    homeValue = std::to_string(std::max(*figures[*home].there, *figures[*home].back));
  }
  w.open("tr", {{"id", "row-" + n},
                {"data-sectors", numberList(f.members, " ")},
                {"data-unexplored", "1", !f.marks.unexplored.empty()},
                {"data-plotonly", "1", !f.marks.plotOnly.empty()},
                {"data-backdoor", "1", f.marks.backDoor},
                {"data-ports", std::to_string(f.ports.size())},
                {"data-pairs", std::to_string(f.pairs.size())},
                {"data-fighters", "1", f.marks.fighters},
                {"data-mines", "1", f.marks.mines},
                {"data-pairpct", pairPercent, !pairPercent.empty()},
                {"data-home", homeValue, !homeValue.empty()}});
  w.open("td", {{"class", "num"}, {"data-value", n}}).element("a", {{"href", "#bubble-" + n}}, n);
  w.close();
  // By the number of entrances, then by the first.
  const std::string entranceKey =
      std::to_string(f.entrances.size() * 100000 + (f.entrances.empty() ? 0 : f.entrances[0]));
  writeCell(w, numberList(f.entrances, ", "), false, &entranceKey);
  writeCell(w, std::to_string(f.size), true);
  writeCell(w, std::to_string(f.depth), true);
  // The classes after the count, which a narrow screen leaves out.
  const std::string portCount = std::to_string(f.ports.size());
  w.open("td", {{"data-value", portCount}}).text(portCount);
  if (!f.ports.empty()) {
    w.element("span", {{"class", "classes"}}, ":" + portClasses(f));
  }
  w.close();
  writeCell(w, std::to_string(f.pairs.size()), true);
  for (const TargetFigures& t : figures) {
    const std::string value = t.there ? std::to_string(*t.there) : "";
    writeCell(w, figureText(t.there) + " / " + figureText(t.back), true, &value);
  }
  const std::string markCount = std::to_string(marksOf(f).size());
  w.open("td", {{"data-value", markCount}});
  writeBadges(w, f);
  w.close().close().text("\n");  // td, tr
}

// Why a search may find nothing: the limits a bubble had to meet.
std::string limitsText(const RunSettings& s) {
  std::string text =
      "No bubble was found within the limits of this run: /min:" + std::to_string(s.min) +
      " (at least " + std::to_string(s.min) + " sectors inside), /max:" + std::to_string(s.max) +
      " (at most " + std::to_string(s.max) +
      " sectors), /maxent:" + std::to_string(s.maxEntrances) + " (at most " +
      std::to_string(s.maxEntrances) + (s.maxEntrances == 1 ? " entrance)" : " entrances)");
  text += s.bogus ? ", /bogus (only pockets that one-way warps from outside lead into)."
                  : "; without /bogus a pocket that a one-way warp from outside leads into is "
                    "no bubble.";
  text += " A smaller /min, a larger /max or /maxent";
  text += s.bogus ? ", or a run without /bogus, may find some." : ", or /bogus, may find some.";
  return text;
}

// The summary's rows go out in parts of this many: the first part in the
// table with the headings, each later one a table of its own in a box the
// browser lays out only when it nears the screen (content-visibility). A
// browser lays a table out whole, and a summary of thousands of rows laid out
// whole cost the page's opening more than anything else; a sort lays out only
// the parts in sight. The parts read as one table because they share their
// columns' widths (fixed layout, the widths set here from the texts).
constexpr std::size_t kSummaryPartRows = 100;

// Each column's width in characters: its widest text, the heading's with
// room for its sort arrow; the entrances and the ports' classes wrap past
// kListWidth, so that the table fits a common window beside the figures.
std::vector<std::size_t> summaryWidths(const std::vector<BubbleFacts>& facts,
                                       const std::vector<std::string>& headings) {
  constexpr std::size_t kListWidth = 30;
  constexpr std::size_t kArrowAndBold = 3;
  constexpr std::size_t kBadgePadding = 2;
  std::vector<std::size_t> widths;
  widths.reserve(headings.size());
  for (const std::string& h : headings) {
    widths.push_back(h.size() + kArrowAndBold);
  }
  auto fit = [&widths](std::size_t column, std::size_t chars) {
    if (column < widths.size()) {
      widths[column] = std::max(widths[column], chars);
    }
  };
  for (const BubbleFacts& f : facts) {
    fit(0, std::to_string(f.number).size());
    fit(1, std::min(numberList(f.entrances, ", ").size(), kListWidth));
    fit(2, std::to_string(f.size).size());
    fit(3, std::to_string(f.depth).size());
    const std::size_t ports =
        std::to_string(f.ports.size()).size() + (f.ports.empty() ? 0 : 1 + portClasses(f).size());
    fit(4, std::min(ports, kListWidth));
    fit(5, std::to_string(f.pairs.size()).size());
    std::size_t column = 6;
    for (const TargetFigures& t : targetFigures(f)) {
      fit(column++, (figureText(t.there) + " / " + figureText(t.back)).size());
    }
    std::size_t marks = 0;
    for (const MarkInfo* mark : marksOf(f)) {
      marks += std::string_view(mark->badge).size() + kBadgePadding;
    }
    fit(column, marks);
  }
  return widths;
}

// The columns of every part of the summary, as widths (a cell's padding
// added by the style sheet's rule for them).
std::string summaryColumns(const std::vector<std::size_t>& widths) {
  std::string cols = "<colgroup>";
  for (std::size_t i = 0; i < widths.size(); ++i) {
    cols += i == 4 ? "<col class=\"c-ports\" style=\"--w:" : "<col style=\"--w:";
    cols += std::to_string(widths[i]) + "ch\">";
  }
  cols += "</colgroup>";
  return cols;
}

void writeSummary(HtmlWriter& w, const RunFacts& run, const std::vector<BubbleFacts>& facts,
                  const std::vector<TargetColumn>& columns) {
  w.open("section", {{"id", "summary"}}).element("h2", "Summary");
  if (facts.empty()) {
    w.element("p", {{"class", "empty"}}, limitsText(run.settings));
    w.close().text("\n");
    return;
  }
  w.element("p", {{"class", "note"}},
            "Distances are in warps, from the nearest entrance: there (to the target) / back "
            "(from it); ? when no course is known. Click a heading to sort.");
  // A summary of one part keeps the browser's own column widths.
  const bool parted = facts.size() > kSummaryPartRows;
  w.open("div", {{"class", parted ? "table-wrap parted" : "table-wrap"}});
  w.open("table", {{"class", "sortable"}, {"id", "summary-table"}});
  struct Heading {
    std::string key;
    std::string text;
    bool numeric;
    std::string title;
  };
  std::vector<Heading> headings = {
      {"number", "#", true, "The bubble's number, in the report's order"},
      {"entrances", "Entrances", false, "Sorted by their number, then by the first"},
      {"size", "Size", true, "Sectors inside, entrances left out"},
      {"depth", "Depth", true, "Most warps from the primary entrance to a sector inside"},
      {"ports", "Ports", false, "Ports inside and their classes"},
      {"pairs", "Pairs", true, "Trading pairs inside"}};
  for (const TargetColumn& c : columns) {
    headings.push_back({c.key, c.heading, true, "Warps there / back, from the nearest entrance"});
  }
  headings.push_back({"marks", "Marks", false, "Reasons to doubt the bubble"});
  std::vector<std::string> texts;
  texts.reserve(headings.size());
  for (const Heading& h : headings) {
    texts.push_back(h.text);
  }
  const std::string cols = parted ? summaryColumns(summaryWidths(facts, texts)) : "";
  w.markup(cols).open("thead").open("tr");
  for (const Heading& h : headings) {
    w.element("th", {{"class", "num", h.numeric}, {"data-key", h.key}, {"title", h.title}}, h.text);
  }
  w.close().close().open("tbody").text("\n");  // tr, thead
  const std::optional<std::size_t> home = homeColumn(columns);
  for (std::size_t i = 0; i < facts.size(); ++i) {
    if (i > 0 && i % kSummaryPartRows == 0) {
      w.close().close();  // tbody, table
      if (i > kSummaryPartRows) {
        w.close();  // the part before
      }
      const std::size_t rows = std::min(kSummaryPartRows, facts.size() - i);
      w.open("div", {{"class", "summary-part"}, {"style", "--rows:" + std::to_string(rows)}});
      w.open("table", {{"class", "summary-rows"}}).markup(cols).open("tbody").text("\n");
    }
    writeSummaryRow(w, facts[i], home);
  }
  w.close().close();  // tbody, table
  if (parted) {
    w.close();  // the last part
  }
  w.close().close().text("\n");  // div, section
}

// The value of a row's data attribute, "" when it has none.
std::string rowValue(const ExtraTable& table, std::size_t r, std::string_view name) {
  if (r >= table.rowData.size()) {
    return {};
  }
  for (const auto& [key, value] : table.rowData[r]) {
    if (key == name) {
      return value;
    }
  }
  return {};
}

// The port pairs' own filters: the kind, and the lowest percentage at least.
void writePairFilters(HtmlWriter& w) {
  w.open("div", {{"class", "table-filters"}});
  w.element("label", {{"for", "pair-kind-filter"}}, "Kind ");
  w.open("select", {{"id", "pair-kind-filter"}});
  w.element("option", {{"value", ""}}, "any");
  for (PairKind kind :
       {PairKind::FUEL_ORE_ORGANICS, PairKind::FUEL_ORE_EQUIPMENT, PairKind::ORGANICS_EQUIPMENT}) {
    w.element("option", {{"value", std::to_string(static_cast<unsigned>(kind))}},
              pairKindName(kind));
  }
  w.close();  // select
  w.open("label").text(" Lowest percentage at least ");
  w.voidElement("input", {{"type", "number"},
                          {"id", "pair-percent-filter"},
                          {"min", "0"},
                          {"max", "100"},
                          {"inputmode", "numeric"},
                          {"placeholder", "any"}});
  w.close().close();  // label, div
}

// The type of the data block that folded content waits in until it is
// unfolded: its parent's markup (see page.js).
constexpr std::string_view FOLDED_BLOCK_TYPE = "text/x-covescope-folded";

void writeExtraTable(HtmlWriter& w, std::ostream& out, const ExtraTable& table) {
  // Folded by default: the page is about the bubbles, the lists come after.
  w.open("section", {{"id", safeId(table.id)}}).open("details").open("summary");
  w.element("h2", table.title + " (" + std::to_string(table.rows.size()) + ")").close();
  if (!table.note.empty()) {
    w.element("p", {{"class", "note"}}, table.note);
  }
  if (table.pairFilters) {
    writePairFilters(w);
  }
  w.open("div", {{"class", "table-wrap"}}).open("table", {{"class", "sortable"}});
  w.open("thead").open("tr");
  for (const std::string& heading : table.headings) {
    w.element("th", heading);
  }
  w.close().close().open("tbody");  // tr, thead
  // The rows wait as the text of a data block in the body, which the page's
  // script makes rows of when the list is opened or a sector filter needs
  // them: a page opens without building the tens of thousands of rows of
  // the lists it holds folded. Their texts are escaped as any row's. The
  // rows go out a few hundred at a time: a list can be megabytes long, and
  // the same small buffers serve every piece (a piece ends with its last
  // row, so no piece ends inside what inert() guards against).
  w.openDataBlock(FOLDED_BLOCK_TYPE);
  HtmlWriter rows;
  rows.text("\n");
  constexpr std::size_t ROWS_PER_PIECE = 512;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    if (r % ROWS_PER_PIECE == 0 && r != 0) {
      w.inert(rows.str());
      rows.clear();
      w.flushTo(out);
    }
    const bool hasSectors = r < table.rowSectors.size();
    const std::string kind = rowValue(table, r, "kind");
    const std::string lowest = rowValue(table, r, "lowest");
    rows.open("tr",
              {{"data-sectors", hasSectors ? numberList(table.rowSectors[r], " ") : "", hasSectors},
               {"data-kind", kind, !kind.empty()},
               {"data-lowest", lowest, !lowest.empty()}});
    for (const std::string& cell : table.rows[r]) {
      rows.element("td", cell);
    }
    rows.close().text("\n");
  }
  w.inert(rows.str()).close();
  w.close().close().close().close().close().text("\n");  // tbody, table, div, details, section
}

void writeFact(HtmlWriter& w, std::string_view label, std::string_view text) {
  if (!text.empty()) {
    w.element("dt", label).element("dd", text);
  }
}

std::string wayText(const std::optional<WayFact>& way, const char* direction, const char* joint,
                    bool withEntrance) {
  if (!way) {
    return std::string("no known course ") + direction;
  }
  std::string text = std::to_string(way->warps) + " " + direction;
  if (withEntrance) {
    text += std::string(" ") + joint + " " + std::to_string(way->entrance);
  }
  return text;
}

// Per target: the warps there and back from the nearest entrance, naming the
// entrance when there are several; then each entrance's own figures, folded.
void writeDistances(HtmlWriter& w, const BubbleFacts& f, const std::vector<TargetColumn>& columns) {
  if (f.targetDistances.empty()) {
    return;
  }
  const bool several = f.entrances.size() > 1;
  w.element("dt", "Warps to and from").open("dd").open("ul", {{"class", "ways"}});
  for (std::size_t i = 0; i < f.targetDistances.size() && i < columns.size(); ++i) {
    const TargetDistanceFact& d = f.targetDistances[i];
    w.open("li").element("strong", columns[i].heading).text(": ");
    w.text(wayText(d.there, "there", "from", several) + ", " +
           wayText(d.back, "back", "to", several));
    if (several && !d.byEntrance.empty()) {
      std::string each;
      for (const EntranceWays& e : d.byEntrance) {
        each += (each.empty() ? "" : ", ") + std::to_string(e.entrance) + ": " +
                figureText(e.there) + " / " + figureText(e.back);
      }
      w.text(" ").element("span", {{"class", "by-entrance"}}, "(by entrance " + each + ")");
    }
    w.close();  // li
  }
  w.close().close();  // ul, dd
}

std::string courseText(const std::vector<std::uint16_t>& sectors) {
  return numberList(sectors, " \u2192 ");
}

std::string warpsText(std::size_t warps) {
  return std::to_string(warps) + (warps == 1 ? " warp" : " warps");
}

// The way there from the Stardock (else Terra) and from the /from sector,
// and home again, sector by sector: folded, the count of warps showing.
void writeRoutes(HtmlWriter& w, const BubbleFacts& f) {
  for (const CourseFact& c : f.routes) {
    const std::string start = c.from == "Terra"    ? std::string("Terra")
                              : c.from == "Sector" ? "sector " + std::to_string(c.start)
                                                   : "the Stardock " + std::to_string(c.start);
    w.element("dt", "Course from " + start).open("dd");
    if (!c.there && !c.back) {
      w.text("none known").close();
      continue;
    }
    std::string heading = c.there ? warpsText(c.there->size() - 1) + " there" : "none there";
    heading += c.back ? ", " + warpsText(c.back->size() - 1) + " back" : ", none back";
    w.open("details", {{"class", "course"}}).element("summary", heading);
    if (c.there) {
      w.element("p", "There: " + courseText(*c.there));
    }
    if (c.back) {
      w.element("p", "Back: " + courseText(*c.back));
    }
    w.close().close();  // details, dd
  }
}

void writeBubbleLinks(HtmlWriter& w, const std::vector<std::uint32_t>& numbers) {
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::string n = std::to_string(numbers[i]);
    w.text(i == 0 ? " " : ", ").element("a", {{"href", "#bubble-" + n}}, n);
  }
}

void writeOverlaps(HtmlWriter& w, const BubbleFacts& f) {
  const OverlapFact& o = f.overlaps;
  if (o.contains.empty() && o.inside.empty() && o.overlaps.empty()) {
    return;
  }
  w.element("dt", "Other bubbles").open("dd");
  bool first = true;
  for (const auto& [label, numbers] :
       {std::pair<const char*, const std::vector<std::uint32_t>*>{"holds all of", &o.contains},
        {"lies inside", &o.inside},
        {"shares sectors with", &o.overlaps}}) {
    if (numbers->empty()) {
      continue;
    }
    w.text(first ? "" : "; ").text(label);
    writeBubbleLinks(w, *numbers);
    first = false;
  }
  w.close();
}

void writeFacts(HtmlWriter& w, const BubbleFacts& f, const std::vector<TargetColumn>& columns) {
  w.open("dl", {{"class", "facts"}});
  std::string depth = std::to_string(f.depth) + (f.depth == 1 ? " warp" : " warps");
  if (!f.deepest.empty()) {
    depth += " to " + numberList(f.deepest, ", ");
  }
  writeFact(w, "Depth", depth);
  std::string unreached;
  for (std::size_t i = 0; i < f.members.size(); ++i) {
    if (!f.layers[i]) {
      unreached += (unreached.empty() ? "" : ", ") + std::to_string(f.members[i]);
    }
  }
  writeFact(w, "No course in to", unreached);
  std::string ports;
  for (const PortFact& p : f.ports) {
    ports += (ports.empty() ? "" : ", ") + std::to_string(p.sector) + " " +
             std::string(portClassName(p.portClass)) + (p.unconfirmed ? "*" : "");
    std::string stock;
    for (unsigned c = 0; c < COMMODITY_COUNT; ++c) {
      if (p.stock[c].known()) {
        stock += (stock.empty() ? "" : ", ") + std::string(COMMODITY_NAMES[c]) + " " +
                 stockText(p.stock[c]);
      }
    }
    if (!stock.empty()) {
      ports += " (" + stock + ")";
    }
  }
  writeFact(w, "Ports", ports);
  std::string pairs;
  for (const TradingPairFact& p : f.pairs) {
    pairs += (pairs.empty() ? "" : "; ") + std::to_string(p.first) + " sells " +
             commodityList(p.firstSells) + " to " + std::to_string(p.second) + ", which sells " +
             commodityList(p.secondSells) + " back";
    if (p.stock.lowestPercent != NO_PERCENT) {
      pairs += " (" + std::string(pairKindName(p.stock.kind)) + ", lowest " +
               std::to_string(p.stock.lowestPercent) + "%)";
    }
  }
  writeFact(w, "Trading pairs", pairs);
  writeDistances(w, f, columns);
  writeRoutes(w, f);
  writeFact(w, "One-way exits", warpList(f.oneWayExits));
  writeFact(w, "Back doors", warpList(f.oneWayEntries));
  writeFact(w, "Known only from plots", numberList(f.marks.plotOnly, ", "));
  writeFact(w, "Unexplored", numberList(f.marks.unexplored, ", "));
  writeOverlaps(w, f);
  w.close();
}

std::string knownText(const SectorFacts& f, std::int32_t value, std::string_view unit = "") {
  return sectorFactKnown(f, value) ? std::to_string(value) + std::string(unit) : "-";
}

std::string timeText(std::int32_t time) {
  return time == FACT_TIME_NEVER ? "-" : factTimeText(time);
}

// The facts known of the members, one row per member with any: none at all
// when no member has one, so that a run without facts shows no empty table.
// The table's markup, which waits in the page's facts block (see
// writeBubble); its texts are escaped, so it holds no '<' but its own tags'.
// Written into w, which is cleared first and kept from bubble to bubble, so
// that its buffer grows once for the page.
std::string sectorFactsMarkup(HtmlWriter& w, const BubbleFacts& f) {
  w.clear();
  if (f.sectorFacts.empty()) {
    return {};
  }
  w.open("details", {{"class", "sector-facts"}, {"open", ""}})
      .element("summary", "Sector facts (" + std::to_string(f.sectorFacts.size()) + ")");
  w.open("div", {{"class", "table-wrap"}}).open("table", {{"class", "sortable facts-table"}});
  w.open("thead").open("tr");
  for (const char* heading :
       {"Sector", "Fighters", "Armid", "Limpet", "Density", "Anomaly", "Nav haz", "Seen",
        "Fuel Ore", "Organics", "Equipment", "Port seen"}) {
    w.element("th", heading);
  }
  w.close().close().open("tbody");  // tr, thead
  for (const MemberFacts& m : f.sectorFacts) {
    const SectorFacts& s = m.facts;
    w.open("tr", {{"data-sector", std::to_string(m.sector)}});
    w.element("td", {{"class", "num"}}, std::to_string(m.sector));
    w.element("td", fightersText(&s));
    w.element("td", {{"class", "num"}}, knownText(s, s.armidMines));
    w.element("td", {{"class", "num"}}, knownText(s, s.limpetMines));
    w.element("td", {{"class", "num"}}, knownText(s, s.density));
    w.element("td", !sectorFactKnown(s, s.anomaly) ? "-" : s.anomaly != 0 ? "yes" : "no");
    w.element("td", {{"class", "num"}}, knownText(s, s.navHaz, "%"));
    w.element("td", timeText(s.sectorUpdate));
    for (unsigned c = 0; c < COMMODITY_COUNT; ++c) {
      w.element("td", stockText(commodityStock(&s, c)));
    }
    w.element("td", timeText(s.portUpdate));
    w.close();  // tr
  }
  w.close().close().close().close();  // tbody, table, div, details
  return w.str();
}

// A bubble's map, or why it has none.
struct BubbleMap {
  std::optional<std::string> svg;
  std::string noMapReason;
};

// The maps of one page, laid out by the workers when there are any, and what
// went wrong with those Graphviz could not draw.
class PageMaps {
 public:
  PageMaps(const Universe& universe, const std::vector<BubbleFacts>& facts,
           const HtmlOptions& options)
      : options_(options), walk_(universe) {
    slot_.assign(facts.size(), NO_MAP);
    std::vector<const BubbleFacts*> drawn;
    for (std::size_t i = 0; i < facts.size(); ++i) {
      if (facts[i].members.size() <= options.mapMemberLimit) {
        slot_[i] = drawn.size();
        drawn.push_back(&facts[i]);
      }
    }
    batch_ = std::make_unique<MapBatch>(
        options.mapWorkers, drawn.size(),
        [this, &universe, drawn](std::size_t k) {
          return bubbleMapGraph(universe, *drawn[k], walk_);
        },
        options.mapLayoutEngine);
  }

  // The map of the index-th bubble of the summary. Requires: index ascending.
  BubbleMap of(std::size_t index, const BubbleFacts& f) {
    BubbleMap map;
    if (slot_[index] == NO_MAP) {
      map.noMapReason = "No map: its " + std::to_string(f.members.size()) +
                        " sectors are more than a map shows legibly (at most " +
                        std::to_string(options_.mapMemberLimit) + ").";
      return map;
    }
    MapLayout layout = batch_->take(slot_[index]);
    map.svg = std::move(layout.svg);
    if (!map.svg) {
      ++failures_;
      map.noMapReason = "No map: Graphviz could not lay this bubble out";
      if (!layout.error.empty()) {
        lastError_ = layout.error;
        map.noMapReason += " (" + lastError_ + ")";
      }
      map.noMapReason += ".";
    }
    return map;
  }

  // One line on standard error for the whole page, when any map failed: a
  // page that lacks maps for no reason given would leave the player
  // guessing, and one line per map would flood the console.
  void warnOfFailures() const {
    if (failures_ == 0) {
      return;
    }
    std::string text = options_.pageName.empty() ? "" : options_.pageName + ": ";
    text += "Graphviz could not lay out " + std::to_string(failures_) +
            (failures_ == 1 ? " map" : " maps");
    if (!lastError_.empty()) {
      text += "; the last error: " + lastError_;
    }
    printDiagnostic(text);
  }

 private:
  static constexpr std::size_t NO_MAP = static_cast<std::size_t>(-1);
  const HtmlOptions& options_;
  WarpWalk walk_;
  std::vector<std::size_t> slot_;  // per bubble, its map's place in the batch
  std::unique_ptr<MapBatch> batch_;
  std::size_t failures_ = 0;
  std::string lastError_;
};

// A length of the map's <svg> tag as Graphviz gave it ("123pt"): its width
// is the smallest the page shrinks the map to, less a fifth; with its height
// it sizes the map's place until the map is drawn. "" when none is found.
std::string svgLength(const std::string& svg, std::string_view attribute) {
  const std::size_t tagEnd = svg.find('>');
  const std::string pattern = " " + std::string(attribute) + "=\"";
  const std::size_t at = svg.find(pattern);
  if (at == std::string::npos || at > tagEnd) {
    return {};
  }
  const std::size_t start = at + pattern.size();
  const std::size_t end = svg.find('"', start);
  std::string length = svg.substr(start, end - start);
  const bool plain =
      !length.empty() && length.find_first_not_of("0123456789.pt") == std::string::npos;
  return plain ? length : std::string();
}

// The maps of a page as the text of one data block at its end, each parted
// from the next by a form feed (which no map holds; the bubbles' sector
// facts wait the same way in a block of their own): the page's script puts
// a map into the document when its bubble nears the screen, when its full
// window opens or when the page is printed, so that a page of a thousand
// maps opens without building or laying out any. One block rather than one
// per map: the browser reads a long text quickly, each element of its own
// costs it far more.
class MapBlock {
 public:
  MapBlock(std::string_view type, std::string_view id) : type_(type), id_(id) {}
  // Keeps the map; its index in the block.
  std::size_t add(std::string svg) {
    std::replace(svg.begin(), svg.end(), '\f', ' ');
    maps_.push_back(std::move(svg));
    return maps_.size() - 1;
  }
  // The block, map by map as it goes out; none when the page has no map.
  void write(HtmlWriter& w, std::ostream& out) const {
    if (maps_.empty()) {
      return;
    }
    w.openDataBlock(type_, {{"id", id_}});
    for (std::size_t i = 0; i < maps_.size(); ++i) {
      if (i != 0) {
        w.inert("\f");
      }
      w.inert(maps_[i]);
      w.flushTo(out);
    }
    w.close().text("\n");
  }

 private:
  std::string_view type_;
  std::string_view id_;
  std::vector<std::string> maps_;
};

// The map's place in its bubble: the full-window button and the frame the
// map goes into, at its own size until it is drawn.
void writeMap(HtmlWriter& w, const std::string& n, BubbleMap& map, MapBlock& block) {
  if (!map.svg) {
    w.element("p", {{"class", "no-map"}}, map.noMapReason);
    return;
  }
  const std::string width = svgLength(*map.svg, "width");
  const std::string height = svgLength(*map.svg, "height");
  std::string style;
  if (!width.empty()) {
    style = "--map-width:" + width;
    if (!height.empty()) {
      style += ";--map-height:" + height;
    }
  }
  w.open("figure", {{"class", "map"}, {"aria-label", "Map of bubble " + n}});
  w.open("div", {{"class", "map-tools"}});
  w.element("button", {{"type", "button"}, {"class", "enlarge"}}, "Full window").close();
  // Graphviz escapes the labels it draws; the sector numbers and port
  // letters it is given hold no markup anyway.
  w.element("div",
            {{"class", "map-frame pending"},
             {"style", style, !style.empty()},
             {"data-map", std::to_string(block.add(std::move(*map.svg)))}},
            "");
  w.close();  // figure
}

void writeBubble(HtmlWriter& w, const Universe& universe, const Bubble& b, const BubbleFacts& f,
                 BubbleMap map, MapBlock& mapBlock, MapBlock& factsBlock, HtmlWriter& factsWriter,
                 const ReportOptions& report, const std::vector<TargetColumn>& columns) {
  const std::string n = std::to_string(f.number);
  // The sector facts wait, as the maps do, in a block of their own at the
  // page's end, which the article names: the page's script puts the table
  // after the bubble's facts when the bubble nears the screen, so that the
  // browser builds none of a thousand tables while the page opens.
  std::string sectorFacts = sectorFactsMarkup(factsWriter, f);
  const std::string factsIndex =
      sectorFacts.empty() ? std::string() : std::to_string(factsBlock.add(std::move(sectorFacts)));
  w.open("article", {{"class", "bubble"},
                     {"id", "bubble-" + n},
                     {"data-sectors", numberList(f.members, " ")},
                     {"data-facts", factsIndex, !factsIndex.empty()}});
  w.element("a", {{"class", "back"}, {"href", "#row-" + n}}, "Back to the summary");
  w.element("h3", "Bubble " + n + ": " + std::to_string(f.size) + " sectors, " +
                      (f.entrances.size() == 1 ? "entrance " : "entrances ") +
                      numberList(f.entrances, ", "));
  writeBadges(w, f);
  writeFacts(w, f, columns);
  writeMap(w, n, map, mapBlock);
  w.open("details", {{"class", "report"}}).element("summary", "The report's entry");
  w.element("p", {{"class", "note"}},
            "The report counts sectors, both ends included, from the first entrance.");
  // Folded, so its text waits as a data block (see writeExtraTable):
  // escaped, it holds no '<', so no more is needed to keep it inert there.
  w.open("pre", {{"class", "report-text"}})
      .openDataBlock(FOLDED_BLOCK_TYPE)
      .text(bubbleReportText(universe, b, f.courses, report))
      .close()
      .close();
  w.close().close().text("\n");  // details, article
}

}  // namespace

std::string bubbleReportText(const Universe& universe, const Bubble& b,
                             const BubbleDistances& distances, const ReportOptions& report) {
  std::string text = bubbleEntryText(universe, b, distances, report);
  // The text ends where its last line does: the closing tag follows at once.
  if (!text.empty()) {
    text.pop_back();
  }
  return text;
}

void writeHtmlReport(std::ostream& out, const Universe& universe, const RunFacts& run,
                     const std::vector<Bubble>& bubbles, const std::vector<BubbleFacts>& facts,
                     const std::vector<ExtraTable>& extras, const HtmlOptions& options) {
  HtmlWriter w;
  // The workers lay the first maps out while the summary is written.
  PageMaps maps(universe, facts, options);
  const std::vector<TargetColumn> columns = targetColumns(facts);
  writeHead(w, facts.size());
  writeRun(w, run);
  w.open("main");
  const bool withFacts = holdsSectorFacts(universe);
  writeFilter(w, columns, withFacts);
  writeSummary(w, run, facts, columns);
  writeLegend(w, withFacts);
  w.open("section", {{"id", "bubbles"}}).element("h2", "Bubbles").text("\n");
  w.flushTo(out);

  // Each bubble goes out as it is written: a page of many maps is large.
  MapBlock mapBlock("text/x-covescope-maps", "maps");
  MapBlock factsBlock("text/x-covescope-facts", "sector-facts");
  HtmlWriter factsWriter;
  for (std::size_t i = 0; i < facts.size() && i < bubbles.size(); ++i) {
    writeBubble(w, universe, bubbles[i], facts[i], maps.of(i, facts[i]), mapBlock, factsBlock,
                factsWriter, options.report, columns);
    w.flushTo(out);
  }
  w.close().text("\n");  // section
  for (const ExtraTable& table : extras) {
    writeExtraTable(w, out, table);
    w.flushTo(out);
  }
  w.close();  // main
  w.flushTo(out);
  mapBlock.write(w, out);
  factsBlock.write(w, out);
  writeEmbedded(w, "script", pageScript(), {{"id", kScriptId}});
  w.close().close().text("\n");  // body, html
  w.flushTo(out);
  maps.warnOfFailures();
}

}  // namespace covescope
