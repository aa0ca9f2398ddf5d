/*
 * Checks the course lengths measured between a bubble's primary entrance and its targets, and the
 * "there/back" text made from them. The text cases mostly go through expectText, which demands the
 * same string from the slow reference search and from the distance tables, so a mistake in one
 * shows against the other as well as against the literal. Figures are counted in warps in
 * CourseFigure and in sectors in the texts and in PathSearch, and many cases turn on that
 * difference or on the cut-off at 255 warps. The CourseTable cases cover a table without that
 * cut-off and follow its courses warp by warp.
 */
#include "report/distances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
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
  // Sector s gets its warp to s + 1 while s < length, so a length of 258 makes 257 warps, the last
  // one from 257 to 258. Sectors 259 up to size get no warp here.
  for (std::uint16_t s = 1; s < length; ++s) {
    addWarp(universe, s, static_cast<std::uint16_t>(s + 1));
    if (twoWay) {
      addWarp(universe, static_cast<std::uint16_t>(s + 1), s);
    }
  }
  return universe;
}

// The tables are passed by reference because measuring a target adds to them. A caller that hands
// in the same tables again therefore tests reuse too, as the random universes do.
std::string tableText(const Universe& universe, DistanceTables& tables, std::uint16_t entrance,
                      std::uint16_t target) {
  return courseFigureText(measureCourse(universe, tables, entrance, target));
}

// Both ways of computing a text must agree on every case.
void expectText(const Universe& universe, std::uint16_t entrance, std::uint16_t target,
                const std::string& expected) {
  EXPECT_EQ(makeDistanceText(universe, entrance, target), expected)
      << "reference, " << entrance << " to " << target;
  // Fresh tables for each call, so a case can't pass on the strength of a target that an earlier
  // case had built.
  DistanceTables tables = createDistanceTables(universe);
  EXPECT_EQ(tableText(universe, tables, entrance, target), expected)
      << "tables, " << entrance << " to " << target;
}

// A direction without a course. It is not the same as 0, which is the course of no warps from a
// sector to itself.
constexpr std::optional<std::uint16_t> NONE = std::nullopt;

// The figures going in are warps and the text shows sectors, so a side reads warps + 1: 254 gives
// 255. Zero is the exception and stays 0 instead of becoming 1.
TEST(CourseFigureText, SidesCountTheSectorsOfTheCourseBothEndsIncluded) {
  struct Case {
    std::optional<std::uint16_t> there;
    std::optional<std::uint16_t> back;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "0/0"},                               // the entrance is the target
      {1, 1, "2/2"},                               // one warp: two sectors
      {254, 3, "255/4"},   {255, 255, "256/256"},  // the longest course measured
      {NONE, 7, "?/8"},                            // no course there
      {12, NONE, "13/?"},                          // none back
      {NONE, NONE, "?/?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(courseFigureText({c.there, c.back}), c.text);
  }
}

// In the warps string "1-2" gives warps both ways, "5>6" one from 5 to 6, and "?31" makes 31
// unexplored while its warps stay known. The expected text reads entrance to target first, then
// target to entrance.
struct TextCase {
  const char* name;
  const char* warps;
  std::uint16_t entrance;
  std::uint16_t target;
  const char* expected;
};

// The one-way ring 20>21>22>20 shows how the two sides differ: 20 to 21 is one warp, so 2 sectors,
// while the way back has to go on through 22 and counts 21, 22, 20, so 3.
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
  // The chain runs on to 258, past both targets measured below, so it is the limit and not the end
  // of the chain that makes 257 unreachable from 1.
  Universe universe = chainUniverse(300, 258, true);
  DistanceTables tables = createDistanceTables(universe);
  // From 1 to 256 there are 255 warps, the longest course that still gets a figure; one sector
  // further takes 256 warps and leaves both sides empty.
  EXPECT_EQ(measureCourse(universe, tables, 1, 256), (CourseFigure{255, 255}));
  EXPECT_EQ(measureCourse(universe, tables, 1, 257), CourseFigure{});
  expectText(universe, 1, 256, "256/256");
  expectText(universe, 1, 257, "?/?");
  // Sector 257 can be measured from 2, again 255 warps away. The limit applies to the length of
  // the course and not to the sector number.
  expectText(universe, 2, 257, "256/256");
  expectText(universe, 1, 255, "255/255");
  // One-way chain: only the forward figure exists.
  Universe oneWay = chainUniverse(300, 258, false);
  expectText(oneWay, 1, 256, "256/?");
  // Against the chain nothing leads from 257 to 2, but the back figure follows the warps from 2 to
  // 257: 255 warps, 256 sectors.
  expectText(oneWay, 257, 2, "?/256");
}

TEST(DistanceText, NumbersOutsideTheUniverseGiveUnreachable) {
  // The numbers tried are 0, the first one past the end (1001) and the largest a 16-bit number can
  // hold (65535). The pair 999 and 1000 shows that the last sector itself still counts as inside.
  Universe universe = buildUniverse(1000, "1-2 999-1000");
  expectText(universe, 1, 1001, "?/?");
  expectText(universe, 1, 0, "?/?");
  expectText(universe, 0, 1, "?/?");
  expectText(universe, 1000, 65535, "?/?");
  expectText(universe, 999, 1000, "2/2");
}

TEST(FindShortestPath, TracesTheCourseFromStartToGoal) {
  // Two courses lead from 1 to 4: 1, 2, 3, 4 with three warps and 1, 5, 6, 7, 4 with four. The
  // warp 4>1 gives the way back a length of its own.
  Universe universe = buildUniverse(100, "1>2 2>3 3>4 1>5 5>6 6>7 7>4 4>1");
  PathSearch search = createPathSearch(universe);
  search.start = 1;
  search.goal = 4;
  ASSERT_TRUE(findShortestPath(universe, search));
  ASSERT_EQ(search.pathLength, 4);
  // Just the first pathLength entries belong to the course, hence the cut at 4; the rest of the
  // fixed array is left over from tracing.
  EXPECT_EQ(std::vector<std::uint16_t>(search.path, search.path + 4),
            (std::vector<std::uint16_t>{1, 2, 3, 4}));

  // The same search record serves the way back.
  search.start = 4;
  // Setting start and goal is enough for another search, because findShortestPath clears the
  // visited marks, the queue length and the path length itself.
  search.goal = 1;
  ASSERT_TRUE(findShortestPath(universe, search));
  EXPECT_EQ(search.pathLength, 2);
  EXPECT_EQ(search.path[0], 4);
  EXPECT_EQ(search.path[1], 1);

  search.start = 6;
  search.goal = 6;
  ASSERT_TRUE(findShortestPath(universe, search));
  // With start equal to goal the search returns before it touches the queue or the path, and the
  // length is 0 although one sector is involved.
  EXPECT_EQ(search.pathLength, 0);
}

TEST(FindShortestPath, RefusesACourseTooLongToTrace) {
  Universe universe = chainUniverse(300, 258, false);
  PathSearch search = createPathSearch(universe);
  search.start = 1;
  search.goal = 256;
  ASSERT_TRUE(findShortestPath(universe, search));
  // Sectors 1 to 256 fill the path array exactly, so index MAX_PATH_SECTORS - 1 holds the goal.
  EXPECT_EQ(search.pathLength, MAX_PATH_SECTORS);
  EXPECT_EQ(search.path[0], 1);
  EXPECT_EQ(search.path[MAX_PATH_SECTORS - 1], 256);
  search.goal = 257;
  // The goal 257 is still reached by the search. It is tracePath that gives up, after writing 256
  // sectors without having arrived at the start's queue entry.
  EXPECT_FALSE(findShortestPath(universe, search));
}

// Random universes of mixed one-way and two-way warps, with sectors that have
// no out-warps and, in the larger ones, long chains that pass the 255-warp
// limit: the tables must give the reference text for every pair.
TEST(DistanceTables, MatchTheReferenceOnRandomUniverses) {
  // The fixed seed gives the same universes in each run, so a round named in a failure message can
  // be repeated.
  std::mt19937 random(20240611);
  for (int round = 0; round < 12; ++round) {
    // Rounds 3, 7 and 11 get the long chain, with 600 sectors; the others have 100 to 159.
    const bool longChain = round % 4 == 3;
    const auto size = static_cast<std::uint16_t>(longChain ? 600 : 100 + random() % 60);
    Universe universe;
    createUniverse(universe, size);
    if (longChain) {
      // The chain joins 1 to 560 in one direction and gets a warp back at about one link in three.
      // Sectors 561 to 600 are reached, if at all, by the random warps added below.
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
      // A warp to itself, a repeated warp or a nearly full source is skipped without a new draw,
      // so fewer than warps may be added. The limit of MAX_OUT_WARPS - 1 keeps the random warps
      // from filling a sector's last slot.
      if (from == to || source.outCount >= MAX_OUT_WARPS - 1 || hasOutWarp(source, to)) {
        continue;
      }
      addWarp(universe, from, to);
      if (random() % 2 == 0 && sectorAt(universe, to).outCount < MAX_OUT_WARPS - 1) {
        addWarp(universe, to, from);
      }
    }
    // One set of tables serves all pairs of the round, so a target built earlier must not disturb
    // the figures of a later one.
    DistanceTables tables = createDistanceTables(universe);
    // The reference runs two searches for each pair. Taking one target in 13 leaves 47 targets (1,
    // 14, ..., 599) for 600 entrances in a long round; the small rounds try all pairs.
    const std::uint16_t step = longChain ? 13 : 1;
    int measured = 0;
    int longest = 0;
    for (std::uint16_t target = 1; target <= size;
         target = static_cast<std::uint16_t>(target + step)) {
      for (std::uint16_t entrance = 1; entrance <= size; ++entrance) {
        const std::string expected = makeDistanceText(universe, entrance, target);
        ASSERT_EQ(tableText(universe, tables, entrance, target), expected)
            << "round " << round << ", " << entrance << " to " << target;
        measured += expected != "?/?" ? 1 : 0;
        // atoi stops at the first character that is no digit, so "13/?" yields 13 for the left
        // side and 0 for the right. A missing figure can't raise longest.
        longest = std::max({longest, std::atoi(expected.c_str()),
                            std::atoi(expected.c_str() + expected.find('/') + 1)});
      }
    }
    EXPECT_GT(measured, 0) << "round " << round << " measured nothing";
    if (longChain) {
      // Makes sure the round really held long courses; without them the agreement above would say
      // nothing about lengths near the limit.
      EXPECT_GE(longest, 200) << "round " << round << " never came near the limit";
    }
  }
}

TEST(DistanceTables, BuildEachTargetOnceAndServeEveryBubble) {
  Universe universe = buildUniverse(100, "1-2 2-3 3-4 4>5 5>1");
  DistanceTables tables = createDistanceTables(universe);
  EXPECT_EQ(measureCourse(universe, tables, 3, 1), (CourseFigure{2, 2}));
  // From 5 the warp 5>1 leads straight to the target, while the way back runs 1, 2, 3, 4, 5 and
  // takes four warps.
  EXPECT_EQ(measureCourse(universe, tables, 5, 1), (CourseFigure{1, 4}));
  EXPECT_EQ(measureCourse(universe, tables, 4, 5), (CourseFigure{1, 4}));
  EXPECT_EQ(measureCourse(universe, tables, 1, 1), (CourseFigure{0, 0}));
  // Three of the four calls name target 1 and one names 5, so two entries must remain, whichever
  // entrances were asked for.
  EXPECT_EQ(tables.targets.size(), 2U);
}

// The order of entrances matters: the first one is the primary entrance, from which distances are
// measured.
Bubble bubbleWith(std::vector<std::uint16_t> members, std::vector<std::uint16_t> entrances) {
  Bubble b;
  b.members = std::move(members);
  b.entrances = std::move(entrances);
  return b;
}

// Builds the expected result in warps, not in the sectors that the text shows; there leads from
// the entrance to the target.
TargetCourse course(std::uint16_t target, std::optional<std::uint16_t> there,
                    std::optional<std::uint16_t> back) {
  return {target, {there, back}};
}

TEST(MeasureDistances, OnlyTheTargetsAskedForAndKnown) {
  // Sector 3 is the entrance in the middle of a two-way chain from 1 to 6. Sector 7 has just a
  // warp into 3, so it gives a back figure and none there.
  Universe universe = buildUniverse(100, "1-2 2-3 3-4 4-5 5-6 7>3");
  // Sector number 0 stands for an unknown Stardock and for an empty Class 0 slot. Such a target
  // must stay without a value even when the options ask for it.
  universe.stardockSector = 0;
  universe.class0Sectors[0] = 6;
  universe.class0Sectors[1] = 0;
  DistanceTables tables = createDistanceTables(universe);
  const Bubble b = bubbleWith({3, 4}, {3});

  const DistanceOptions all{
      .fromStardock = true, .fromClass0 = true, .fromTerra = true, .fromSector = 7};
  BubbleDistances d = measureDistances(universe, tables, all, b);
  EXPECT_FALSE(d.stardock.has_value());  // no Stardock known
  EXPECT_EQ(d.class0[0], course(6, 3, 3));
  EXPECT_FALSE(d.class0[1].has_value());  // an empty slot
  EXPECT_EQ(d.terra, course(1, 2, 2));
  EXPECT_EQ(d.fromSector, course(7, NONE, 1));

  // The Stardock becomes known after the tables were created, and the same tables must still give
  // its figures, since the sector is read from the universe at each measurement.
  universe.stardockSector = 5;
  d = measureDistances(universe, tables, all, b);
  EXPECT_EQ(d.stardock, course(5, 2, 2));

  d = measureDistances(universe, tables, {.fromTerra = true}, b);
  EXPECT_TRUE(d.terra.has_value());
  // These targets are known in the universe by now but weren't asked for, so they must stay empty.
  EXPECT_FALSE(d.stardock || d.class0[0] || d.class0[1] || d.fromSector);
  EXPECT_FALSE(measureDistances(universe, tables, {}, b).any());
}

TEST(MeasureDistances, FromThePrimaryEntranceOnly) {
  Universe universe = buildUniverse(100, "1-2 2-3 3-4 4-5 5-6");
  DistanceTables tables = createDistanceTables(universe);
  // Measured from 5, Terra is four warps away (5, 4, 3, 2, 1). From entrance 2 it would be one, so
  // the expected 4 shows which entrance was used.
  const DistanceOptions options{.fromTerra = true, .fromSector = 3};
  // Entrances 5 and 2: only 5 is measured, even though 2 lies nearer Terra;
  // a member other than the primary entrance as the /from target.
  BubbleDistances d = measureDistances(universe, tables, options, bubbleWith({5, 4, 3, 2}, {5, 2}));
  EXPECT_EQ(d.terra, course(1, 4, 4));
  EXPECT_EQ(d.fromSector, course(3, 2, 2));
  // Terra as the primary entrance.
  d = measureDistances(universe, tables, options, bubbleWith({1, 2}, {1}));
  // A target that is the entrance itself has a value with 0 warps both ways; it is not left out.
  EXPECT_EQ(d.terra, course(1, 0, 0));
}

TEST(MeasureDistances, FromSectorBeyondTheUniverseIsUnknownBothWays) {
  Universe universe = buildUniverse(100, "1-2");
  DistanceTables tables = createDistanceTables(universe);
  const BubbleDistances d =
      measureDistances(universe, tables, {.fromSector = 500}, bubbleWith({1, 2}, {1}));
  // The target is present with its number and two empty sides, unlike a target that wasn't asked
  // for, which has no value at all.
  EXPECT_EQ(d.fromSector, course(500, NONE, NONE));
}

// Each step of a course is a known warp, and it has as many as the table says.
void expectCourse(const Universe& universe, const std::optional<std::vector<std::uint16_t>>& course,
                  std::uint16_t first, std::uint16_t last, std::optional<std::uint32_t> warps) {
  // The ASSERT lines here leave just this helper, not the test that called it, so the caller goes
  // on with its next sector.
  ASSERT_EQ(course.has_value(), warps.has_value()) << first << " to " << last;
  if (!course) {
    return;
  }
  // A course lists both ends, hence warps + 1 sectors. The size is settled before front and back
  // are read, as they need at least one sector.
  ASSERT_EQ(course->size(), *warps + 1) << first << " to " << last;
  EXPECT_EQ(course->front(), first);
  EXPECT_EQ(course->back(), last);
  for (std::size_t i = 1; i < course->size(); ++i) {
    ASSERT_TRUE(hasOutWarp(sectorAt(universe, (*course)[i - 1]), (*course)[i]))
        << (*course)[i - 1] << " to " << (*course)[i];
  }
}

// The uncapped tables agree with the reference's traced courses wherever the
// reference can trace one, and their courses are real ones of that length.
TEST(CourseTable, MatchesTheReferenceAndItsCoursesFollowKnownWarps) {
  std::mt19937 random(7);
  for (int round = 0; round < 6; ++round) {
    // With at most 139 sectors a shortest course, which visits no sector twice, can't outgrow the
    // 256 sectors the reference is able to trace. So found must agree with the uncapped table in
    // all cases.
    const auto size = static_cast<std::uint16_t>(80 + random() % 60);
    Universe universe;
    createUniverse(universe, size);
    for (unsigned i = 0; i < size * 2U; ++i) {
      const auto from = static_cast<std::uint16_t>(1 + random() % size);
      const auto to = static_cast<std::uint16_t>(1 + random() % size);
      if (from != to && sectorAt(universe, from).outCount < MAX_OUT_WARPS &&
          !hasOutWarp(sectorAt(universe, from), to)) {
        addWarp(universe, from, to);
      }
    }
    PathSearch search = createPathSearch(universe);
    for (std::uint16_t target = 1; target <= size;
         target = static_cast<std::uint16_t>(target + 7)) {
      const CourseTable table = buildCourseTable(universe, target);
      for (std::uint16_t s = 1; s <= size; ++s) {
        // Both arrays use index 0 for the way from the target to s and index 1 for the way back;
        // the two expectCourse calls below rely on the same order.
        const std::pair<std::uint16_t, std::uint16_t> ways[] = {{target, s}, {s, target}};
        const std::optional<std::uint32_t> warps[] = {warpsFromTarget(table, s),
                                                      warpsToTarget(table, s)};
        for (int way = 0; way < 2; ++way) {
          search.start = ways[way].first;
          search.goal = ways[way].second;
          const bool found = findShortestPath(universe, search);
          ASSERT_EQ(warps[way].has_value(), found) << search.start << " to " << search.goal;
          if (found) {
            // The reference counts sectors and the table warps, so 4 sectors stand for 3 warps.
            // The length 0 of a search from a sector to itself is kept as it is, because
            // subtracting 1 would wrap around.
            EXPECT_EQ(*warps[way], search.pathLength == 0 ? 0U : search.pathLength - 1U);
          }
        }
        expectCourse(universe, courseFromTarget(table, s), target, s, warps[0]);
        expectCourse(universe, courseToTarget(table, s), s, target, warps[1]);
      }
    }
  }
}

TEST(CourseTable, HasNoLimitAndKeepsTheFirstShortestCourse) {
  // A one-way chain of 600 sectors: 599 warps, beyond what the report shows.
  Universe chain = chainUniverse(700, 600, false);
  // The table is built for target 1, the head of the chain. From there 600 is 599 warps away, and
  // nothing leads back.
  const CourseTable fromStart = buildCourseTable(chain, 1);
  EXPECT_EQ(warpsFromTarget(fromStart, 600), 599U);
  EXPECT_FALSE(warpsToTarget(fromStart, 600).has_value());
  expectCourse(chain, courseFromTarget(fromStart, 600), 1, 600, 599U);
  EXPECT_FALSE(courseToTarget(fromStart, 600).has_value());

  // 1 reaches 4 through 2 or 3; the walk meets 2 first (out-warps in stored
  // order), and 4 leads back through 2 (whose warp into 1 came first).
  const Universe square = finishedUniverse(100, "1-2 1-3 2-4 3-4");
  const CourseTable table = buildCourseTable(square, 1);
  EXPECT_EQ(courseFromTarget(table, 4), (std::vector<std::uint16_t>{1, 2, 4}));
  EXPECT_EQ(courseToTarget(table, 4), (std::vector<std::uint16_t>{4, 2, 1}));
  // The course from the target to itself is the target alone, where PathSearch reports a length of
  // 0. Sector 50 has no warps and so no course.
  EXPECT_EQ(courseFromTarget(table, 1), (std::vector<std::uint16_t>{1}));
  EXPECT_FALSE(courseFromTarget(table, 50).has_value());
}

}  // namespace

}  // namespace covescope
