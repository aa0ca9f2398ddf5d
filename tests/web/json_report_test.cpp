#include "web/json_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "universe/warp_passes.h"

namespace covescope {

namespace {

using nlohmann::json;

std::vector<BubbleFacts> someFacts() {
  Universe universe = buildUniverse(50, "1-10 10-11 11-12 12-13 13-14 14>30 30-1 31>12 31-1");
  sectorAt(universe, 11).portClass = 1;
  sectorAt(universe, 12).portClass = 2;
  sectorAt(universe, 12).portUnconfirmed = 1;
  ConsoleCapture quiet;  // the one-way pass shows its counter
  sortOutWarps(universe);
  setOneWayStatus(universe, 1);
  Bubble b;
  b.members = {10, 11, 12, 13, 14};
  b.entrances = {10};
  const std::unique_ptr<TargetTables> targets = buildTargetTables(universe, 0);
  BubbleFactsMaker maker(universe, countKnownSectors(universe), targets.get());
  std::vector<BubbleFacts> facts = {maker.make(b, 1)};
  addOverlaps(facts);
  return facts;
}

TEST(JsonReportTest, BubblesCarryTheirFactsAsNumbersListsAndMarks) {
  RunFacts run;
  run.universeSize = 50;
  run.foundBubbles = 1;
  run.inputs = {{"sector capture", "sectors.txt"}};
  run.settings.stardock = 7;
  run.settings.class0 = {9};
  run.settings.entranceMultiplier = 2.5;
  const json report = jsonReport(run, someFacts());
  EXPECT_EQ(report["version"], JSON_REPORT_VERSION);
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
  EXPECT_EQ(b["size"], 4);
  EXPECT_EQ(b["depth"], 4);
  EXPECT_EQ(b["deepest"], json({14}));
  EXPECT_EQ(b["oneWayExits"], json::parse(R"([{"from":14,"to":30}])"));
  EXPECT_EQ(b["oneWayEntries"], json::parse(R"([{"from":31,"to":12}])"));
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
  EXPECT_EQ(b["ports"][1],
            json::parse(R"({"sector": 12, "class": 2, "label": "BSB", "confirmed": false})"));
  EXPECT_EQ(b["marks"]["backDoor"], true);
  EXPECT_EQ(b["marks"]["holdsTerra"], false);
}

TEST(JsonReportTest, ListsGoWhereTheCallerPutsThem) {
  const json lists = {{"deadEnds", json::array({1, 2})}};
  const json report = jsonReport(RunFacts{}, {}, lists);
  EXPECT_EQ(report["lists"], lists);
  EXPECT_TRUE(report["bubbles"].is_array());
  EXPECT_TRUE(report["bubbles"].empty());
}

TEST(JsonReportTest, TextsThatAreNotUtf8StillGiveValidJson) {
  RunFacts run;
  run.options = {"/sectfile:caf\xe9.txt", "/q"};
  run.inputs = {{"sector capture", "caf\xe9.txt"}};
  run.searchEnd = SearchEnd::STORE_FULL;
  run.lastEntrance = 77;
  std::ostringstream out;
  writeJsonReport(out, run, {});
  const std::string text = out.str();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const json back = json::parse(text);
  EXPECT_EQ(back["run"]["inputs"][0]["file"], "caf\xef\xbf\xbd.txt");
  EXPECT_EQ(back["run"]["options"][1], "/q");
  EXPECT_EQ(back["run"]["search"]["end"], "store full");
  EXPECT_EQ(back["run"]["search"]["lastEntrance"], 77);
}

}  // namespace

}  // namespace covescope
