#include "web/html_report.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/diagnostics.h"
#include "support/process.h"
#include "support/test_support.h"
#include "universe/sector_facts.h"
#include "universe/warp_passes.h"
#include "web/map_workers.h"
#include "web/page_files.h"

namespace covescope {

namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class HtmlReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCounter_ = sectorCounter;
    prepareSectorCounter(100);
    universe_ = buildUniverse(100,
                              "1-2 2-3 3-1 1-10 10-11 11-12 12-13 13-14 14-15 2-20 20-21 21-22 "
                              "22-23 23-24 24-25 25-26");
    ConsoleCapture quiet;  // the one-way pass shows its counter
    sortOutWarps(universe_);
    setOneWayStatus(universe_, 1);
    bubbles_.push_back(bubble({10, 11, 12, 13, 14, 15}));
    bubbles_.push_back(bubble({20, 21, 22, 23, 24, 25, 26}));
    BubbleFactsMaker maker(universe_, countKnownSectors(universe_));
    for (std::size_t i = 0; i < bubbles_.size(); ++i) {
      facts_.push_back(maker.make(bubbles_[i], static_cast<std::uint32_t>(i + 1)));
    }
  }
  void TearDown() override { sectorCounter = savedCounter_; }
  static Bubble bubble(std::vector<std::uint16_t> members) {
    Bubble b;
    b.entrances = {members[0]};
    b.members = std::move(members);
    return b;
  }
  std::string page(const RunFacts& run, const std::vector<ExtraTable>& extras = {},
                   const HtmlOptions& options = HtmlOptions()) {
    std::ostringstream out;
    writeHtmlReport(out, universe_, run, bubbles_, facts_, extras, options);
    return out.str();
  }

  Universe universe_;
  std::vector<Bubble> bubbles_;
  std::vector<BubbleFacts> facts_;

 private:
  ProgressCounter savedCounter_;
};

TEST_F(HtmlReportTest, TextsFromTheUsersFilesCannotAddMarkupOrScript) {
  RunFacts run;
  run.program = "covescan32";
  run.options = {"/sectfile:<script>alert('x')</script>.txt"};
  run.inputs = {{"sector capture", "<img src=x onerror=alert(1)>"}};
  ExtraTable table{"dead ends\"><script>",
                   "<b>Dead</b> ends",
                   "<u>ranked</u>",
                   {"Sector", "<i>Mouth</i>"},
                   {{"</td></tr></table><script>alert(2)</script>", "7"}},
                   {{7}},
                   {{{"kind", "\"><script>"}}},
                   true};
  const std::string html = page(run, {table});
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0U);
  // The page's own script and the blocks its maps and the list's rows wait
  // in, nothing else; the rows' texts escaped there as anywhere.
  EXPECT_EQ(occurrences(html, "<script"), 3U + occurrences(html, "<pre class=\"report-text\">"));
  EXPECT_EQ(occurrences(html, "<script type=\"text/x-covescope-maps\" id=\"maps\">"), 1U);
  EXPECT_EQ(occurrences(html, "<tbody><script type=\"text/x-covescope-folded\">\n<tr "), 1U);
  EXPECT_NE(
      html.find("<td>&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;script&gt;alert(2)&lt;/script&gt;"
                "</td><td>7</td></tr>\n</script></tbody>"),
      std::string::npos);
  EXPECT_EQ(occurrences(html, "<img"), 0U);
  EXPECT_EQ(occurrences(html, "<b>"), 0U);
  EXPECT_EQ(occurrences(html, "<u>"), 0U);
  EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("<section id=\"dead-ends---script-\">"), std::string::npos);
  EXPECT_NE(html.find("<tr data-sectors=\"7\" data-kind=\"&quot;&gt;&lt;script&gt;\">"),
            std::string::npos);
  // Nothing is fetched: no external address, font or stylesheet.
  // (the maps' only addresses are the names of their XML namespaces)
  EXPECT_EQ(occurrences(html, "http"),
            occurrences(html, "xmlns=\"http") + occurrences(html, "xmlns:xlink=\"http"));
  // The one link names a part of the page itself (its first paint waits for it).
  EXPECT_EQ(occurrences(html, "<link"), occurrences(html, "<link rel=\"expect\" href=\"#"));
  EXPECT_EQ(occurrences(html, "@import"), 0U);
}

TEST_F(HtmlReportTest, EachBubbleHasASummaryRowAMapAndItsReportText) {
  const std::string html = page(RunFacts{});
  EXPECT_EQ(occurrences(html, "<tr id=\"row-"), 2U);
  EXPECT_EQ(occurrences(html, "<article class=\"bubble\""), 2U);
  EXPECT_EQ(occurrences(html, "<svg"), 2U);
  // Each map waits in the one block at the end of the page, its frame
  // holding its index there.
  const std::size_t block = html.find("<script type=\"text/x-covescope-maps\" id=\"maps\"><svg");
  ASSERT_NE(block, std::string::npos);
  EXPECT_GT(html.find("<svg"), block);
  EXPECT_EQ(occurrences(html.substr(block, html.find("</script>", block) - block), "</svg>\f<svg"),
            1U);
  EXPECT_NE(html.find("<div class=\"map-frame pending\" style=\"--map-width:"), std::string::npos);
  EXPECT_NE(html.find("data-map=\"0\"></div>"), std::string::npos);
  EXPECT_NE(html.find("data-map=\"1\"></div>"), std::string::npos);
  // Graphviz's prolog and comments stay out of the page.
  EXPECT_EQ(occurrences(html, "<?xml"), 0U);
  EXPECT_EQ(occurrences(html, "<!DOCTYPE svg"), 0U);
  EXPECT_EQ(occurrences(html, "<!--"), 0U);
  EXPECT_NE(html.find("data-sectors=\"20 21 22 23 24 25 26\""), std::string::npos);
  EXPECT_NE(html.find("<pre class=\"report-text\"><script type=\"text/x-covescope-folded\">"
                      "5-sector bubble with entrance at 10."),
            std::string::npos);
  EXPECT_EQ(occurrences(html, "-----"), 0U);  // the report's separator line
  // Element ids are unique across the maps.
  EXPECT_EQ(occurrences(html, "id=\"m1_s10\""), 1U);
  EXPECT_EQ(occurrences(html, "id=\"m2_s20\""), 1U);
  EXPECT_EQ(occurrences(html, "id=\"node1\""), 0U);
}

TEST_F(HtmlReportTest, ABubbleTooLargeToReadGetsANoteInPlaceOfAMap) {
  HtmlOptions bySize;
  bySize.mapMemberLimit = 6;
  const std::string html = page(RunFacts{}, {}, bySize);
  EXPECT_EQ(occurrences(html, "<svg"), 1U);
  EXPECT_NE(html.find("No map: its 7 sectors are more than a map shows legibly (at most 6)"),
            std::string::npos);
}

TEST_F(HtmlReportTest, AMapGraphvizCannotDrawGetsItsErrorInTheNoteAndOneWarning) {
  struct Case {
    unsigned workers;  // the error crosses from a worker as it comes from this process
    std::size_t memberLimit;
    std::string warning;  // after "<program>: page.html: "
  };
  const std::string error = "Layout type: \"nonesuch\" not recognized. Use one of:";
  const Case cases[] = {
      {0, MAP_MEMBER_LIMIT, "Graphviz could not lay out 2 maps; the last error: " + error},
      {2, MAP_MEMBER_LIMIT, "Graphviz could not lay out 2 maps; the last error: " + error},
      {2, 6, "Graphviz could not lay out 1 map; the last error: " + error},
  };
  setProgramName("covescan");  // the name every line begins with
  for (const Case& c : cases) {
    MapWorkers workers(c.workers);
    HtmlOptions options;
    options.pageName = "page.html";
    options.mapLayoutEngine = "nonesuch";
    options.mapMemberLimit = c.memberLimit;
    options.mapWorkers = &workers;
    ::testing::internal::CaptureStderr();
    const std::string html = page(RunFacts{}, {}, options);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(html, "<svg"), 0U);
    EXPECT_EQ(occurrences(html,
                          "<p class=\"no-map\">No map: Graphviz could not lay this bubble out "
                          "(Layout type: &quot;nonesuch&quot; not recognized. Use one of:"),
              c.memberLimit == 6 ? 1U : 2U);
    EXPECT_EQ(errors.rfind("covescan: page.html: " + c.warning, 0), 0U) << errors;
    EXPECT_EQ(occurrences(errors, "\n"), 1U) << errors;
    EXPECT_EQ(errors.back(), '\n');
  }
  // Drawn maps leave standard error as it was.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(occurrences(page(RunFacts{}), "<svg"), 2U);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(HtmlReportTest, TheStyleSheetAndScriptAreTheSourceFilesByteForByte) {
  const std::string sheet = readFileBytes(WEB_SOURCE_DIR "/page.css");
  const std::string script = readFileBytes(WEB_SOURCE_DIR "/page.js");
  ASSERT_FALSE(sheet.empty());
  ASSERT_FALSE(script.empty());
  EXPECT_EQ(pageStyleSheet(), sheet);
  EXPECT_EQ(pageScript(), script);
  const std::string html = page(RunFacts{});
  EXPECT_EQ(occurrences(html, "<style>\n" + sheet + "</style>"), 1U);
  EXPECT_EQ(
      occurrences(html, "<script id=\"page-script\">\n" + script + "</script></body></html>\n"),
      1U);
  // Written as they are, neither may end its element early.
  auto lower = [](std::string text) {
    for (char& ch : text) {
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return text;
  };
  EXPECT_EQ(lower(sheet).find("</style"), std::string::npos);
  EXPECT_EQ(lower(script).find("</script"), std::string::npos);
}

TEST_F(HtmlReportTest, ASummaryOfMoreThanAHundredRowsGoesInPartsOfOneWidth) {
  struct Case {
    std::size_t rows;
    std::vector<std::string> parts;  // the --rows of each part after the first table
  };
  for (const Case& c : {Case{100, {}}, Case{101, {"1"}}, Case{250, {"100", "50"}}}) {
    SCOPED_TRACE(c.rows);
    const Bubble one = bubbles_[0];
    const BubbleFacts first = facts_[0];
    bubbles_.assign(c.rows, one);
    facts_.assign(c.rows, first);
    for (std::size_t i = 0; i < c.rows; ++i) {
      facts_[i].number = static_cast<std::uint32_t>(i + 1);
    }
    const std::string html = page(RunFacts{});
    EXPECT_EQ(occurrences(html, "<tr id=\"row-"), c.rows);
    EXPECT_EQ(occurrences(html, "class=\"summary-part\""), c.parts.size());
    EXPECT_EQ(occurrences(html, "table-wrap parted"), c.parts.empty() ? 0U : 1U);
    // The headings' table ends after row 100, each part after 100 more.
    std::size_t at = html.find("<tr id=\"row-1\"");
    for (std::size_t p = 0; p < c.parts.size(); ++p) {
      const std::string last = "<tr id=\"row-" + std::to_string(100 * (p + 1)) + "\"";
      const std::string part = std::string(p == 0 ? "</tbody></table>" : "</tbody></table></div>") +
                               "<div class=\"summary-part\" style=\"--rows:" + c.parts[p] +
                               "\"><table class=\"summary-rows\"><colgroup>";
      const std::size_t end = html.find(part, at);
      ASSERT_NE(end, std::string::npos) << p;
      EXPECT_LT(html.find(last, at), end);
      EXPECT_EQ(html.find("<tr id=\"row-", html.find(last, at) + 1), html.find("<tr", end));
      at = end + 1;
    }
    // One set of widths for every table of the summary, none for one part.
    const std::size_t cols = html.find("<colgroup>");
    if (c.parts.empty()) {
      EXPECT_EQ(cols, std::string::npos);
      continue;
    }
    const std::string widths = html.substr(cols, html.find("</colgroup>") - cols);
    EXPECT_EQ(occurrences(html, widths), c.parts.size() + 1);
    EXPECT_EQ(occurrences(html, "<colgroup>"), c.parts.size() + 1);
  }
}

TEST_F(HtmlReportTest, TheFirstPaintWaitsForTheLastElementOfTheBody) {
  const std::string html = page(RunFacts{});
  const std::string hold = "<link rel=\"expect\" href=\"#";
  const std::size_t link = html.find(hold);
  ASSERT_NE(link, std::string::npos);
  EXPECT_EQ(occurrences(html, hold), 1U);
  EXPECT_LT(link, html.find("</head>"));
  const std::size_t idStart = link + hold.size();
  const std::string id = html.substr(idStart, html.find('"', idStart) - idStart);
  EXPECT_EQ(html.substr(link, html.find('>', link) + 1 - link),
            "<link rel=\"expect\" href=\"#" + id + "\" blocking=\"render\">");
  // The held element is the one id'd so and the last in the body: a hold on
  // an earlier one would let the rest of the page paint as it parses.
  const std::string element = "<script id=\"" + id + "\">";
  EXPECT_EQ(occurrences(html, "id=\"" + id + "\""), 1U);
  const std::size_t at = html.find(element);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(html.find('<', html.find("</script>", at) + 1), html.find("</body></html>\n", at));
}

TEST_F(HtmlReportTest, TheRunTellsHowTheSearchEnded) {
  RunFacts run;
  run.potentialBubbles = 9;
  run.foundBubbles = 2;
  run.searchEnd = SearchEnd::SPACE_BAR;
  run.lastEntrance = 4321;
  run.entrancesSearched = 4321;
  std::string html = page(run);
  EXPECT_NE(html.find("9 potential, 2 found; cut short by the space bar, last entrance searched "
                      "4321, 4321 entrances searched"),
            std::string::npos);
  run.searchEnd = SearchEnd::COMPLETE;
  html = page(run);
  EXPECT_NE(html.find("2 found; every entrance searched</dd>"), std::string::npos);
}

TEST_F(HtmlReportTest, TheSummaryHasASortableNumberPerTargetAndWhatTheFiltersRead) {
  // Terra, and sector 99, which no warp reaches.
  const std::unique_ptr<TargetTables> targets = buildTargetTables(universe_, 99);
  BubbleFactsMaker maker(universe_, countKnownSectors(universe_), targets.get());
  facts_.clear();
  for (std::size_t i = 0; i < bubbles_.size(); ++i) {
    facts_.push_back(maker.make(bubbles_[i], static_cast<std::uint32_t>(i + 1)));
  }
  facts_[1].marks.unexplored = {23};
  facts_[1].overlaps.inside = {1};
  const std::string html = page(RunFacts{});
  EXPECT_NE(html.find("<th class=\"num\" data-key=\"terra\""), std::string::npos);
  EXPECT_NE(html.find("<th class=\"num\" data-key=\"from\""), std::string::npos);
  // Bubble 1: Terra one warp away each way; no course to 99 either way,
  // which sorts last (an empty value).
  const std::size_t row = html.find("<tr id=\"row-1\"");
  ASSERT_NE(row, std::string::npos);
  const std::string first = html.substr(row, html.find("</tr>", row) - row);
  EXPECT_NE(first.find("<td class=\"num\" data-value=\"1\">1 / 1</td>"), std::string::npos)
      << first;
  EXPECT_NE(first.find("<td class=\"num\" data-value=\"\">? / ?</td>"), std::string::npos) << first;
  // The near filter reads Terra's figure (no Stardock), the larger way.
  EXPECT_NE(first.find("data-ports=\"0\" data-pairs=\"0\" data-home=\"1\""), std::string::npos)
      << first;
  EXPECT_EQ(first.find("data-unexplored"), std::string::npos);
  const std::size_t second = html.find("<tr id=\"row-2\"");
  EXPECT_NE(html.find("data-unexplored=\"1\"", second), std::string::npos);
  EXPECT_NE(html.find("id=\"near-filter\""), std::string::npos);
  // Bubble 2 lies inside bubble 1: marked, and linked from its facts.
  EXPECT_EQ(occurrences(html, ">nested</span>"), 3U);  // the legend, the summary, the bubble
  EXPECT_NE(html.find("lies inside <a href=\"#bubble-1\">1</a>"), std::string::npos);
  // Each bubble links back to its row.
  EXPECT_NE(html.find("<a class=\"back\" href=\"#row-2\">Back to the summary</a>"),
            std::string::npos);
}

TEST_F(HtmlReportTest, APageWithoutBubblesNamesTheLimitsThatHeldThemBack) {
  bubbles_.clear();
  facts_.clear();
  RunFacts run;
  run.settings.min = 5;
  run.settings.max = 50;
  run.settings.maxEntrances = 1;
  std::string html = page(run);
  EXPECT_EQ(occurrences(html, "id=\"summary-table\""), 0U);
  EXPECT_NE(html.find("No bubble was found within the limits of this run: /min:5 (at least 5 "
                      "sectors inside), /max:50 (at most 50 sectors), /maxent:1 (at most 1 "
                      "entrance); without /bogus"),
            std::string::npos);
  run.settings.bogus = true;
  html = page(run);
  EXPECT_NE(html.find("/bogus (only pockets that one-way warps from outside lead into)"),
            std::string::npos);
}

}  // namespace

}  // namespace covescope

namespace covescope {

namespace {

// Facts of a proxy's export in bubble 1's sector 12 and at bubble 2's
// entrance: the marks, the filters and the sector tables appear with them
// and nowhere else, and a page of no facts has none of them.
TEST_F(HtmlReportTest, FactsGiveTheirTablesMarksAndFiltersAndNoFactsNone) {
  const std::string plain = page(RunFacts());
  // (the style sheet and the script name them all the same)
  for (const char* absent : {"<details class=\"sector-facts\"", "id=\"filter-nofighters\"",
                             "id=\"pairpct-filter\"", ">fighters inside<", "data-fighters="}) {
    EXPECT_EQ(plain.find(absent), std::string::npos) << absent;
  }
  SectorFacts seen;
  seen.sectorUpdate = 1700000000;  // 2023-11-14 22:13:20 UTC
  seen.fighters = 1200;
  seen.fighterType = FIGHTERS_TOLL;
  seen.armidMines = 0;
  seen.navHaz = 5;
  mergeSectorFacts(universe_, 12, seen);
  SectorFacts mined;
  mined.sectorUpdate = 1600000000;
  mined.fighters = 0;
  mined.limpetMines = 3;
  mergeSectorFacts(universe_, 20, mined);
  facts_.clear();
  BubbleFactsMaker maker(universe_, countKnownSectors(universe_));
  for (std::size_t i = 0; i < bubbles_.size(); ++i) {
    facts_.push_back(maker.make(bubbles_[i], static_cast<std::uint32_t>(i + 1)));
  }
  ASSERT_EQ(facts_[0].sectorFacts.size(), 1U);
  EXPECT_TRUE(facts_[0].marks.fighters);
  EXPECT_FALSE(facts_[0].marks.mines);
  EXPECT_FALSE(facts_[1].marks.fighters);
  EXPECT_TRUE(facts_[1].marks.mines);  // at the entrance: a ship passes it
  const std::string html = page(RunFacts());
  EXPECT_EQ(occurrences(html, "<details class=\"sector-facts\""), 2U);
  EXPECT_NE(html.find("<tr data-sector=\"12\"><td class=\"num\">12</td><td>1200 toll</td>"
                      "<td class=\"num\">0</td><td class=\"num\">-</td><td class=\"num\">-</td>"
                      "<td>-</td><td class=\"num\">5%</td><td>2023-11-14 22:13:20 UTC</td>"),
            std::string::npos);
  EXPECT_NE(html.find("id=\"row-1\""), std::string::npos);
  EXPECT_NE(html.find("data-fighters=\"1\""), std::string::npos);
  EXPECT_NE(html.find("data-mines=\"1\""), std::string::npos);
  EXPECT_NE(html.find("id=\"filter-nofighters\""), std::string::npos);
  EXPECT_NE(html.find("id=\"pairpct-filter\""), std::string::npos);
  // The summary row's badge, the bubble's and the legend's.
  EXPECT_EQ(occurrences(html, ">fighters inside</span>"), 3U);
}

}  // namespace

}  // namespace covescope
