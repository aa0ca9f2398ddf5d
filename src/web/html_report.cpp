#include "web/html_report.h"

#include <sstream>

#include "report/report_writer.h"
#include "universe/port_names.h"
#include "web/bubble_map.h"

namespace covescope {

namespace {

constexpr std::string_view PAGE_STYLE = R"css(
:root { --ink: #1d2330; --muted: #5b6475; --line: #d5d9e0; --band: #f3f5f8; --accent: #2b5fb3;
  --warn: #b2182b; font-family: system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
* { box-sizing: border-box; }
body { margin: 0; color: var(--ink); background: #fff; line-height: 1.4; }
main { max-width: 1280px; margin: 0 auto; padding: 0 1rem 2rem; }
header.run { background: #1d2d4a; color: #fff; padding: 1rem; }
header.run h1 { margin: 0 0 .5rem; font-size: 1.5rem; max-width: 1280px; margin-inline: auto; }
header.run dl { display: grid; grid-template-columns: max-content 1fr; gap: .15rem 1rem; margin: 0;
  max-width: 1280px; margin-inline: auto; font-size: .9rem; }
header.run dt { color: #b8c4da; }
header.run dd { margin: 0; overflow-wrap: anywhere; }
header.run code { color: #fff; }
h2 { font-size: 1.2rem; margin: 1.5rem 0 .5rem; border-bottom: 2px solid var(--line); }
details > summary { cursor: pointer; list-style-position: outside; margin-left: 1.2rem; }
details > summary h2 { display: inline-block; border-bottom: none; margin-bottom: .3rem; }
.legend { display: grid; grid-template-columns: repeat(auto-fill, minmax(20rem, 1fr)); gap: .5rem 1.5rem;
  font-size: .9rem; margin: 0; }
.legend dt { font-weight: 600; }
.legend dd { margin: .1rem 0 0; color: var(--muted); }
.legend .wide { grid-column: 1 / -1; }
.swatch { display: inline-block; min-width: 2.6rem; padding: 0 .3rem; margin-right: .3rem;
  border: 1px solid #555; border-radius: .3rem; text-align: center; font-size: .8rem; }
.swatch.entrance { border: 3px double var(--warn); }
.swatch.unexplored { border-style: dashed; }
.swatch.plot-only { border-style: dotted; border-width: 2px; }
.swatch.stub { border: none; color: #777; }
.filter { position: sticky; top: 0; z-index: 2; background: #fff; padding: .5rem 0;
  border-bottom: 1px solid var(--line); display: flex; flex-wrap: wrap; gap: .5rem 1rem;
  align-items: center; }
.filter input { font: inherit; padding: .25rem .5rem; width: 9rem; }
.filter output { color: var(--muted); }
.table-wrap { overflow-x: auto; }
table { border-collapse: collapse; width: 100%; font-size: .9rem; }
th, td { padding: .3rem .5rem; border-bottom: 1px solid var(--line); text-align: left;
  vertical-align: top; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
thead th { background: var(--band); cursor: pointer; user-select: none; white-space: nowrap; }
thead th::after { content: " \2195"; color: #aab; }
thead th[aria-sort="ascending"]::after { content: " \25B2"; color: var(--ink); }
thead th[aria-sort="descending"]::after { content: " \25BC"; color: var(--ink); }
tbody tr:nth-child(even) { background: #fafbfc; }
a { color: var(--accent); }
.mark { display: inline-block; padding: 0 .35rem; margin: 0 .2rem .1rem 0; border-radius: .6rem;
  font-size: .75rem; white-space: nowrap; background: #e8ecf3; color: var(--ink); }
.mark.m-backdoor, .mark.m-overhalf { background: #f8d7da; color: #7a0f1c; }
.mark.m-terra, .mark.m-stardock { background: #fff0c2; color: #5c4400; }
.mark.m-plotonly, .mark.m-unexplored { background: #dde7f7; color: #1c3a6b; }
article.bubble { border: 1px solid var(--line); border-radius: .5rem; margin: 1rem 0; padding: .75rem 1rem; }
article.bubble h3 { margin: 0 0 .3rem; font-size: 1.05rem; }
.facts { margin: .3rem 0 .6rem; font-size: .9rem; display: grid;
  grid-template-columns: max-content 1fr; gap: .1rem .8rem; }
.facts dt { color: var(--muted); }
.facts dd { margin: 0; overflow-wrap: anywhere; }
.bubble-body { display: flex; gap: 1rem; align-items: flex-start; }
figure.map { margin: 0; flex: 1 1 55%; min-width: 0; text-align: center; }
figure.map svg { max-width: 100%; height: auto; }
.no-map { flex: 1 1 55%; color: var(--muted); font-style: italic; margin: 0; }
pre.report-text { flex: 1 1 45%; margin: 0; padding: .5rem; background: var(--band); overflow-x: auto;
  font-size: .78rem; line-height: 1.25; border-radius: .3rem; }
[hidden] { display: none !important; }
@media (max-width: 760px) {
  main { padding: 0 .5rem 1rem; }
  header.run dl { grid-template-columns: 1fr; }
  header.run dt { margin-top: .3rem; }
  .bubble-body { flex-direction: column; }
  figure.map, pre.report-text, .no-map { flex-basis: auto; width: 100%; }
  table { font-size: .8rem; }
  th, td { padding: .25rem .3rem; }
}
@media print {
  header.run { background: none; color: #000; border-bottom: 2px solid #000; }
  header.run dt { color: #333; }
  header.run code { color: #000; }
  .filter { display: none; }
  thead th { cursor: auto; }
  thead th::after { content: none; }
  article.bubble { break-inside: avoid; page-break-inside: avoid; }
  figure.map svg { max-height: 16cm; }
  pre.report-text { white-space: pre-wrap; background: none; border: 1px solid #999; }
  a { color: inherit; text-decoration: none; }
}
)css";

constexpr std::string_view PAGE_SCRIPT = R"js(
(function () {
  'use strict';
  function sortKey(cell) {
    var v = cell.getAttribute('data-value');
    return v !== null ? v : cell.textContent.trim();
  }
  function isNumber(text) { return text !== '' && isFinite(Number(text)); }
  function sortTable(table, column, heading) {
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    var keys = rows.map(function (row) { return sortKey(row.cells[column]); });
    var numeric = keys.every(function (k) { return k === '' || isNumber(k); });
    var ascending = heading.getAttribute('aria-sort') !== 'ascending';
    var order = rows.map(function (row, i) { return i; });
    order.sort(function (a, b) {
      var x = keys[a], y = keys[b];
      if (x === '' || y === '') {
        if (x === y) { return a - b; }
        return x === '' ? 1 : -1;
      }
      var c = numeric ? Number(x) - Number(y) : x.localeCompare(y, undefined, {numeric: true});
      if (c === 0) { return a - b; }
      return ascending ? c : -c;
    });
    Array.prototype.forEach.call(heading.parentNode.cells, function (th) {
      th.removeAttribute('aria-sort');
    });
    heading.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
    var fragment = document.createDocumentFragment();
    order.forEach(function (i) { fragment.appendChild(rows[i]); });
    body.appendChild(fragment);
  }
  Array.prototype.forEach.call(document.querySelectorAll('table.sortable'), function (table) {
    var headings = table.tHead ? table.tHead.rows[0].cells : [];
    Array.prototype.forEach.call(headings, function (th, column) {
      th.setAttribute('tabindex', '0');
      th.addEventListener('click', function () { sortTable(table, column, th); });
      th.addEventListener('keydown', function (e) {
        if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); sortTable(table, column, th); }
      });
    });
  });
  var holders = Array.prototype.slice.call(document.querySelectorAll('[data-sectors]'));
  var sets = new Map();
  function sectorsOf(element) {
    var set = sets.get(element);
    if (!set) {
      set = new Set(element.getAttribute('data-sectors').split(' ').filter(Boolean).map(Number));
      sets.set(element, set);
    }
    return set;
  }
  var input = document.getElementById('sector-filter');
  var status = document.getElementById('filter-status');
  function applyFilter() {
    var text = input.value.trim();
    var sector = /^[0-9]+$/.test(text) ? Number(text) : null;
    var bubbles = 0;
    holders.forEach(function (element) {
      var show = sector === null || sectorsOf(element).has(sector);
      element.hidden = !show;
      if (show && element.classList.contains('bubble')) { ++bubbles; }
    });
    if (sector === null) {
      status.textContent = text === '' ? '' : 'Type a sector number.';
    } else {
      status.textContent = bubbles === 1 ? '1 bubble holds sector ' + sector + '.'
                                         : bubbles + ' bubbles hold sector ' + sector + '.';
    }
  }
  if (input) {
    input.addEventListener('input', applyFilter);
    applyFilter();
  }
})();
)js";

// One mark: its class, the badge text, and what it tells a player.
struct MarkInfo {
  const char* css;
  const char* badge;
  const char* meaning;
};

constexpr MarkInfo MARK_PLOT_ONLY = {
    "m-plotonly", "plot-only",
    "Some sectors are known only from course plots: the plot shows the warps it used, not all of "
    "them, so a way out may be missing from the data."};
constexpr MarkInfo MARK_UNEXPLORED = {
    "m-unexplored", "unexplored",
    "Some sectors were never visited: their warps are not all known, and one of them may lead "
    "out. Visit them before trusting the pocket."};
constexpr MarkInfo MARK_BACK_DOOR = {
    "m-backdoor", "back door",
    "A one-way warp leads in from outside: anyone can arrive without passing the entrance (these "
    "are what /bogus finds)."};
constexpr MarkInfo MARK_TERRA = {
    "m-terra", "Terra", "The bubble holds Terra (sector 1): every new player starts there."};
constexpr MarkInfo MARK_STARDOCK = {
    "m-stardock", "Stardock", "The bubble holds the Stardock: traders come and go all the time."};
constexpr MarkInfo MARK_OVER_HALF = {
    "m-overhalf", "most of the map",
    "More than half of the known sectors are inside: this is the rest of the universe seen "
    "from a chokepoint, not a hideout."};

void appendEscaped(std::string& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = bytes[i];
    switch (c) {
      case '&':
        out += "&amp;";
        ++i;
        continue;
      case '<':
        out += "&lt;";
        ++i;
        continue;
      case '>':
        out += "&gt;";
        ++i;
        continue;
      case '"':
        out += "&quot;";
        ++i;
        continue;
      case '\'':
        out += "&#39;";
        ++i;
        continue;
      default: break;
    }
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
        out += "&#xFFFD;";
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence is copied; any other byte stands for
    // itself as U+FFFD.
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      lowest = 0x10000;
    }
    bool good = length != 0 && i + length <= n;
    std::uint32_t code = length == 2 ? c & 0x1FU : length == 3 ? c & 0x0FU : c & 0x07U;
    for (std::size_t k = 1; good && k < length; ++k) {
      const unsigned char next = bytes[i + k];
      good = (next & 0xC0U) == 0x80U;
      code = (code << 6) | (next & 0x3FU);
    }
    good = good && code >= lowest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (good) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "&#xFFFD;";
      ++i;
    }
  }
}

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

std::string distancesText(const BubbleFacts& f) {
  std::string text;
  for (const DistanceFact& d : f.distances) {
    if (!text.empty()) {
      text += ", ";
    }
    text += d.target;
    if (d.target != "Terra") {
      text += " " + std::to_string(d.sector);
    }
    text += " " + d.text;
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
  return marks;
}

void appendBadges(std::string& out, const BubbleFacts& f) {
  for (const MarkInfo* mark : marksOf(f)) {
    out += "<span class=\"mark ";
    out += mark->css;
    out += "\" title=\"";
    appendEscaped(out, mark->meaning);
    out += "\">";
    out += mark->badge;
    out += "</span>";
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

void appendCell(std::string& out, std::string_view text, bool numeric,
                const std::string* value = nullptr) {
  out += numeric ? "<td class=\"num\"" : "<td";
  if (value != nullptr) {
    out += " data-value=\"";
    appendEscaped(out, *value);
    out += "\"";
  }
  out += ">";
  appendEscaped(out, text);
  out += "</td>";
}

void appendRun(std::string& out, const RunFacts& run) {
  out += "<header class=\"run\"><h1>Bubbles found by ";
  appendEscaped(out, run.program.empty() ? std::string_view("Covescope") : run.program);
  out += "</h1><dl>";
  auto item = [&out](std::string_view label, std::string_view text) {
    out += "<dt>";
    out += label;
    out += "</dt><dd>";
    appendEscaped(out, text);
    out += "</dd>";
  };
  if (!run.date.empty()) {
    item("Date", run.date);
  }
  out += "<dt>Options</dt><dd>";
  if (run.options.empty()) {
    out += "none";
  }
  for (std::size_t i = 0; i < run.options.size(); ++i) {
    out += i == 0 ? "<code>" : " <code>";
    appendEscaped(out, run.options[i]);
    out += "</code>";
  }
  out += "</dd>";
  out += "<dt>Inputs</dt><dd>";
  if (run.inputs.empty()) {
    out += "none";
  }
  for (std::size_t i = 0; i < run.inputs.size(); ++i) {
    if (i != 0) {
      out += "; ";
    }
    appendEscaped(out, run.inputs[i].kind);
    out += " <code>";
    appendEscaped(out, run.inputs[i].file);
    out += "</code>";
  }
  out += "</dd>";
  item("Universe", std::to_string(run.universeSize) + " sectors, " +
                       std::to_string(run.knownSectors) + " with known warps");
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
  item("Search", search);
  out += "</dl></header>\n";
}

void appendLegend(std::string& out) {
  out += "<section id=\"legend\"><h2>Legend</h2><dl class=\"legend\">";
  for (const MarkInfo* mark : {&MARK_PLOT_ONLY, &MARK_UNEXPLORED, &MARK_BACK_DOOR, &MARK_TERRA,
                               &MARK_STARDOCK, &MARK_OVER_HALF}) {
    out += "<div><dt><span class=\"mark ";
    out += mark->css;
    out += "\">";
    out += mark->badge;
    out += "</span></dt><dd>";
    appendEscaped(out, mark->meaning);
    out += "</dd></div>";
  }
  out +=
      "<div class=\"wide\"><dt>On the maps</dt><dd><span class=\"swatch "
      "entrance\">32</span>entrance (double red "
      "border); <span class=\"swatch unexplored\">7</span>unexplored; <span class=\"swatch "
      "plot-only\">8</span>known only from plots; <span class=\"swatch stub\">356</span>a "
      "sector outside. A line is a two-way warp, an arrow a one-way warp; red arrows are back "
      "doors. Rows go down one warp at a time from the primary entrance.</dd></div>";
  out += "<div class=\"wide\"><dt>Port colours</dt><dd>";
  for (unsigned c = 1; c <= PORT_CLASS0; ++c) {
    out += "<span class=\"swatch\" style=\"background:";
    out += portClassColour(c);
    if (c == PORT_STARDOCK || c == PORT_CLASS0) {
      out += ";color:#fff";
    }
    out += "\">";
    out += portClassName(c);
    out += "</span>";
  }
  out +=
      " B buys, S sells: Fuel Ore, Organics, Equipment. * after the letters: a port from the "
      "database that this run's port capture did not list.</dd></div>";
  out += "</dl></section>\n";
}

void appendSectorsAttribute(std::string& out, const std::vector<std::uint16_t>& sectors) {
  out += " data-sectors=\"";
  out += numberList(sectors, " ");
  out += "\"";
}

void appendSummary(std::string& out, const std::vector<BubbleFacts>& facts) {
  out +=
      "<section id=\"summary\"><h2>Summary</h2><div class=\"table-wrap\">"
      "<table class=\"sortable\" id=\"summary-table\"><thead><tr>"
      "<th class=\"num\">#</th><th>Entrance(s)</th><th class=\"num\">Size</th>"
      "<th class=\"num\">Depth</th><th>Deepest</th><th>Ports</th><th class=\"num\">Pairs</th>"
      "<th>Distances</th><th>Marks</th></tr></thead><tbody>\n";
  for (const BubbleFacts& f : facts) {
    out += "<tr id=\"row-" + std::to_string(f.number) + "\"";
    appendSectorsAttribute(out, f.members);
    out += "><td class=\"num\" data-value=\"" + std::to_string(f.number) + "\"><a href=\"#bubble-" +
           std::to_string(f.number) + "\">" + std::to_string(f.number) + "</a></td>";
    const std::string firstEntrance = std::to_string(f.entrances.empty() ? 0 : f.entrances[0]);
    appendCell(out, numberList(f.entrances, ", "), false, &firstEntrance);
    appendCell(out, std::to_string(f.size), true);
    appendCell(out, std::to_string(f.depth), true);
    const std::string firstDeepest = f.deepest.empty() ? "" : std::to_string(f.deepest[0]);
    appendCell(out, numberList(f.deepest, ", "), false, &firstDeepest);
    std::string ports = std::to_string(f.ports.size());
    if (!f.ports.empty()) {
      ports += ":";
      for (const PortFact& p : f.ports) {
        ports += " ";
        ports += portClassName(p.portClass);
      }
    }
    const std::string portCount = std::to_string(f.ports.size());
    appendCell(out, ports, false, &portCount);
    appendCell(out, std::to_string(f.pairs.size()), true);
    std::string firstDistance;
    if (!f.distances.empty() && f.distances[0].thereWarps) {
      firstDistance = std::to_string(*f.distances[0].thereWarps);
    }
    appendCell(out, distancesText(f), false, &firstDistance);
    out += "<td>";
    appendBadges(out, f);
    out += "</td></tr>\n";
  }
  out += "</tbody></table></div></section>\n";
}

void appendExtraTable(std::string& out, const ExtraTable& table) {
  out += "<section id=\"";
  out += safeId(table.id);
  // Folded by default: the page is about the bubbles, the lists come after.
  out += "\"><details><summary><h2>";
  appendEscaped(out, table.title);
  out += " (" + std::to_string(table.rows.size()) + ")";
  out += "</h2></summary><div class=\"table-wrap\"><table class=\"sortable\"><thead><tr>";
  for (const std::string& heading : table.headings) {
    out += "<th>";
    appendEscaped(out, heading);
    out += "</th>";
  }
  out += "</tr></thead><tbody>\n";
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    out += "<tr";
    if (r < table.rowSectors.size()) {
      appendSectorsAttribute(out, table.rowSectors[r]);
    }
    out += ">";
    for (const std::string& cell : table.rows[r]) {
      out += "<td>";
      appendEscaped(out, cell);
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody></table></div></details></section>\n";
}

void appendFact(std::string& out, std::string_view label, std::string_view text) {
  if (text.empty()) {
    return;
  }
  out += "<dt>";
  out += label;
  out += "</dt><dd>";
  appendEscaped(out, text);
  out += "</dd>";
}

void appendBubble(std::string& out, const Universe& universe, const Bubble& b, const BubbleFacts& f,
                  const std::optional<std::string>& svg, std::string_view noMapReason,
                  const ReportOptions& report) {
  const std::string n = std::to_string(f.number);
  out += "<article class=\"bubble\" id=\"bubble-" + n + "\"";
  appendSectorsAttribute(out, f.members);
  out += "><h3>Bubble " + n + ": " + std::to_string(f.size) + " sectors, ";
  out += f.entrances.size() == 1 ? "entrance " : "entrances ";
  out += numberList(f.entrances, ", ");
  out += "</h3>";
  appendBadges(out, f);
  out += "<dl class=\"facts\">";
  std::string depth = std::to_string(f.depth) + (f.depth == 1 ? " warp" : " warps");
  if (!f.deepest.empty()) {
    depth += " to " + numberList(f.deepest, ", ");
  }
  appendFact(out, "Depth", depth);
  std::string unreached;
  for (std::size_t i = 0; i < f.members.size(); ++i) {
    if (!f.layers[i]) {
      unreached += (unreached.empty() ? "" : ", ") + std::to_string(f.members[i]);
    }
  }
  appendFact(out, "No course in to", unreached);
  std::string ports;
  for (const PortFact& p : f.ports) {
    ports += (ports.empty() ? "" : ", ") + std::to_string(p.sector) + " " +
             std::string(portClassName(p.portClass)) + (p.unconfirmed ? "*" : "");
  }
  appendFact(out, "Ports", ports);
  std::string pairs;
  for (const TradingPairFact& p : f.pairs) {
    pairs += (pairs.empty() ? "" : "; ") + std::to_string(p.first) + " sells " +
             commodityList(p.firstSells) + " to " + std::to_string(p.second) + ", which sells " +
             commodityList(p.secondSells) + " back";
  }
  appendFact(out, "Trading pairs", pairs);
  appendFact(out, "Distances", distancesText(f));
  appendFact(out, "One-way exits", warpList(f.oneWayExits));
  appendFact(out, "Back doors", warpList(f.oneWayEntries));
  appendFact(out, "Known only from plots", numberList(f.marks.plotOnly, ", "));
  appendFact(out, "Unexplored", numberList(f.marks.unexplored, ", "));
  out += "</dl><div class=\"bubble-body\">";
  if (svg) {
    out += "<figure class=\"map\" aria-label=\"Map of bubble " + n + "\">";
    out += *svg;
    out += "</figure>";
  } else {
    out += "<p class=\"no-map\">";
    appendEscaped(out, noMapReason);
    out += "</p>";
  }
  out += "<pre class=\"report-text\">";
  appendEscaped(out, bubbleReportText(universe, b, report));
  out += "</pre></div></article>\n";
}

}  // namespace

std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text);
  return out;
}

std::string bubbleReportText(const Universe& universe, const Bubble& b,
                             const ReportOptions& report) {
  std::ostringstream entry;
  writeBubbleEntry(entry, universe, b, report);
  std::string text = entry.str();
  // The separator line and the blank lines around it end every entry.
  while (!text.empty() && (text.back() == '\n' || text.back() == '-')) {
    text.pop_back();
  }
  return text;
}

void writeHtmlReport(std::ostream& out, const Universe& universe, const RunFacts& run,
                     const std::vector<Bubble>& bubbles, const std::vector<BubbleFacts>& facts,
                     const std::vector<ExtraTable>& extras, const HtmlOptions& options) {
  std::string page;
  page.reserve(std::size_t{64} * 1024);
  page +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Bubbles: ";
  page += std::to_string(facts.size());
  page += " found";
  page += "</title><style>";
  page += PAGE_STYLE;
  page += "</style></head><body>\n";
  appendRun(page, run);
  page += "<main>";
  appendLegend(page);
  page +=
      "<div class=\"filter\"><label for=\"sector-filter\">Show the bubbles holding sector "
      "</label><input id=\"sector-filter\" type=\"search\" inputmode=\"numeric\" "
      "autocomplete=\"off\" placeholder=\"number\"><output id=\"filter-status\" "
      "for=\"sector-filter\"></output></div>\n";
  appendSummary(page, facts);
  page += "<section id=\"bubbles\"><h2>Bubbles</h2>\n";
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
  page.clear();

  MapRenderer renderer;
  const std::string overLimit = "No map: maps are drawn for the first " +
                                std::to_string(options.mapLimit) + " bubbles of the summary only.";
  for (std::size_t i = 0; i < facts.size() && i < bubbles.size(); ++i) {
    const BubbleFacts& f = facts[i];
    std::optional<std::string> svg;
    std::string reason;
    if (i >= options.mapLimit) {
      reason = overLimit;
    } else if (f.members.size() > options.mapMemberLimit) {
      reason = "No map: its " + std::to_string(f.members.size()) +
               " sectors are more than a map shows legibly (at most " +
               std::to_string(options.mapMemberLimit) + ").";
    } else {
      svg = renderer.render(universe, f);
      if (!svg) {
        reason = "No map: Graphviz could not lay this bubble out.";
      }
    }
    appendBubble(page, universe, bubbles[i], f, svg, reason, options.report);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    page.clear();
  }
  page += "</section>\n";
  for (const ExtraTable& table : extras) {
    appendExtraTable(page, table);
  }
  page += "</main><script>";
  page += PAGE_SCRIPT;
  page += "</script></body></html>\n";
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
}

}  // namespace covescope
