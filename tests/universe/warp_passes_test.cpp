/*
 * Checks three passes over a universe's warp lists: sorting the out-warps, writing the CIM listing
 * and marking one-way warps. Most tests build a small universe from a short text, where 5>9 is a
 * warp one way and 5-9 is one both ways, run a pass, then compare the lists or the text it wrote.
 * The console is quiet by default, so the tests that compare the progress counter switch it on and
 * size the counter first. The last test generates a large universe twice and compares a run in one
 * thread with a run in eight.
 */
#include "universe/warp_passes.h"

#include <gtest/gtest.h>

#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/console.h"
#include "support/test_support.h"

namespace covescope {

namespace {

class WarpPassesTest : public ::testing::Test {
 protected:
  // The quiet setting outlives a single test, so TearDown must put it back or later tests in the
  // same program would inherit it.
  void SetUp() override { setQuietConsole(true); }
  void TearDown() override { setQuietConsole(false); }
};

std::string cimText(const Universe& universe, const CimListingOptions& options = {}) {
  prepareSectorCounter(universe.sectorCount);
  std::ostringstream out;
  ConsoleCapture quietConsole;
  writeCimFile(universe, out, options);
  return out.str();
}

TEST_F(WarpPassesTest, SortPutsOutWarpsInAscendingOrderAndLeavesInWarps) {
  // Sector 5 gets its warps out of order, with one to itself, which the sort must keep. Sector 3
  // gets its in-warps from 5, 8 and 2 in that order, and they must stay so.
  Universe universe = buildUniverse(100, "5>7 5>3 5>100 5>5 5>1 8>3 2>3");
  sortOutWarps(universe);
  EXPECT_EQ(outTargets(universe, 5), (std::vector<std::uint16_t>{1, 3, 5, 7, 100}));
  const std::span<const Warp> in = inWarpsOf(std::as_const(universe), 3);
  ASSERT_EQ(in.size(), 3U);
  EXPECT_EQ(in[0].sector, 5);
  EXPECT_EQ(in[1].sector, 8);
  EXPECT_EQ(in[2].sector, 2);
}

TEST_F(WarpPassesTest, EachPassShowsItsProgress) {
  setQuietConsole(false);
  Universe universe = buildUniverse(250, "1-2");
  prepareSectorCounter(250);
  struct Case {
    const char* name;
    void (*run)(Universe&);
    const char* shown;
  };
  // The lambdas capture nothing, so they convert to plain function pointers. With 250 sectors the
  // counter is three digits wide, hence three backspaces before each number; it shows every
  // hundredth sector and then the last.
  const Case cases[] = {
      // The sort shows the last sector inside the loop as well as after it.
      {"sort", [](Universe& u) { sortOutWarps(u); }, "\b\b\b100\b\b\b200\b\b\b250\b\b\b250"},
      {"cim",
       [](Universe& u) {
         std::ostringstream out;
         writeCimFile(u, out);
       },
       "\b\b\b100\b\b\b200\b\b\b250"},
      {"one-way", [](Universe& u) { setOneWayStatus(u); }, "\b\b\b100\b\b\b200\b\b\b250"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture console;
    c.run(universe);
    EXPECT_EQ(console.text(), c.shown);
  }
  setQuietConsole(true);
  // Runs the same passes again on the same universe, now quiet: not even the backspaces may come
  // out.
  for (const Case& c : cases) {
    ConsoleCapture console;
    c.run(universe);
    EXPECT_EQ(console.text(), "") << c.name;
  }
}

TEST_F(WarpPassesTest, CimListingHasOneLinePerSectorWithOutWarps) {
  Universe universe = buildUniverse(1000, "1>2 1>3 1>4 1>5 1>6 1>7 2>1 2>3 2>7 2>8 999>1000");
  EXPECT_EQ(cimText(universe),
            "    1    2    3    4    5    6    7\n"
            "    2    1    3    7    8\n"
            "  999 1000\n");
}

TEST_F(WarpPassesTest, CimFieldWidthFollowsTheUniverseSize) {
  // A field is one wider than the digits of the sector count: 4 for 100 and 999, 6 for 65535.
  EXPECT_EQ(cimText(buildUniverse(100, "1>2")), "   1   2\n");
  EXPECT_EQ(cimText(buildUniverse(999, "999>1")), " 999   1\n");
  EXPECT_EQ(cimText(buildUniverse(65535, "65535>1 65535>2 65535>3 65535>4 65535>5 65535>60000")),
            " 65535     1     2     3     4     5 60000\n");
  EXPECT_EQ(cimText(buildUniverse(1000, "")), "");
}

TEST_F(WarpPassesTest, CimListingCanLeaveOutUnexploredSectors) {
  // Sector 3's warps are known (as from a course plot) but it was not explored.
  Universe universe = buildUniverse(100, "1>2 3>4 ?3");
  EXPECT_EQ(cimText(universe), "   1   2\n   3   4\n");
  CimListingOptions explored;
  explored.skipUnexplored = true;
  EXPECT_EQ(cimText(universe, explored), "   1   2\n");
}

TEST_F(WarpPassesTest, OneWayStatus) {
  struct Flag {
    std::uint16_t sector;
    bool out;  // the out-warp list, else the in-warp list
    std::uint16_t other;
    std::uint8_t oneWay;
  };
  struct Case {
    const char* warps;
    std::vector<Flag> flags;
  };
  // An out-warp counts as one-way even if nothing is known of its target's warps. An in-warp
  // counts only if the sector it enters has out-warps of its own and none leads back: in "5>9
  // 9>7", 9's in-warp from 5 is marked, 7's from 9 is not.
  const Case cases[] = {
      {"5-9", {{5, true, 9, 0}, {9, false, 5, 0}, {9, true, 5, 0}, {5, false, 9, 0}}},
      // 9's own warps are unknown: its in-warp is not called one-way.
      {"5>9", {{5, true, 9, 1}, {9, false, 5, 0}}},
      {"5>9 9>7", {{5, true, 9, 1}, {9, false, 5, 1}, {9, true, 7, 1}, {7, false, 9, 0}}},
      {"5-9 9>7 7>5 4>9",
       {{5, true, 9, 0},
        {9, true, 5, 0},
        {9, true, 7, 1},
        {7, true, 5, 1},
        {9, false, 5, 0},
        {9, false, 4, 1},
        {5, false, 9, 0},
        {5, false, 7, 1},
        {7, false, 9, 1},
        {4, true, 9, 1}}},
      {"6>6", {{6, true, 6, 0}, {6, false, 6, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warps);
    Universe universe = buildUniverse(100, c.warps);
    setOneWayStatus(universe);
    for (const Flag& f : c.flags) {
      const Universe& u = universe;
      const Warp* found = nullptr;
      if (f.out) {
        for (const Warp& w : outWarpsOf(u, f.sector)) {
          if (w.sector == f.other) {
            found = &w;
          }
        }
      } else {
        for (const Warp& w : inWarpsOf(u, f.sector)) {
          if (w.sector == f.other) {
            found = &w;
          }
        }
      }
      // Stops before the null pointer is read when the expected warp is not in the list at all.
      ASSERT_NE(found, nullptr) << f.sector << (f.out ? " to " : " from ") << f.other;
      EXPECT_EQ(found->oneWay, f.oneWay) << f.sector << (f.out ? " to " : " from ") << f.other;
    }
  }
}

// Large enough to be cut into ranges, with warps mostly between near
// neighbours, so that many have a warp back.
constexpr std::uint16_t LARGE_SIZE = 20000;

// The seed is fixed, so each call returns the same universe and two copies can be compared warp by
// warp.
Universe largeRandomUniverse() {
  Universe u;
  createUniverse(u, LARGE_SIZE);
  std::uint64_t state = 12345;
  auto below = [&state](std::uint32_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Drops the low 33 bits, since the low bits of such a generator repeat after short periods.
    return static_cast<std::uint32_t>((state >> 33) % n);
  };
  for (int i = 0; i < 3 * LARGE_SIZE; ++i) {
    const auto from = static_cast<std::uint16_t>(1 + below(LARGE_SIZE));
    // The target lies 0 to 6 sectors further on, wrapping past the end: from 19999, a step of 3
    // gives 1 + 20001 % 20000 = 2. A step of 0 is a warp to itself.
    const auto to = static_cast<std::uint16_t>(1 + (from - 1 + below(7)) % LARGE_SIZE);
    if (sectorAt(u, from).outCount < MAX_OUT_WARPS) {
      addWarp(u, from, to);
    }
  }
  return u;
}

// The flags and the counter are those of one thread.
TEST_F(WarpPassesTest, OneWayStatusInThreadsMatchesOneThread) {
  constexpr std::uint16_t SIZE = LARGE_SIZE;
  setQuietConsole(false);
  prepareSectorCounter(SIZE);
  Universe one = largeRandomUniverse();
  Universe eight = largeRandomUniverse();
  std::string oneConsole;
  std::string eightConsole;
  {
    ConsoleCapture console;
    setOneWayStatus(one, 1);
    oneConsole = console.text();
  }
  {
    ConsoleCapture console;
    setOneWayStatus(eight, 8);
    eightConsole = console.text();
  }
  EXPECT_EQ(eightConsole, oneConsole);
  unsigned oneWay = 0;
  unsigned twoWay = 0;
  for (std::uint32_t s = 1; s <= SIZE; ++s) {
    const std::span<const Warp> aOut = outWarpsOf(std::as_const(one), s);
    const std::span<const Warp> bOut = outWarpsOf(std::as_const(eight), s);
    ASSERT_EQ(aOut.size(), bOut.size());
    for (std::size_t i = 0; i < aOut.size(); ++i) {
      // Comparing by index also relies on both copies holding their warps in the same order.
      ASSERT_EQ(aOut[i].oneWay, bOut[i].oneWay) << s;
      (aOut[i].oneWay != 0 ? oneWay : twoWay) += 1;
    }
    const std::span<const Warp> aIn = inWarpsOf(std::as_const(one), s);
    const std::span<const Warp> bIn = inWarpsOf(std::as_const(eight), s);
    ASSERT_EQ(aIn.size(), bIn.size());
    for (std::size_t i = 0; i < aIn.size(); ++i) {
      ASSERT_EQ(aIn[i].oneWay, bIn[i].oneWay) << s;
    }
  }
  // Equal flags would prove little if all were the same, so plenty of both kinds must occur among
  // the out-warps.
  EXPECT_GT(oneWay, 1000U);
  EXPECT_GT(twoWay, 1000U);
}

}  // namespace

}  // namespace covescope
