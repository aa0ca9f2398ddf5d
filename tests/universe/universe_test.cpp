/*
 * Checks the sector graph: building it, adding warps, reading them back from either end, and
 * clearing a port. Each universe is built before warps go in, and a warp then shows in its
 * source's out list and its target's in list. Out lists are capped at six distinct targets, while
 * in lists grow freely and keep the order of adding.
 */
#include "universe/universe.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "support/test_support.h"

namespace covescope {

namespace {

TEST(Universe, FreshUniverseIsEmpty) {
  Universe universe;
  createUniverse(universe, 100);
  // Leaves marks in the first build, so that the checks below fail if a rebuild keeps old state.
  universe.stardockSector = 5;
  sectorAt(universe, 3).explored = 1;
  createUniverse(universe, 150);  // a second build replaces the first
  EXPECT_EQ(universe.sectorCount, 150);
  EXPECT_EQ(universe.sectors.size(), 150U);
  EXPECT_EQ(universe.stardockSector, 0);
  EXPECT_EQ(totalWarps(universe), 0U);
  for (const Sector& s : universe.sectors) {
    EXPECT_EQ(s.explored, 0);
    EXPECT_EQ(s.portClass, 0);
    EXPECT_EQ(s.outCount, 0);
  }
  // Sector numbers run from 1 up to and including the count; 101 to 150 did not exist in the first
  // build.
  for (std::uint32_t s = 1; s <= 150; ++s) {
    EXPECT_TRUE(inWarpsOf(universe, s).empty());
  }
}

TEST(Universe, WarpsAreAddedOnBothSidesOnce) {
  Universe universe;
  createUniverse(universe, 100);
  addWarp(universe, 5, 9);
  addWarp(universe, 5, 9);
  EXPECT_TRUE(hasOutWarp(sectorAt(universe, 5), 9));
  EXPECT_EQ(inSources(universe, 9), std::vector<std::uint16_t>{5});
  EXPECT_FALSE(hasOutWarp(sectorAt(universe, 9), 5));
  EXPECT_TRUE(inWarpsOf(universe, 5).empty());
  EXPECT_EQ(totalWarps(universe), 1U);

  // The separate operations keep the stored entry's flag on a repeat.
  Sector& s = sectorAt(universe, 5);
  // The flag is set by hand and the repeat carries 0, so an overwrite would show as a lost flag.
  s.outWarps[0].oneWay = 1;
  addOutWarp(s, Warp{9, 0});
  EXPECT_EQ(s.outCount, 1);
  EXPECT_EQ(s.outWarps[0].oneWay, 1);
}

TEST(Universe, SeventhDistinctOutWarpStopsTheRun) {
  Universe universe;
  createUniverse(universe, 100);
  // Targets 2 to 7 are six warps, which fills sector 1 exactly.
  for (std::uint16_t t = 2; t <= 7; ++t) {
    addWarp(universe, 1, t);
  }
  // Repeats of the six known warps are accepted silently.
  FatalResult repeat = runCapturingFatal([&] {
    // The list is already full here, so a repeat has to be recognised before the limit is applied,
    // or known warps would stop the run.
    for (std::uint16_t t = 2; t <= 7; ++t) {
      addWarp(universe, 1, t);
      addOutWarp(sectorAt(universe, 1), Warp{t, 0});
    }
  });
  EXPECT_FALSE(repeat.stopped);
  EXPECT_EQ(sectorAt(universe, 1).outCount, 6);

  FatalResult seventh = runCapturingFatal([&] { addWarp(universe, 1, 8); });
  EXPECT_TRUE(seventh.stopped);
  EXPECT_EQ(seventh.exitCode, EXIT_FILE_ERROR);
  EXPECT_EQ(seventh.console,
            "\n\nMore than 6 warps for a given sector were found.\n\n"
            "Either invalid plot data was provided, or the sources are from different\n"
            "universes.\n");
  // The refused warp must leave the count at six.
  EXPECT_EQ(sectorAt(universe, 1).outCount, 6);
}

TEST(Universe, InWarpsAreNotLimitedTo255) {
  Universe universe;
  createUniverse(universe, 1000);
  // Sources 2 to 400 make 399 entries; a count kept in 8 bits would wrap to 143.
  for (std::uint16_t s = 2; s <= 400; ++s) {
    addWarp(universe, s, 1);
  }
  EXPECT_EQ(inWarpsOf(universe, 1).size(), 399U);
  EXPECT_EQ(inWarpsOf(universe, 1).back().sector, 400);
}

// The lists are built from the log when next read, and a warp added after a
// read joins the end of its target's list, the one-way flags set before kept.
TEST(Universe, InWarpsKeepTheOrderTheyWereAdded) {
  Universe universe;
  createUniverse(universe, 100);
  addWarp(universe, 7, 3);
  addWarp(universe, 2, 3);
  addWarp(universe, 9, 4);
  EXPECT_EQ(inSources(universe, 3), (std::vector<std::uint16_t>{7, 2}));
  // Index 1 is the warp from sector 2. The read above has already built the lists, so the
  // additions that follow must extend them without resetting this flag.
  inWarpsOf(universe, 3)[1].oneWay = 1;
  addWarp(universe, 1, 3);
  addWarp(universe, 3, 4);
  // Sector 100 is the highest number in this universe, so this covers the last in list.
  addWarp(universe, 5, 100);
  EXPECT_EQ(inSources(universe, 3), (std::vector<std::uint16_t>{7, 2, 1}));
  EXPECT_EQ(inWarpsOf(universe, 3)[1].oneWay, 1);
  EXPECT_EQ(inWarpsOf(universe, 3)[2].oneWay, 0);
  EXPECT_EQ(inSources(universe, 4), (std::vector<std::uint16_t>{9, 3}));
  EXPECT_EQ(inSources(universe, 100), (std::vector<std::uint16_t>{5}));
  EXPECT_TRUE(inWarpsOf(universe, 1).empty());

  // A copy holds its own lists, and so does a universe made anew.
  Universe copy = universe;
  addWarp(universe, 6, 3);
  EXPECT_EQ(inSources(copy, 3), (std::vector<std::uint16_t>{7, 2, 1}));
  // The warp from 6 to 3 has not been read back at this point, so the rebuild must drop it along
  // with the lists already built.
  createUniverse(universe, 100);
  EXPECT_TRUE(inWarpsOf(universe, 3).empty());
}

TEST(Universe, ClearPortDropsThePortAndItsMark) {
  Universe universe = buildUniverse(100, "5-9 5>7");
  Sector& s = sectorAt(universe, 5);
  s.portClass = 8;
  s.portUnconfirmed = 1;

  // Clearing a sector that has no port is allowed and leaves the class at 0, the value for no
  // port.
  Sector none;
  clearPort(none);
  EXPECT_EQ(none.portClass, 0);
  clearPort(s);
  EXPECT_EQ(s.portClass, 0);
  EXPECT_EQ(s.portUnconfirmed, 0);
}

}  // namespace

}  // namespace covescope
