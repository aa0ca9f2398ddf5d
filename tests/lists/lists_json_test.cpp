#include "lists/lists_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "lists/lists_fixture.h"
#include "lists/sector_lists.h"

namespace covescope {

namespace {

using nlohmann::json;

TEST(ListsJson, HandMadeUniverseWithBubbles) {
  const Universe u = handMadeUniverse();
  const std::vector<Bubble> bubbles = handMadeBubbles();
  const SectorLists lists = buildSectorLists(u, &bubbles, ListOrder::BY_SECTOR);
  // Through text and back, as a script reads it.
  const json j = json::parse(listsJson(u, lists).dump());
  EXPECT_EQ(j["order"], "sector");
  EXPECT_EQ(j["bubblesKnown"], true);
  ASSERT_EQ(j["deadEnds"].size(), 5U);
  EXPECT_EQ(j["deadEnds"][0], json::parse(R"({"sector": 14, "terraWarps": 6, "length": 5,
      "mouth": 2, "allTwoWay": true, "corridor": [14, 13, 12, 11, 10], "unexplored": []})"));
  EXPECT_EQ(j["deadEnds"][1]["allTwoWay"], false);
  EXPECT_EQ(j["deadEnds"][2], json::parse(R"({"sector": 51, "terraWarps": 3, "length": 2,
      "mouth": 6, "allTwoWay": null, "corridor": [51, 50], "unexplored": [51]})"));
  EXPECT_EQ(j["deadEnds"][3]["mouth"], nullptr);
  EXPECT_EQ(j["deadEnds"][3]["terraWarps"], nullptr);
  EXPECT_EQ(j["tunnels"], json::parse(R"([{"mouths": [3, 4], "terraWarps": 2, "length": 3,
      "sectors": [20, 21, 22], "unexplored": []}])"));
  EXPECT_EQ(j["oneWayWarps"], json::parse(R"([
      {"from": 30, "to": 31, "terraWarps": 2, "toExplored": true, "fromBubbles": [],
       "toBubbles": [], "backDoorOf": null},
      {"from": 64, "to": 1, "terraWarps": 5, "toExplored": true, "fromBubbles": [2],
       "toBubbles": [], "backDoorOf": null}])"));
  EXPECT_EQ(j["portPairs"][0], json::parse(R"({"ports": [
      {"sector": 12, "class": 3, "label": "SBB", "confirmed": true, "sells": ["Fuel Ore"]},
      {"sector": 13, "class": 6, "label": "BSS", "confirmed": false,
       "sells": ["Organics", "Equipment"]}],
      "terraWarps": 4, "confirmed": false})"));
  EXPECT_EQ(j["portPairs"].size(), 2U);
}

TEST(ListsJson, WithoutSearchNoBubbleFields) {
  const Universe u = handMadeUniverse();
  const json j = listsJson(u, buildSectorLists(u, nullptr, ListOrder::BY_TERRA_DISTANCE));
  EXPECT_EQ(j["order"], "terra");
  EXPECT_EQ(j["bubblesKnown"], false);
  ASSERT_EQ(j["oneWayWarps"].size(), 2U);
  EXPECT_FALSE(j["oneWayWarps"][0].contains("fromBubbles"));
  EXPECT_FALSE(j["oneWayWarps"][0].contains("backDoorOf"));
}

}  // namespace

}  // namespace covescope
