#include "web/bubble_facts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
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
  // Made before the report measured them, the figures added after: the
  // same facts, the figures once each.
  BubbleFacts later = maker.make(bubbleOf({10, 11, 12, 13, 14}, {10}), 1);
  EXPECT_TRUE(later.distances.empty());
  addReportDistances(later, d);
  ASSERT_EQ(later.distances.size(), f.distances.size());
  for (std::size_t i = 0; i < f.distances.size(); ++i) {
    EXPECT_EQ(later.distances[i].target, f.distances[i].target);
    EXPECT_EQ(later.distances[i].sector, f.distances[i].sector);
    EXPECT_EQ(later.distances[i].text, f.distances[i].text);
    EXPECT_EQ(later.distances[i].thereWarps, f.distances[i].thereWarps);
    EXPECT_EQ(later.distances[i].backWarps, f.distances[i].backWarps);
  }
  EXPECT_EQ(later.courses.terra, d.terra);
  EXPECT_EQ(later.courses.stardock, d.stardock);
  EXPECT_EQ(later.courses.class0[1], d.class0[1]);
  EXPECT_EQ(later.courses.fromSector, d.fromSector);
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

// Two entrances: 20 lies three warps from Terra each way; 30 two warps from
// Terra (1 > 5 > 30) and three back (30 > 6 > 7 > 1). Inside: 20 - 21 - 30 and
// one-way 20 > 30. 90 stands alone.
constexpr std::string_view TWO_DOORS = "1-2 2-3 3-20 20-21 21-30 20>30 1>5 5>30 30>6 6>7 7>1 90";

using Ways = std::vector<EntranceWays>;
constexpr std::optional<std::uint32_t> NO_WAY = std::nullopt;

struct TargetsCase {
  const char* name;
  std::uint16_t stardock;
  std::uint16_t class0[2];
  std::uint16_t fromSector;
};

BubbleFacts twoDoorFacts(const TargetsCase& c) {
  Universe universe = finishedUniverse(100, TWO_DOORS);
  universe.stardockSector = c.stardock;
  universe.class0Sectors[0] = c.class0[0];
  universe.class0Sectors[1] = c.class0[1];
  const std::unique_ptr<TargetTables> targets = buildTargetTables(universe, c.fromSector);
  BubbleFactsMaker maker(universe, countKnownSectors(universe), targets.get());
  return maker.make(bubbleOf({20, 21, 30}, {20, 30}), 1);
}

TEST(BubbleFactsTest, DistancesTakeTheNearestEntranceEachWayForEveryTarget) {
  const BubbleFacts f = twoDoorFacts({"all", 30, {21, 21}, 90});
  ASSERT_EQ(f.targetDistances.size(), 5U);
  const TargetDistanceFact& terra = f.targetDistances[0];
  EXPECT_EQ(terra.target, "Terra");
  EXPECT_EQ(terra.sector, 1);
  // Out: 3 warps from either entrance, the earlier one wins; in: 30 is nearer.
  EXPECT_EQ(terra.there, (WayFact{3, 20}));
  EXPECT_EQ(terra.back, (WayFact{2, 30}));
  EXPECT_EQ(terra.byEntrance, (Ways{{20, 3, 3}, {30, 3, 2}}));
  // The Stardock is an entrance: no warps that way, and 20 reaches it inside.
  const TargetDistanceFact& stardock = f.targetDistances[1];
  EXPECT_EQ(stardock.target, "Stardock");
  EXPECT_EQ(stardock.there, (WayFact{0, 30}));
  EXPECT_EQ(stardock.back, (WayFact{0, 30}));
  EXPECT_EQ(stardock.byEntrance, (Ways{{20, 1, 2}, {30, 0, 0}}));
  // Both Class 0 slots, even on one sector.
  EXPECT_EQ(f.targetDistances[2].target, "Class 0");
  EXPECT_EQ(f.targetDistances[3].target, "Class 0");
  EXPECT_EQ(f.targetDistances[3].byEntrance, (Ways{{20, 1, 1}, {30, 1, 1}}));
  // No course joins 90 to the bubble.
  const TargetDistanceFact& sector = f.targetDistances[4];
  EXPECT_EQ(sector.target, "Sector");
  EXPECT_EQ(sector.sector, 90);
  EXPECT_FALSE(sector.there || sector.back);
  EXPECT_EQ(sector.byEntrance, (Ways{{20, NO_WAY, NO_WAY}, {30, NO_WAY, NO_WAY}}));
}

TEST(BubbleFactsTest, TargetsOfTheRunInTheirOrderAndOnlyWhenKnown) {
  struct Expected {
    TargetsCase c;
    std::vector<std::string> targets;
    std::vector<std::string> courses;
  };
  const Expected cases[] = {
      {{"Terra alone", 0, {0, 0}, 0}, {"Terra"}, {"Terra"}},
      {{"second slot only", 0, {0, 7}, 0}, {"Terra", "Class 0"}, {"Terra"}},
      {{"Stardock and /from", 6, {0, 0}, 2},
       {"Terra", "Stardock", "Sector"},
       {"Stardock", "Sector"}},
      {{"/from beyond the universe", 0, {0, 0}, 500}, {"Terra", "Sector"}, {"Terra", "Sector"}},
  };
  for (const Expected& e : cases) {
    const BubbleFacts f = twoDoorFacts(e.c);
    std::vector<std::string> targets;
    for (const TargetDistanceFact& d : f.targetDistances) {
      targets.push_back(d.target);
    }
    std::vector<std::string> courses;
    for (const CourseFact& c : f.routes) {
      courses.push_back(c.from);
    }
    EXPECT_EQ(targets, e.targets) << e.c.name;
    EXPECT_EQ(courses, e.courses) << e.c.name;
  }
  // A /from sector beyond the universe has no course either way.
  const BubbleFacts far = twoDoorFacts({"far", 0, {0, 0}, 500});
  EXPECT_EQ(far.targetDistances[1].sector, 500);
  EXPECT_FALSE(far.targetDistances[1].there || far.targetDistances[1].back);
  EXPECT_EQ(far.routes[1].start, 500);
  EXPECT_FALSE(far.routes[1].there || far.routes[1].back);
}

TEST(BubbleFactsTest, CoursesRunOutToTheNearestEntranceAndHomeFromTheNearest) {
  const BubbleFacts f = twoDoorFacts({"Terra and 7", 0, {0, 0}, 7});
  ASSERT_EQ(f.routes.size(), 2U);
  const CourseFact& terra = f.routes[0];
  EXPECT_EQ(terra.from, "Terra");
  EXPECT_EQ(terra.start, 1);
  EXPECT_EQ(terra.there, (std::vector<std::uint16_t>{1, 5, 30}));
  EXPECT_EQ(terra.back, (std::vector<std::uint16_t>{20, 3, 2, 1}));
  // From 7: out through Terra to 30 (3 warps); home: 30 > 6 > 7 (2 warps).
  const CourseFact& sector = f.routes[1];
  EXPECT_EQ(sector.from, "Sector");
  EXPECT_EQ(sector.there, (std::vector<std::uint16_t>{7, 1, 5, 30}));
  EXPECT_EQ(sector.back, (std::vector<std::uint16_t>{30, 6, 7}));
  // The Stardock as an entrance: a course of one sector.
  const BubbleFacts atDock = twoDoorFacts({"Stardock 30", 30, {0, 0}, 0});
  EXPECT_EQ(atDock.routes[0].there, (std::vector<std::uint16_t>{30}));
  EXPECT_EQ(atDock.routes[0].back, (std::vector<std::uint16_t>{30}));
}

TEST(BubbleFactsTest, WarpsInsideOnceEachAndOutFromTheEntrances) {
  const BubbleFacts f = twoDoorFacts({"none", 0, {0, 0}, 0});
  EXPECT_EQ(f.warps.inside,
            (std::vector<WarpLink>{{20, 21, true}, {20, 30, false}, {21, 30, true}}));
  // 5 > 30 comes in and is no warp out; 30 > 6 leaves one way.
  EXPECT_EQ(f.warps.out, (std::vector<WarpLink>{{20, 3, true}, {30, 6, false}}));
}

TEST(BubbleFactsTest, OverlapsSayWhichBubblesContainMeetOrHoldEachOther) {
  const std::vector<std::vector<std::uint16_t>> members = {
      {1, 2, 3}, {3, 2}, {3, 4}, {9}, {2, 1, 3}};
  std::vector<BubbleFacts> facts(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    facts[i].members = members[i];
  }
  addOverlaps(facts);
  struct Expected {
    std::vector<std::uint32_t> contains, inside, overlaps;
  };
  const Expected expected[] = {
      {{2, 5}, {5}, {3}},  // 1 and 5 hold the same sectors
      {{}, {1, 5}, {3}},  {{}, {}, {1, 2, 5}}, {{}, {}, {}}, {{1, 2}, {1}, {3}},
  };
  for (std::size_t i = 0; i < facts.size(); ++i) {
    EXPECT_EQ(facts[i].overlaps.contains, expected[i].contains) << "bubble " << i + 1;
    EXPECT_EQ(facts[i].overlaps.inside, expected[i].inside) << "bubble " << i + 1;
    EXPECT_EQ(facts[i].overlaps.overlaps, expected[i].overlaps) << "bubble " << i + 1;
  }
}

TEST(BubbleFactsTest, KnownSectorsAreThoseWithAnyKnownWarp) {
  const Universe universe = finishedUniverse(50, "1-2 3>4 5");
  EXPECT_EQ(countKnownSectors(universe), 4U);  // 5 is only mentioned
}

}  // namespace

}  // namespace covescope
