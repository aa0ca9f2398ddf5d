#include "web/json_report.h"

#include <gtest/gtest.h>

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
  ConsoleCapture quiet;  // the one-way pass shows its counter
  sortOutWarps(universe);
  setOneWayStatus(universe, 1);
  Bubble b;
  b.members = {10, 11, 12, 13, 14};
  b.entrances = {10};
  BubbleDistances distances;
  distances.terra = TargetCourse{1, {1, std::nullopt}};
  BubbleFactsMaker maker(universe, countKnownSectors(universe));
  return {maker.make(b, 1, distances)};
}

TEST(JsonReportTest, BubblesCarryTheirFactsAsNumbersListsAndMarks) {
  RunFacts run;
  run.universeSize = 50;
  run.foundBubbles = 1;
  run.inputs = {{"sector capture", "sectors.txt"}};
  const json report = jsonReport(run, someFacts());
  EXPECT_EQ(report["version"], JSON_REPORT_VERSION);
  EXPECT_TRUE(report["lists"].is_null());
  EXPECT_EQ(report["run"]["universeSize"], 50);
  EXPECT_EQ(report["run"]["inputs"][0]["file"], "sectors.txt");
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
  EXPECT_EQ(b["distances"][0]["text"], "2/?");
  EXPECT_EQ(b["distances"][0]["thereWarps"], 1);
  EXPECT_TRUE(b["distances"][0]["backWarps"].is_null());
  EXPECT_EQ(b["pairs"][0]["sectors"], json({11, 12}));
  EXPECT_EQ(b["pairs"][0]["firstSells"], json({"Equipment"}));
  EXPECT_EQ(b["pairs"][0]["secondSells"], json({"Organics"}));
  EXPECT_EQ(b["ports"][1]["label"], "BSB");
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
