#include "web/bubble_facts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "universe/warp_passes.h"

namespace covescope {

namespace {

using ::testing::ElementsAre;

// Sorted and marked as a run leaves the universe before its report.
Bubble bubbleOf(std::vector<std::uint16_t> members, std::vector<std::uint16_t> entrances) {
  Bubble b;
  b.members = std::move(members);
  b.entrances = std::move(entrances);
  return b;
}

BubbleFacts factsOf(const Universe& universe, const Bubble& b) {
  BubbleFactsMaker maker(universe, countKnownSectors(universe));
  return maker.make(b, 1);
}

// Entrance 10 behind 1; inside 11..16. 16 warps one-way into 12 and is
// reached from nowhere inside; 13 leaves one-way to 30; 40 warps one-way
// into 14 (a back door) and 41 into the entrance (not one).
constexpr std::string_view POCKET =
    "1-2 2-3 3-1 1-10 10-11 11-12 12-13 11-14 14-13 16>12 13>30 30-1 40>14 40-1 41>10 41-1";

TEST(BubbleFactsTest, DepthIsTheLongestShortestCourseInsideAndNamesTheDeepest) {
  const Universe universe = finishedUniverse(50, POCKET);
  const BubbleFacts f = factsOf(universe, bubbleOf({10, 11, 12, 14, 13, 16}, {10}));
  EXPECT_EQ(f.size, 5U);
  EXPECT_EQ(f.depth, 3U);
  EXPECT_THAT(f.deepest, ElementsAre(13));
  // 16 only warps in: no course inside reaches it.
  ASSERT_EQ(f.layers.size(), 6U);
  EXPECT_EQ(f.layers[0], 0U);
  EXPECT_EQ(f.layers[3], 2U);  // 14
  EXPECT_FALSE(f.layers[5].has_value());
}

TEST(BubbleFactsTest, DeepestListsEveryMemberAtTheDepthButNoEntrance) {
  // Two branches of equal length from 10; 21 is a second entrance deeper
  // than both and does not count.
  const Universe universe = finishedUniverse(50, "1-10 10-11 11-12 10-13 13-14 12-21 14-21 21-1");
  const BubbleFacts f = factsOf(universe, bubbleOf({10, 11, 13, 12, 14, 21}, {10, 21}));
  EXPECT_EQ(f.depth, 2U);
  EXPECT_THAT(f.deepest, ElementsAre(12, 14));
  EXPECT_THAT(f.entrances, ElementsAre(10, 21));
  EXPECT_EQ(f.size, 4U);
}

TEST(BubbleFactsTest, ExitsAndBackDoorsCrossTheWallOneWay) {
  const Universe universe = finishedUniverse(50, POCKET);
  const BubbleFacts f = factsOf(universe, bubbleOf({10, 11, 12, 14, 13, 16}, {10}));
  ASSERT_EQ(f.oneWayExits.size(), 1U);
  EXPECT_EQ(f.oneWayExits[0].from, 13);
  EXPECT_EQ(f.oneWayExits[0].to, 30);
  // 40 -> 14 is a back door; 41 -> 10 comes in through the entrance.
  ASSERT_EQ(f.oneWayEntries.size(), 1U);
  EXPECT_EQ(f.oneWayEntries[0].from, 40);
  EXPECT_EQ(f.oneWayEntries[0].to, 14);
  EXPECT_TRUE(f.marks.backDoor);
}

TEST(BubbleFactsTest, APrimaryEntranceListedTwiceCountsOnce) {
  const Universe universe = finishedUniverse(50, "1-10 10-10 10-11 11-12");
  const BubbleFacts f = factsOf(universe, bubbleOf({10, 11, 12, 10}, {10}));
  EXPECT_THAT(f.members, ElementsAre(10, 11, 12));
  EXPECT_EQ(f.size, 3U);  // as the report counts: members less entrances
}

TEST(BubbleFactsTest, TradingPairsAreTwoWayNeighboursInsideThatTradeBothWays) {
  // 11 BBS and 12 BSB trade (equipment one way, organics the other); 13 BBB
  // sells nothing to its neighbours; 14 BBS reaches 15 BSB only one way; 10
  // (the entrance) is BSB beside 11 and stays out.
  Universe universe = finishedUniverse(50, "1-10 10-11 11-12 12-13 13-14 14>15 15-16 16-13");
  const std::uint8_t classes[][2] = {{10, 2}, {11, 1}, {12, 2}, {13, 8}, {14, 1}, {15, 2}};
  for (const auto& [s, portClass] : classes) {
    sectorAt(universe, s).portClass = portClass;
  }
  sectorAt(universe, 13).portUnconfirmed = 1;
  const BubbleFacts f = factsOf(universe, bubbleOf({10, 11, 12, 13, 14, 16, 15}, {10}));
  ASSERT_EQ(f.pairs.size(), 1U);
  EXPECT_EQ(f.pairs[0].first, 11);
  EXPECT_EQ(f.pairs[0].second, 12);
  EXPECT_EQ(f.pairs[0].firstSells, 1U << 2);   // equipment
  EXPECT_EQ(f.pairs[0].secondSells, 1U << 1);  // organics
  // Ports inside, ascending; the entrance's is not one of them.
  ASSERT_EQ(f.ports.size(), 5U);
  EXPECT_EQ(f.ports[0].sector, 11);
  EXPECT_EQ(f.ports[2].sector, 13);
  EXPECT_TRUE(f.ports[2].unconfirmed);
  EXPECT_FALSE(f.ports[0].unconfirmed);
}

TEST(BubbleFactsTest, PlotOnlyMeansKnownFromPlotsAloneAndUnexploredMeansNeverVisited) {
  Universe universe = finishedUniverse(50, "1-10 10-11 11-12 12-13 13-14 ?13 ?14");
  sectorAt(universe, 11).knownFrom = KNOWN_FROM_SECTOR_CAPTURE;
  sectorAt(universe, 12).knownFrom = KNOWN_FROM_PLOT | KNOWN_FROM_SECTOR_CAPTURE;
  sectorAt(universe, 13).knownFrom = KNOWN_FROM_PLOT;
  sectorAt(universe, 14).knownFrom = 0;  // seen only as a warp's target
  const BubbleFacts f = factsOf(universe, bubbleOf({10, 11, 12, 13, 14}, {10}));
  EXPECT_THAT(f.marks.plotOnly, ElementsAre(13));
  EXPECT_THAT(f.marks.unexplored, ElementsAre(13, 14));
  EXPECT_FALSE(f.marks.backDoor);
}

TEST(BubbleFactsTest, MarksForTerraTheStardockAndMostOfTheKnownSectors) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> members;
    std::uint16_t stardock;
    bool terra;
    bool stardockMark;
    bool overHalf;
  };
  // Known: 1..12 (12 sectors); a bubble with more than 6 inside holds most of them.
  const Universe base =
      finishedUniverse(50, "1-2 2-3 3-4 4-5 5-6 6-7 7-8 8-9 9-10 10-11 11-12 12-1");
  const Case cases[] = {
      {"small, far from both", {5, 6, 7, 8}, 9, false, false, false},
      {"entrance is Terra", {1, 2, 3, 4}, 0, true, false, false},
      {"holds the Stardock", {5, 6, 7, 8}, 7, false, true, false},
      {"six inside is half, not more", {2, 3, 4, 5, 6, 7, 8}, 0, false, false, false},
      {"seven inside is more than half", {2, 3, 4, 5, 6, 7, 8, 9}, 0, false, false, true},
  };
  for (const Case& c : cases) {
    Universe universe = base;
    universe.stardockSector = c.stardock;
    const BubbleFacts f = factsOf(universe, bubbleOf(c.members, {c.members[0]}));
    EXPECT_EQ(f.marks.holdsTerra, c.terra) << c.name;
    EXPECT_EQ(f.marks.holdsStardock, c.stardockMark) << c.name;
    EXPECT_EQ(f.marks.overHalf, c.overHalf) << c.name;
  }
}

TEST(BubbleFactsTest, DistancesKeepTheReportFiguresAndTheirTexts) {
  const Universe universe = finishedUniverse(50, "1-10 10-11 11-12 12-13 13-14");
  BubbleDistances d;
  d.terra = TargetCourse{1, {1, 1}};
  d.stardock = TargetCourse{20, {std::nullopt, 6}};
  d.class0[1] = TargetCourse{30, {0, 0}};
  d.fromSector = TargetCourse{44, {11, std::nullopt}};
  BubbleFactsMaker maker(universe, countKnownSectors(universe));
  const BubbleFacts f = maker.make(bubbleOf({10, 11, 12, 13, 14}, {10}), 1, d);
  ASSERT_EQ(f.distances.size(), 4U);
  EXPECT_EQ(f.distances[0].target, "Terra");
  EXPECT_EQ(f.distances[0].text, "2/2");
  EXPECT_EQ(f.distances[0].thereWarps, 1U);
  EXPECT_EQ(f.distances[0].backWarps, 1U);
  EXPECT_EQ(f.distances[1].target, "Stardock");
  EXPECT_EQ(f.distances[1].sector, 20);
  EXPECT_FALSE(f.distances[1].thereWarps.has_value());
  EXPECT_EQ(f.distances[1].backWarps, 6U);
  EXPECT_EQ(f.distances[2].target, "Class 0");
  EXPECT_EQ(f.distances[2].sector, 30);
  EXPECT_EQ(f.distances[2].text, "0/0");
  EXPECT_EQ(f.distances[3].target, "Sector");
  EXPECT_EQ(f.distances[3].sector, 44);
  EXPECT_EQ(f.distances[3].text, "12/?");
  EXPECT_EQ(f.distances[3].thereWarps, 11U);
  EXPECT_FALSE(f.distances[3].backWarps.has_value());
  EXPECT_EQ(f.courses.fromSector, d.fromSector);
}

TEST(BubbleFactsTest, OneMakerServesManyBubblesWithoutCarryingOneIntoTheNext) {
  const Universe universe = finishedUniverse(50, POCKET);
  BubbleFactsMaker maker(universe, countKnownSectors(universe));
  const BubbleFacts first = maker.make(bubbleOf({10, 11, 12, 14, 13, 16}, {10}), 1);
  // 13 was a member of the first bubble; here 13 -> 30 must not count as
  // leading inside, and 12 is outside.
  const BubbleFacts second = maker.make(bubbleOf({30, 13}, {30}), 2);
  EXPECT_EQ(second.number, 2U);
  EXPECT_THAT(second.members, ElementsAre(30, 13));
  ASSERT_EQ(second.oneWayEntries.size(), 2U);  // 12 -> 13 and 14 -> 13 from outside
  EXPECT_EQ(first.oneWayEntries.size(), 1U);
}

TEST(BubbleFactsTest, KnownSectorsAreThoseWithAnyKnownWarp) {
  const Universe universe = finishedUniverse(50, "1-2 3>4 5");
  EXPECT_EQ(countKnownSectors(universe), 4U);  // 5 is only mentioned
}

}  // namespace

}  // namespace covescope
