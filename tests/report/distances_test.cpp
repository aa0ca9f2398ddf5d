#include "report/distances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "report/reference_distances.h"
#include "support/test_support.h"
#include "universe/universe.h"

namespace covescope {

namespace {

using reference::createPathSearch;
using reference::findShortestPath;
using reference::makeDistanceText;
using reference::PathSearch;

// A one-way or two-way chain 1, 2, ..., length through a universe of size
// sectors.
Universe chainUniverse(std::uint16_t size, std::uint16_t length, bool twoWay) {
  Universe universe;
  createUniverse(universe, size);
  for (std::uint16_t s = 1; s < length; ++s) {
    addWarp(universe, s, static_cast<std::uint16_t>(s + 1));
    if (twoWay) {
      addWarp(universe, static_cast<std::uint16_t>(s + 1), s);
    }
  }
  return universe;
}

// Both ways of computing a text must agree on every case.
void expectText(const Universe& universe, std::uint16_t entrance, std::uint16_t target,
                const std::string& expected) {
  EXPECT_EQ(makeDistanceText(universe, entrance, target), expected)
      << "reference, " << entrance << " to " << target;
  DistanceTables tables = createDistanceTables(universe);
  EXPECT_EQ(distanceText(universe, tables, entrance, target), expected)
      << "tables, " << entrance << " to " << target;
}

struct TextCase {
  const char* name;
  const char* warps;
  std::uint16_t entrance;
  std::uint16_t target;
  const char* expected;
};

TEST(DistanceText, FiguresCountSectorsOnTheShortestCourseEachWay) {
  const TextCase cases[] = {
      {"entrance is the target", "1-2 2-3", 1, 1, "0/0"},
      {"one warp with a warp back", "5-6 6-7", 5, 6, "2/2"},
      {"reachable one way only", "5>6 6>7", 5, 7, "3/?"},
      {"the back figure alone", "5>6 6>7", 7, 5, "?/3"},
      {"the shorter of two courses", "10>11 11>12 12>13 10>13 13>10", 10, 13, "2/2"},
      {"one-way warp counted in its own direction", "20>21 21>22 22>20", 20, 21, "2/3"},
      {"through an unexplored sector with known warps", "30>31 31>32 32>30 ?31", 30, 32, "3/2"},
      {"start without out-warps", "40 41>40", 40, 41, "?/2"},
      {"no course either way", "50>51 52>53", 50, 53, "?/?"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Universe universe = buildUniverse(100, c.warps);
    expectText(universe, c.entrance, c.target, c.expected);
  }
}

TEST(DistanceText, CourseOf255WarpsIsTheLongestMeasured) {
  Universe universe = chainUniverse(300, 258, true);
  expectText(universe, 1, 256, "256/256");
  expectText(universe, 1, 257, "?/?");
  expectText(universe, 2, 257, "256/256");
  expectText(universe, 1, 255, "255/255");
  // One-way chain: only the forward figure exists.
  Universe oneWay = chainUniverse(300, 258, false);
  expectText(oneWay, 1, 256, "256/?");
  expectText(oneWay, 257, 2, "?/256");
}

TEST(DistanceText, NumbersOutsideTheUniverseGiveUnreachable) {
  Universe universe = buildUniverse(1000, "1-2 999-1000");
  expectText(universe, 1, 1001, "?/?");
  expectText(universe, 1, 0, "?/?");
  expectText(universe, 0, 1, "?/?");
  expectText(universe, 1000, 65535, "?/?");
  expectText(universe, 999, 1000, "2/2");
}

TEST(FindShortestPath, TracesTheCourseFromStartToGoal) {
  Universe universe = buildUniverse(100, "1>2 2>3 3>4 1>5 5>6 6>7 7>4 4>1");
  PathSearch search = createPathSearch(universe);
  search.start = 1;
  search.goal = 4;
  ASSERT_TRUE(findShortestPath(universe, search));
  ASSERT_EQ(search.pathLength, 4);
  EXPECT_EQ(std::vector<std::uint16_t>(search.path, search.path + 4),
            (std::vector<std::uint16_t>{1, 2, 3, 4}));

  // The same search record serves the way back.
  search.start = 4;
  search.goal = 1;
  ASSERT_TRUE(findShortestPath(universe, search));
  EXPECT_EQ(search.pathLength, 2);
  EXPECT_EQ(search.path[0], 4);
  EXPECT_EQ(search.path[1], 1);

  search.start = 6;
  search.goal = 6;
  ASSERT_TRUE(findShortestPath(universe, search));
  EXPECT_EQ(search.pathLength, 0);
}

TEST(FindShortestPath, RefusesACourseTooLongToTrace) {
  Universe universe = chainUniverse(300, 258, false);
  PathSearch search = createPathSearch(universe);
  search.start = 1;
  search.goal = 256;
  ASSERT_TRUE(findShortestPath(universe, search));
  EXPECT_EQ(search.pathLength, MAX_PATH_SECTORS);
  EXPECT_EQ(search.path[0], 1);
  EXPECT_EQ(search.path[MAX_PATH_SECTORS - 1], 256);
  search.goal = 257;
  EXPECT_FALSE(findShortestPath(universe, search));
}

// Random universes of mixed one-way and two-way warps, with sectors that have
// no out-warps and, in the larger ones, long chains that pass the 255-warp
// limit: the tables must give the reference text for every pair.
TEST(DistanceTables, MatchTheReferenceOnRandomUniverses) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 12; ++round) {
    const bool longChain = round % 4 == 3;
    const auto size = static_cast<std::uint16_t>(longChain ? 600 : 100 + random() % 60);
    Universe universe;
    createUniverse(universe, size);
    if (longChain) {
      for (std::uint16_t s = 1; s < 560; ++s) {
        addWarp(universe, s, static_cast<std::uint16_t>(s + 1));
        if (random() % 3 == 0) {
          addWarp(universe, static_cast<std::uint16_t>(s + 1), s);
        }
      }
    }
    // Few random warps beside a long chain, so that some courses stay long.
    const unsigned warps = longChain ? 8 : size * (1 + random() % 3);
    for (unsigned i = 0; i < warps; ++i) {
      auto from = static_cast<std::uint16_t>(1 + random() % size);
      auto to = static_cast<std::uint16_t>(1 + random() % size);
      Sector& source = sectorAt(universe, from);
      if (from == to || source.outCount >= MAX_OUT_WARPS - 1 || hasOutWarp(source, to)) {
        continue;
      }
      addWarp(universe, from, to);
      if (random() % 2 == 0 && sectorAt(universe, to).outCount < MAX_OUT_WARPS - 1) {
        addWarp(universe, to, from);
      }
    }
    DistanceTables tables = createDistanceTables(universe);
    const std::uint16_t step = longChain ? 13 : 1;
    int measured = 0;
    int longest = 0;
    for (std::uint16_t target = 1; target <= size;
         target = static_cast<std::uint16_t>(target + step)) {
      for (std::uint16_t entrance = 1; entrance <= size; ++entrance) {
        const std::string expected = makeDistanceText(universe, entrance, target);
        ASSERT_EQ(distanceText(universe, tables, entrance, target), expected)
            << "round " << round << ", " << entrance << " to " << target;
        measured += expected != "?/?" ? 1 : 0;
        longest = std::max({longest, std::atoi(expected.c_str()),
                            std::atoi(expected.c_str() + expected.find('/') + 1)});
      }
    }
    EXPECT_GT(measured, 0) << "round " << round << " measured nothing";
    if (longChain) {
      EXPECT_GE(longest, 200) << "round " << round << " never came near the limit";
    }
  }
}

TEST(DistanceTables, BuildEachTargetOnceAndServeEveryBubble) {
  Universe universe = buildUniverse(100, "1-2 2-3 3-4 4>5 5>1");
  DistanceTables tables = createDistanceTables(universe);
  EXPECT_EQ(distanceText(universe, tables, 3, 1), "3/3");
  EXPECT_EQ(distanceText(universe, tables, 5, 1), "2/5");
  EXPECT_EQ(distanceText(universe, tables, 4, 5), "2/5");
  EXPECT_EQ(distanceText(universe, tables, 1, 1), "0/0");
  EXPECT_EQ(tables.targets.size(), 2U);
}

Bubble bubbleWith(std::vector<std::uint16_t> members, std::vector<std::uint16_t> entrances) {
  Bubble b;
  b.members = std::move(members);
  b.entrances = std::move(entrances);
  return b;
}

TEST(CalcDistances, FillOnlyTheTextsOfKnownTargets) {
  Universe universe = buildUniverse(100, "1-2 2-3 3-4 4-5 5-6 7>3");
  universe.stardockSector = 0;
  universe.class0Sectors[0] = 6;
  universe.class0Sectors[1] = 0;
  DistanceTables tables = createDistanceTables(universe);
  Bubble b = bubbleWith({3, 4}, {3});

  calcStardockDistance(universe, tables, b);
  EXPECT_FALSE(b.stardockDistance.has_value());

  calcClass0Distances(universe, tables, b);
  EXPECT_EQ(b.class0Distances[0], "4/4");
  EXPECT_FALSE(b.class0Distances[1].has_value());

  calcTerraDistance(universe, tables, b);
  EXPECT_EQ(b.terraDistance, "3/3");

  universe.stardockSector = 5;
  calcStardockDistance(universe, tables, b);
  EXPECT_EQ(b.stardockDistance, "3/3");

  calcFromSectorDistance(universe, tables, b, 7);
  EXPECT_EQ(b.fromSector, 7);
  EXPECT_EQ(b.fromSectorDistance, "?/2");
}

TEST(CalcDistances, MeasureFromThePrimaryEntranceOnly) {
  Universe universe = buildUniverse(100, "1-2 2-3 3-4 4-5 5-6");
  DistanceTables tables = createDistanceTables(universe);
  // Entrances 5 and 2: only 5 is measured, even though 2 lies nearer Terra.
  Bubble b = bubbleWith({5, 4, 3, 2}, {5, 2});
  calcTerraDistance(universe, tables, b);
  EXPECT_EQ(b.terraDistance, "5/5");
  // A member other than the primary entrance as the /from target.
  calcFromSectorDistance(universe, tables, b, 3);
  EXPECT_EQ(b.fromSectorDistance, "3/3");
  // Terra as the primary entrance.
  Bubble terra = bubbleWith({1, 2}, {1});
  calcTerraDistance(universe, tables, terra);
  EXPECT_EQ(terra.terraDistance, "0/0");
}

TEST(CalcDistances, FromSectorBeyondTheUniverseIsUnreachable) {
  Universe universe = buildUniverse(100, "1-2");
  DistanceTables tables = createDistanceTables(universe);
  Bubble b = bubbleWith({1, 2}, {1});
  calcFromSectorDistance(universe, tables, b, 500);
  EXPECT_EQ(b.fromSector, 500);
  EXPECT_EQ(b.fromSectorDistance, "?/?");
}

}  // namespace

}  // namespace covescope
