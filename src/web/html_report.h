// The bubbles of a run as one self-contained web page, in the order a player
// reads it: the run; a bar that stays in view with the sector filter and the
// filters; the summary (one row per bubble, a numeric column per distance
// target, sortable by any heading), whose sort and filters the page keeps in
// its address; the legend, folded; for each bubble its facts, its map and
// the report's own text for it, folded; then any extra tables a caller adds
// (the lists, where to scout). A page without bubbles names the limits that
// held them back.
//
// The page needs nothing but itself: its style and script are inline and it
// loads no fonts, pictures or scripts. What a player does not see while the
// page opens waits as inert text for the page's script to put into the
// document when it is needed, so that a page of a thousand bubbles opens
// quickly: the maps, in one block at the end of the page, until their bubble
// nears the screen (or its full window opens, or the page is printed); the
// folded lists' rows and each bubble's report text, until they are unfolded.
// Every text that comes from the user's files or command line is escaped.
// Distances are in warps (the facts' true distances); the report's own
// figures appear only in its text. Every bubble of at most mapMemberLimit
// sectors has a map, laid out by the map workers when there are any; a larger
// one carries a note saying why it has none.
// When Graphviz cannot draw some map, the bubble's note names Graphviz's
// error and one line on standard error tells how many maps failed, with the
// last error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "report/report_writer.h"
#include "search/bubble.h"
#include "universe/universe.h"
#include "web/bubble_facts.h"

namespace covescope {

// Beyond this many sectors a map is too dense to read on a screen, and dot
// needs a tenth of a second or more for it.
constexpr std::size_t MAP_MEMBER_LIMIT = 300;

// A table added to the page: sortable like the summary, and the sector
// filter shows only its rows that hold the sector typed.
struct ExtraTable {
  std::string id;  // element id; characters other than letters, digits, '-' and '_' become '-'
  std::string title;
  std::string note;  // a line under the title; none when empty
  std::vector<std::string> headings;
  std::vector<std::vector<std::string>> rows;          // cell texts, one vector per row
  std::vector<std::vector<std::uint16_t>> rowSectors;  // per row, the sectors it holds
  // Per row, the data-* attributes the table's filters read (name, value);
  // may be empty.
  std::vector<std::vector<std::pair<std::string, std::string>>> rowData;
  // The table has the port pairs' filters above it: by kind and by lowest
  // percentage (rowData "kind" and "lowest").
  bool pairFilters = false;
};

class MapWorkers;
class StartedMaps;

struct HtmlOptions {
  std::size_t mapMemberLimit = MAP_MEMBER_LIMIT;
  ReportOptions report;  // how the report text beside each map was written
  // The page's file, named in the warning about maps Graphviz could not
  // draw; none is named when empty.
  std::string pageName;
  // The Graphviz layout engine that draws the maps (tests name one Graphviz
  // lacks to see a map fail).
  std::string mapLayoutEngine = "dot";
  // The processes that lay the maps out; none: this process draws them.
  MapWorkers* mapWorkers = nullptr;
  // The page's maps, started already with the same facts and options; none:
  // the page starts them itself.
  StartedMaps* startedMaps = nullptr;
};

// The maps of a page, laid out from the time this is made (by the map
// workers, when there are any), so that a caller that has the facts before
// it can write the page (before the report is written, say) has the workers
// start early. Until the page is written, the facts stay where they are,
// with the members, layers, entrances, one-way warps, marks and numbers the
// maps are drawn from unchanged; the rest of them may be filled meanwhile.
class StartedMaps {
 public:
  StartedMaps(const Universe& universe, const std::vector<BubbleFacts>& facts,
              const HtmlOptions& options);
  ~StartedMaps();
  StartedMaps(const StartedMaps&) = delete;
  StartedMaps& operator=(const StartedMaps&) = delete;

  struct State;  // the page's own
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// The report's own entry for b with the figures the report measured for it
// (the report writer's text without its separator, nor the last line end):
// the one place the page asks the report writer for it.
std::string bubbleReportText(const Universe& universe, const Bubble& b,
                             const BubbleDistances& distances, const ReportOptions& report);

// Writes the page. bubbles and facts are parallel (facts[i] of bubbles[i]).
// Requires: the universe's one-way flags set. The caller checks the stream.
void writeHtmlReport(std::ostream& out, const Universe& universe, const RunFacts& run,
                     const std::vector<Bubble>& bubbles, const std::vector<BubbleFacts>& facts,
                     const std::vector<ExtraTable>& extras = {},
                     const HtmlOptions& options = HtmlOptions());

// The markup the page gives an extra table, made apart from the page (on
// another thread, say) for the call below.
std::string extraTableMarkup(const ExtraTable& table);

// The same page, with the extra tables' markup (extraTableMarkup of each, in
// order) asked for only once the bubbles are written, so that it may be made
// meanwhile on another thread; extrasMarkup() is called once, on the calling
// thread.
void writeHtmlReportWithMarkup(std::ostream& out, const Universe& universe, const RunFacts& run,
                               const std::vector<Bubble>& bubbles,
                               const std::vector<BubbleFacts>& facts,
                               const std::function<const std::vector<std::string>&()>& extrasMarkup,
                               const HtmlOptions& options);

}  // namespace covescope
