/*
 * Builds the sector lists from small fixture universes, writes them as JSON and compares the
 * parsed result with values worked out by hand. Both tested writers go through one helper that
 * also checks the raw text, since comparing parsed objects ignores key order and spacing. The
 * expected rows rely on the fixture's warps and on the order passed to buildSectorLists, so a
 * change to either moves the indexes and distances below.
 */
#include "lists/lists_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "lists/lists_fixture.h"
#include "lists/sector_lists.h"

namespace covescope {

namespace {

using nlohmann::json;

// What the writer gives, read back as a script reads it; the text must be
// what a dump of the value gives.
json asRead(const std::function<void(JsonWriter&)>& write) {
  std::ostringstream out;
  {
    // The block ends the writer's life before the text is read, so anything it writes on
    // destruction is included.
    JsonWriter writer(out);
    write(writer);
  }
  const json value = json::parse(out.str());
  // dump() gives compact text with keys sorted by name, so the writer must emit its keys in that
  // order, without spaces or duplicates.
  EXPECT_EQ(value.dump(), out.str());
  return value;
}

json listsJson(const Universe& u, const SectorLists& lists) {
  return asRead([&](JsonWriter& w) { writeListsJson(w, u, lists); });
}

json scoutJson(const SectorLists& lists) {
  return asRead([&](JsonWriter& w) { writeScoutJson(w, lists); });
}

TEST(ListsJson, HandMadeUniverseWithBubbles) {
  const Universe u = handMadeUniverse();
  const std::vector<Bubble> bubbles = handMadeBubbles();
  const SectorLists lists = buildSectorLists(u, &bubbles, ListOrder::BY_SECTOR);
  const json j = listsJson(u, lists);
  EXPECT_EQ(j["order"], "sector");
  EXPECT_EQ(j["bubblesKnown"], true);
  ASSERT_EQ(j["deadEnds"].size(), 5U);
  const char* const noStock = R"("fuelOre": null, "organics": null, "equipment": null)";
  // Sector 14 is 6 warps from Terra: 1, 2, 10, 11, 12, 13, 14. The ports follow the corridor
  // outward from the dead end, so 13 comes before 12.
  EXPECT_EQ(j["deadEnds"][0], json::parse(std::string(R"({"sector": 14, "terraWarps": 6,
      "length": 5, "mouth": 2, "allTwoWay": true, "corridor": [14, 13, 12, 11, 10],
      "unexplored": [], "fighters": [], "ports": [
      {"sector": 13, "class": 6, "label": "BSS", "confirmed": false, )") +
                                          noStock + R"(},
      {"sector": 12, "class": 3, "label": "SBB", "confirmed": true, )" +
                                          noStock + "}]}"));
  EXPECT_EQ(j["deadEnds"][1]["allTwoWay"], false);
  // Null, unlike the false of dead end 32, means not known: 51 has no warps on record, so 50 > 51
  // can't be called one-way.
  EXPECT_EQ(j["deadEnds"][2], json::parse(R"({"sector": 51, "terraWarps": 3, "length": 2,
      "mouth": 6, "allTwoWay": null, "corridor": [51, 50], "unexplored": [51],
      "fighters": [], "ports": []})"));
  // Sector 80: its corridor ends at dead end 83, not at a hub, and no course from Terra leads
  // there.
  EXPECT_EQ(j["deadEnds"][3]["mouth"], nullptr);
  EXPECT_EQ(j["deadEnds"][3]["terraWarps"], nullptr);
  EXPECT_EQ(j["tunnels"], json::parse(R"([{"mouths": [3, 4], "terraWarps": 2, "length": 3,
      "sectors": [20, 21, 22], "unexplored": [], "fighters": [], "ports": []}])"));
  EXPECT_EQ(j["unconfirmedTunnels"], json::array());
  EXPECT_EQ(j["oneWayTunnels"], json::parse(R"([{"mouths": [61, 1], "terraWarps": 4,
      "length": 2, "sectors": [63, 64], "unexplored": [], "fighters": [], "ports": [],
      "confirmed": true, "passable": true}])"));
  // 50 > 51 is absent because the warps of 51 are unknown.
  EXPECT_EQ(j["oneWayWarps"], json::parse(R"([
      {"from": 30, "to": 31, "terraWarps": 2, "toExplored": true, "fromBubbles": [],
       "toBubbles": [], "backDoorOf": null},
      {"from": 64, "to": 1, "terraWarps": 5, "toExplored": true, "fromBubbles": [2],
       "toBubbles": [], "backDoorOf": null}])"));
  // One unconfirmed port, 13, makes the whole pair unconfirmed.
  EXPECT_EQ(j["portPairs"][0], json::parse(std::string(R"({"ports": [
      {"sector": 12, "class": 3, "label": "SBB", "confirmed": true, "sells": ["Fuel Ore"], )") +
                                           noStock + R"(},
      {"sector": 13, "class": 6, "label": "BSS", "confirmed": false,
       "sells": ["Organics", "Equipment"], )" +
                                           noStock + R"(}],
      "terraWarps": 4, "confirmed": false, "kind": "Fuel Ore & Equipment",
      "lowestPercent": null, "bubble": 1})"));
  EXPECT_EQ(j["portPairs"][1]["bubble"], nullptr);
  EXPECT_EQ(j["portPairs"].size(), 2U);
}

TEST(ListsJson, ScoutNamesTheBubblesAndTheDistanceFromTheStardock) {
  Universe u = scoutUniverse();
  u.stardockSector = 6;
  const std::vector<Bubble> bubbles = scoutBubbles();
  const json scout = scoutJson(buildSectorLists(u, &bubbles, ListOrder::BY_SECTOR));
  ASSERT_EQ(scout.size(), 5U);
  // The course is 6, 1, 2, 10, 11; by way of 3 and 20 it would take 5 warps.
  EXPECT_EQ(scout[0], json::parse(R"({"sector": 11, "bubbles": [1, 2], "warpsFromStardock": 4,
      "plotOnly": false, "unexplored": true})"));
  EXPECT_EQ(scout[2]["plotOnly"], true);
  EXPECT_EQ(scout[4]["warpsFromStardock"], nullptr);
  // Without a search the result is null, not an empty array.
  EXPECT_TRUE(scoutJson(buildSectorLists(u, nullptr, ListOrder::BY_SECTOR)).is_null());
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
