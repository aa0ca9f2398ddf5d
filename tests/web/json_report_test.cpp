/*
 * Checks the JSON report by writing it to a string and reading it back with nlohmann::json. Each
 * test builds a small universe and a run record, and where it has bubbles, turns them into facts
 * first and passes those facts to the writer. Most checks compare parsed values, so spacing in the
 * expected text does not matter; one test compares the raw bytes. Port classes and sector facts
 * must be put into the universe before the bubbles' facts are made, since those are computed from
 * it.
 */
#include "web/json_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lists/lists_fixture.h"
#include "support/test_support.h"
#include "universe/sector_facts.h"
#include "universe/warp_passes.h"

namespace covescope {

namespace {

using nlohmann::json;

// The facts of bubbles as a run makes them: sorted and marked warps, the
// run's targets, the overlaps.
std::vector<BubbleFacts> factsOf(Universe& universe, const std::vector<Bubble>& bubbles,
                                 std::uint16_t fromSector = 0) {
  ConsoleCapture quiet;  // the one-way pass shows its counter
  // Both passes change the caller's universe in place, which is why it is taken by non-const
  // reference. They run before the targets, the sector count and the bubble facts are worked out
  // from its warps.
  sortOutWarps(universe);
  setOneWayStatus(universe, 1);
  // The maker gets only a raw pointer to these tables, so they are held here, declared before it,
  // and outlive it.
  const std::unique_ptr<TargetTables> targets = buildTargetTables(universe, fromSector);
  BubbleFactsMaker maker(universe, countKnownSectors(universe), targets.get());
  std::vector<BubbleFacts> facts;
  for (std::size_t i = 0; i < bubbles.size(); ++i) {
    // Bubbles are numbered from 1, so the bubble at index 0 is number 1.
    facts.push_back(maker.make(bubbles[i], static_cast<std::uint32_t>(i + 1)));
  }
  // Overlaps relate bubbles to one another, so this waits until the facts of the whole set are
  // there.
  addOverlaps(facts);
  return facts;
}

Bubble bubbleWith(std::vector<std::uint16_t> members, std::vector<std::uint16_t> entrances) {
  Bubble b;
  b.members = std::move(members);
  b.entrances = std::move(entrances);
  return b;
}

std::string written(const RunFacts& run, const std::vector<BubbleFacts>& bubbles,
                    const Universe* universe = nullptr, const SectorLists* lists = nullptr) {
  std::ostringstream out;
  writeJsonReport(out, run, bubbles, universe, lists);
  return out.str();
}

TEST(JsonReportTest, BubblesCarryTheirFactsAsNumbersListsAndMarks) {
  // In this notation 1-10 is a warp both ways and 14>30 leads one way only. The bubble 10 to 14
  // thus has one two-way door, 10 to 1, one exit without return, 14 to 30, and one entry without
  // return, 31 to 12.
  Universe universe = buildUniverse(50, "1-10 10-11 11-12 12-13 13-14 14>30 30-1 31>12 31-1");
  sectorAt(universe, 11).portClass = 1;
  sectorAt(universe, 12).portClass = 2;
  sectorAt(universe, 12).portUnconfirmed = 1;
  const std::vector<BubbleFacts> facts =
      factsOf(universe, {bubbleWith({10, 11, 12, 13, 14}, {10})});
  RunFacts run;
  run.universeSize = 50;
  run.foundBubbles = 1;
  run.inputs = {{"sector capture", "sectors.txt"}};
  run.settings.stardock = 7;
  run.settings.class0 = {9};
  run.settings.entranceMultiplier = 2.5;
  const json report = json::parse(written(run, facts));
  EXPECT_EQ(report["version"], JSON_REPORT_VERSION);
  EXPECT_EQ(report["format"], "covescope-bubbles");
  EXPECT_TRUE(report["lists"].is_null());
  EXPECT_TRUE(report["scout"].is_null());
  EXPECT_EQ(report["run"]["universeSize"], 50);
  EXPECT_EQ(report["run"]["inputs"][0]["file"], "sectors.txt");
  EXPECT_EQ(report["run"]["settings"]["stardock"], 7);
  EXPECT_EQ(report["run"]["settings"]["class0"], json({9}));
  EXPECT_TRUE(report["run"]["settings"]["fromSector"].is_null());
  EXPECT_EQ(report["run"]["settings"]["entranceMultiplier"], 2.5);
  // The search's end is not known to this run record.
  EXPECT_TRUE(report["run"]["search"]["end"].is_null());
  ASSERT_EQ(report["bubbles"].size(), 1U);
  const json& b = report["bubbles"][0];
  EXPECT_EQ(b["members"], json({10, 11, 12, 13, 14}));
  EXPECT_TRUE(b["members"][0].is_number_unsigned());
  EXPECT_EQ(b["entrances"], json({10}));
  // The entrance does not count towards the size: five members less sector 10 leave 4. The depth
  // is the 4 warps from 10 to 14.
  EXPECT_EQ(b["size"], 4);
  EXPECT_EQ(b["depth"], 4);
  EXPECT_EQ(b["deepest"], json({14}));
  EXPECT_EQ(b["oneWayExits"], json::parse(R"([{"from":14,"to":30}])"));
  EXPECT_EQ(b["oneWayEntries"], json::parse(R"([{"from":31,"to":12}])"));
  // A two-way warp is listed once, from the side nearer the entrance, not once for each direction.
  // The one-way exit to 30 appears under oneWayExits and is not repeated in "out".
  EXPECT_EQ(b["warps"], json::parse(R"({"inside": [{"from": 10, "to": 11, "twoWay": true},
      {"from": 11, "to": 12, "twoWay": true}, {"from": 12, "to": 13, "twoWay": true},
      {"from": 13, "to": 14, "twoWay": true}], "out": [{"from": 10, "to": 1, "twoWay": true}]})"));
  // 10 -> 1 one warp; 1 -> 10 one warp too.
  EXPECT_EQ(b["distances"], json::parse(R"([{"target": "Terra", "sector": 1,
      "there": {"warps": 1, "entrance": 10}, "back": {"warps": 1, "entrance": 10},
      "byEntrance": [{"entrance": 10, "there": 1, "back": 1}]}])"));
  EXPECT_EQ(b["course"], json::parse(R"([{"from": "Terra", "start": 1, "there": [1, 10],
      "back": [10, 1]}])"));
  EXPECT_EQ(b["overlaps"], json::parse(R"({"contains": [], "inside": [], "overlaps": []})"));
  EXPECT_EQ(b["pairs"][0]["sectors"], json({11, 12}));
  EXPECT_EQ(b["pairs"][0]["firstSells"], json({"Equipment"}));
  EXPECT_EQ(b["pairs"][0]["secondSells"], json({"Organics"}));
  // Sector 12 was marked unconfirmed above, hence "confirmed" is false. No stock was merged for
  // it, so the three goods are null, not 0.
  EXPECT_EQ(b["ports"][1],
            json::parse(R"({"sector": 12, "class": 2, "label": "BSB", "confirmed": false,
                "fuelOre": null, "organics": null, "equipment": null})"));
  EXPECT_EQ(b["facts"], json::array());
  EXPECT_EQ(b["marks"]["fighters"], false);
  EXPECT_EQ(b["marks"]["backDoor"], true);
  EXPECT_EQ(b["marks"]["holdsTerra"], false);
  EXPECT_EQ(b["unreached"], json::array());
}

// Written as it is made, the file is still what one dump of the whole
// document gives, byte for byte: on universes with every kind of list item,
// bubbles with two entrances, overlaps, courses that do not exist and sectors
// to scout.
TEST(JsonReportTest, StreamedFileEqualsOneDumpOfTheDocument) {
  struct Case {
    const char* name;
    Universe universe;
    std::vector<Bubble> bubbles;
    std::uint16_t fromSector;
  };
  Case cases[] = {
      {"hand-made lists", handMadeUniverse(), handMadeBubbles(), 0},
      {"scout", scoutUniverse(), scoutBubbles(), 90},
      {"no bubbles", handMadeUniverse(), {}, 0},
  };
  // Added before the loop, so that the facts and the sector lists are both built with this
  // two-entrance bubble.
  cases[1].bubbles.push_back(bubbleWith({2, 10, 11, 12, 3, 20}, {2, 3}));
  // The reference is not const because factsOf sorts and marks the case's own universe. The lists
  // are built after that call, from the same sorted universe.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BubbleFacts> facts = factsOf(c.universe, c.bubbles, c.fromSector);
    const SectorLists lists = buildSectorLists(c.universe, &c.bubbles, ListOrder::BY_SECTOR);
    RunFacts run;
    run.program = "covescan32";
    run.options = {"/maxent:2", "/sectfile:caf\xe9.txt"};
    run.searchEnd = SearchEnd::COMPLETE;
    run.settings.fromSector = c.fromSector;
    // 1.1 has no exact binary form, so the writer must print its digits just as the library's dump
    // does.
    run.settings.entranceMultiplier = 1.1;
    // The cast gives both items of the braced list one type; a bare nullptr would leave the loop's
    // type undeducible.
    for (const SectorLists* withLists : {&lists, static_cast<const SectorLists*>(nullptr)}) {
      const std::string text = written(run, facts, &c.universe, withLists);
      const json doc = json::parse(text);
      // The json type keeps object keys sorted, so the writer must emit its keys in that order,
      // without spaces and once each, or the second dump differs. The replace handler matches how
      // the bad byte in the options is written, and the newline is the file's own ending.
      EXPECT_EQ(doc.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", text);
      EXPECT_EQ(doc["bubbles"].size(), c.bubbles.size());
      EXPECT_EQ(doc["lists"].is_null(), withLists == nullptr);
    }
  }
}

TEST(JsonReportTest, TextsThatAreNotUtf8StillGiveValidJson) {
  RunFacts run;
  run.options = {"/sectfile:caf\xe9.txt", "/q"};
  run.inputs = {{"sector capture", "caf\xe9.txt"}};
  run.searchEnd = SearchEnd::STORE_FULL;
  run.lastEntrance = 77;
  const std::string text = written(run, {});
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // The parser throws on malformed UTF-8, so reaching the next line already shows that the raw
  // byte was not copied through.
  const json back = json::parse(text);
  // A lone E9 byte followed by a dot is no complete UTF-8 sequence; it comes out as U+FFFD, the
  // bytes EF BF BD, and the text around it is kept.
  EXPECT_EQ(back["run"]["inputs"][0]["file"], "caf\xef\xbf\xbd.txt");
  EXPECT_EQ(back["run"]["options"][1], "/q");
  EXPECT_EQ(back["run"]["search"]["end"], "store full");
  EXPECT_EQ(back["run"]["search"]["lastEntrance"], 77);
}

}  // namespace

}  // namespace covescope

namespace covescope {

namespace {

// Every fact of a member under its name, null when not known, the times in
// ISO 8601; the ports' stock beside their class; a member with no fact is
// left out, and a 0 of a group never seen tells nothing.
TEST(JsonReportTest, MembersCarryTheFactsKnownOfThem) {
  Universe universe = buildUniverse(50, "1-10 10-11 11-12 12-13 13-14");
  sectorAt(universe, 11).portClass = 1;
  sectorAt(universe, 12).portClass = 2;
  SectorFacts f;
  f.sectorUpdate = 1700000000;
  f.fighters = 40;
  f.fighterType = FIGHTERS_DEFENSIVE;
  f.armidMines = 2;
  f.density = 105;
  f.anomaly = 1;
  f.portUpdate = 1600000000;
  f.portAmount[0] = 2000;
  f.portPercent[0] = 90;
  // A percentage of 0 is a known value, unlike the goods at index 1, which stay unset. Expected
  // below are equipment with percent 0 and a null amount, and organics null as a whole.
  f.portPercent[2] = 0;
  mergeSectorFacts(universe, 11, f);
  SectorFacts never;  // what a proxy writes for a sector it never saw
  never.fighters = 0;
  never.density = 0;
  mergeSectorFacts(universe, 13, never);
  const std::vector<BubbleFacts> facts =
      factsOf(universe, {bubbleWith({10, 11, 12, 13, 14}, {10})});
  // The parsed document is a temporary, so the bubble is copied out of it; a reference would
  // dangle after this statement.
  const json b = json::parse(written(RunFacts(), facts))["bubbles"][0];
  // Only sector 11 is listed: the zeros merged for 13 came without an update time and count as
  // nothing known. Within 11, the limpet mines never set are null.
  EXPECT_EQ(b["facts"], json::parse(R"([{"sector": 11, "fighters": 40,
      "fighterType": "defensive", "armidMines": 2, "limpetMines": null, "density": 105,
      "anomaly": 1, "navhaz": null, "sectorUpdated": "2023-11-14T22:13:20Z",
      "portUpdated": "2020-09-13T12:26:40Z"}])"));
  EXPECT_EQ(b["ports"][0]["fuelOre"], json::parse(R"({"amount": 2000, "percent": 90})"));
  EXPECT_EQ(b["ports"][0]["organics"], nullptr);
  EXPECT_EQ(b["ports"][0]["equipment"], json::parse(R"({"amount": null, "percent": 0})"));
  EXPECT_EQ(b["ports"][1]["fuelOre"], nullptr);
  EXPECT_EQ(b["marks"]["fighters"], true);
  EXPECT_EQ(b["marks"]["mines"], true);
  EXPECT_EQ(b["pairs"][0]["kind"], "Organics & Equipment");
  // Sector 11's equipment stands at 0 percent, but its organics and all of sector 12's stock are
  // unknown, so the pair has no lowest figure rather than 0.
  EXPECT_EQ(b["pairs"][0]["lowestPercent"], nullptr);
}

}  // namespace

}  // namespace covescope
