#include "search/bubble_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/console.h"
#include "search/random_universe.h"
#include "search/reference_search.h"
#include "search/search_fixtures.h"
#include "support/test_support.h"

namespace covescope {

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class ProspectingTest : public ::testing::Test {
 protected:
  void SetUp() override { prepareSectorCounter(100); }
  void TearDown() override { setQuietConsole(false); }

  SearchOptions options = inOneThread({}, true);
  std::uint32_t storeCapacity = 1024;
  ProspectOutcome outcome;  // of the last search

  // The bubbles one search stores, and its console text.
  std::vector<std::string> search(const Universe& u, std::string* console = nullptr) {
    BubbleStore store = createBubbleStore(storeCapacity);
    ConsoleCapture capture;
    outcome = prospectBubbles(u, store, options);
    if (console != nullptr) {
      *console = capture.text();
    }
    return storeText(store);
  }

  // Only the bubbles whose primary entrance is e.
  std::vector<std::string> searchFrom(const Universe& u, std::uint16_t e) {
    BubbleStore store = createBubbleStore(storeCapacity);
    ConsoleCapture capture;
    prospectBubbles(u, store, options);
    std::vector<std::string> texts;
    for (const Bubble& b : store.items) {
      if (b.entrances[0] == e) {
        texts.push_back(bubbleText(b));
      }
    }
    return texts;
  }
};

// A ring of 60 sectors, larger than any candidate may grow, with a chain
// pocket 70.. hung off sector 1: only the pocket can close.
std::string ringWithPocket(unsigned pocketLength) {
  std::string text = ringText(1, 60) + "1-70 ";
  for (unsigned i = 1; i < pocketLength; ++i) {
    text += std::to_string(69 + i) + "-" + std::to_string(70 + i) + " ";
  }
  return text;
}

TEST_F(ProspectingTest, ClosedPocketNeedsMinSectorsBesidesItsEntrance) {
  EXPECT_THAT(search(searchUniverse(100, ringWithPocket(5))),
              ElementsAre("1,70,71,72,73,74 [1] ()"));
  EXPECT_THAT(search(searchUniverse(100, ringWithPocket(4))), IsEmpty());
}

TEST_F(ProspectingTest, OutsideTargetsAreReachedOnlyByOneWayExits) {
  struct Case {
    const char* extra;
    bool bogus;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"74-2", false, {}},  // two-way warp to the outside target 2
      {"74-2", true, {}},
      {"2>74", false, {}},  // the outside target warps in
      {"2>74", true, {}},
      {"74>2", false, {"1,70,71,72,73,74 [1] (74)"}},  // one-way exit: harmless
  };
  for (const Case& c : cases) {
    options.bogus = c.bogus;
    EXPECT_THAT(search(searchUniverse(100, ringWithPocket(5) + c.extra)),
                ElementsAreArray(c.expected))
        << c.extra << (c.bogus ? " /bogus" : "");
  }
}

TEST_F(ProspectingTest, OneWayEntryJoinsTheBubbleUnlessBogus) {
  const Universe u = searchUniverse(100, ringWithPocket(5) + "80>72");
  // 80 joins, is expanded in its turn and leaves one-way; the pocket without
  // sector 1 is now big enough to count from entrance 70 too.
  EXPECT_THAT(search(u),
              ElementsAre("1,70,71,72,73,80,74 [1] (80)", "70,71,72,73,80,74 [70] (80)"));
  options.bogus = true;
  EXPECT_THAT(search(u), ElementsAre("1,70,71,72,73,74 [1] () *"));
  // A bogus search keeps only bogus bubbles.
  EXPECT_THAT(search(searchUniverse(100, ringWithPocket(5))), IsEmpty());
}

TEST_F(ProspectingTest, BogusEntryMustComeFromOutsideAtTheEnd) {
  // 74 warps one-way into 71 before the growth reaches 74 by the chain: the
  // candidate is marked, but at the end the source is a member.
  options.bogus = true;
  EXPECT_THAT(search(searchUniverse(100, ringWithPocket(5) + "74>71")), IsEmpty());
  // A one-way warp into the entrance alone does not make a bogus bubble.
  EXPECT_THAT(search(searchUniverse(100, ringWithPocket(5) + "80>1")), IsEmpty());
}

TEST_F(ProspectingTest, ExploredMarksAndKnownWarpsDecideMembersAndNeighbours) {
  struct Case {
    const char* extra;
    bool avoidUnexplored;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      // Unexplored, but its warps are known.
      {"?72", false, {"1,70,71,72,73,74 [1] ()"}},
      {"?72", true, {}},
      // Explored, but no warp out of it is known.
      {"73>80 !80", false, {}},
      {"73>80 !80", true, {"1,70,71,72,73,74 [1] (73)"}},
  };
  for (const Case& c : cases) {
    options.avoidUnexplored = c.avoidUnexplored;
    EXPECT_THAT(search(searchUniverse(100, ringWithPocket(5) + c.extra)),
                ElementsAreArray(c.expected))
        << c.extra << (c.avoidUnexplored ? " /avoidunex" : "");
  }
}

TEST_F(ProspectingTest, SplitsComeInMaskOrderOrOneInsideWarpAtATimeWithTunnel) {
  // Sector 1 with three two-sector pockets; 11, 21 and 31 have one warp each.
  const Universe u = searchUniverse(100, "1-10 10-11 1-20 20-21 1-30 30-31");
  options.minSectors = 2;
  EXPECT_THAT(searchFrom(u, 1),
              ElementsAre("1,20,30,21,31 [1] ()",  // splitMask 1: warp 0 outside
                          "1,10,30,11,31 [1] ()",  // 2
                          "1,30,31 [1] ()",        // 3
                          "1,10,20,11,21 [1] ()",  // 4
                          "1,20,21 [1] ()",        // 5
                          "1,10,11 [1] ()"));      // 6
  EXPECT_THAT(searchFrom(u, 11), IsEmpty());
  options.tunnel = true;
  EXPECT_THAT(searchFrom(u, 1), ElementsAre("1,10,11 [1] ()", "1,20,21 [1] ()", "1,30,31 [1] ()"));
  // One out-warp: one split, with nothing outside.
  EXPECT_THAT(searchFrom(u, 11), ElementsAre("11,10,1,20,30,21,31 [11] ()"));
}

// Pockets hung off sector 1 of the 60-sector ring (split: 70 inside, 2 and 60
// outside), each held against /max:6, a member capacity of 7 with the
// entrance. Warps to sectors already members take no room, so a pocket is
// found whenever its own sectors fit, however many warps its members have.
TEST_F(ProspectingTest, PocketsUpToMaxSectorsAreFound) {
  options.minSectors = 2;
  options.maxSectors = 6;
  struct Case {
    const char* name;
    std::string pocket;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"/max: a chain", "1-70 70-71 71-72 72-73 73-74 74-75", {"1,70,71,72,73,74,75 [1] ()"}},
      {"/max: a star whose hub has six warps",
       "1-70 70-71 70-72 70-73 70-74 70-75",
       {"1,70,71,72,73,74,75 [1] ()"}},
      {"/max: a sector outside warps in one-way and joins",
       "1-70 70-71 71-72 72-73 73-74 80>72",
       {"1,70,71,72,73,80,74 [1] (80)"}},
      {"/max-1: a chain", "1-70 70-71 71-72 72-73 73-74", {"1,70,71,72,73,74 [1] ()"}},
      {"/max-1: a one-way exit to an outside target",
       "1-70 70-71 71-72 72-73 73-74 74>2",
       {"1,70,71,72,73,74 [1] (74)"}},
      {"/max-1: two one-way in-warps from outside",
       "1-70 70-71 70-72 80>70 81>70",
       {"1,70,71,72,80,81 [1] (80,81)"}},
      {"/max-2: a chain", "1-70 70-71 71-72 72-73", {"1,70,71,72,73 [1] ()"}},
      {"/max-2: two one-way exits from the hub",
       "1-70 70-71 70-72 70-73 70>2 70>60",
       {"1,70,71,72,73 [1] (70,70)"}},
      {"/max-2: a member joins by its one-way warp first",
       "1-70 70-71 70-72 71-73 73>70",
       {"1,70,71,72,73 [1] (73)"}},
      {"/max-2: a one-way chord inside",
       "1-70 70-71 71-72 72-73 70>72",
       {"1,70,71,72,73 [1] (70)"}},
      {"/max+1: one sector too many", "1-70 70-71 71-72 72-73 73-74 74-75 75-76", {}},
      {"/max+1: the seventh joins by a one-way warp",
       "1-70 70-71 70-72 70-73 70-74 70-75 80>75",
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(searchFrom(searchUniverse(100, ringText(1, 60) + c.pocket), 1),
                ElementsAreArray(c.expected))
        << c.name;
  }
}

TEST_F(ProspectingTest, SnapshotsTakeTheUnexpandedMembersAsEntrances) {
  // A chain 10..25 from entrance 1 that comes back to its outside target 2
  // through 3: the candidate fails, but its snapshots stand.
  std::string text = "1-2 2-3 1-10 25-3 ";
  for (unsigned s = 10; s < 25; ++s) {
    text += std::to_string(s) + "-" + std::to_string(s + 1) + " ";
  }
  const Universe u = searchUniverse(100, text);
  options.maxEntrances = 2;
  auto chainSnapshots = [&] {
    std::vector<std::string> texts;
    for (const std::string& t : searchFrom(u, 1)) {
      if (t.rfind("1,10,", 0) == 0) {
        texts.push_back(t);
      }
    }
    return texts;
  };
  // After expanding index k with one member left: (2 x multiplier) < k + 1,
  // and k + 1 > minSectors (5).
  struct Case {
    float multiplier;
    std::size_t count;
    const char* first;
  };
  for (const Case& c : {Case{2.0F, 12, "1,10,11,12,13,14,15 [1,15] ()"},
                        Case{2.5F, 12, "1,10,11,12,13,14,15 [1,15] ()"},
                        Case{3.0F, 11, "1,10,11,12,13,14,15,16 [1,16] ()"}}) {
    options.entranceMultiplier = c.multiplier;
    const std::vector<std::string> snapshots = chainSnapshots();
    ASSERT_EQ(snapshots.size(), c.count) << c.multiplier;
    EXPECT_EQ(snapshots.front(), c.first);
    EXPECT_EQ(snapshots.back(), "1,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,3 [1,3] ()");
  }
}

TEST_F(ProspectingTest, ClosingSnapshotIsStoredBeforeTheIdenticalBubble) {
  options.maxEntrances = 2;
  std::vector<std::string> chain;
  for (const std::string& t : searchFrom(searchUniverse(100, ringWithPocket(7)), 1)) {
    if (t.rfind("1,70,", 0) == 0) {
      chain.push_back(t);
    }
  }
  EXPECT_THAT(chain,
              ElementsAre("1,70,71,72,73,74,75 [1,75] ()", "1,70,71,72,73,74,75,76 [1,76] ()",
                          "1,70,71,72,73,74,75,76 [1] ()", "1,70,71,72,73,74,75,76 [1] ()"));
}

std::string counterText(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\b\b\b%3u", value);
  return buffer;
}

const char* const STORE_FULL_TEXT =
    "\n\nMaximum bubbles (1) exceeded, terminating search.\n\n"
    "Either adjust parameters to find less bubbles, or use the\n"
    "/maxbub switch to reserve more storage.\n";

TEST_F(ProspectingTest, CounterShowsEveryTenthEntranceAndTheLastTwice) {
  options = inOneThread(options, false);
  std::string console;
  search(searchUniverse(100, ringWithPocket(5)), &console);
  std::string expected;
  for (std::uint32_t e = 10; e <= 100; e += 10) {
    expected += counterText(e);
  }
  EXPECT_EQ(console, expected + counterText(100));
  EXPECT_EQ(outcome.end, ProspectOutcome::End::COMPLETE);
  EXPECT_EQ(outcome.entrancesSearched, 100U);
  EXPECT_EQ(outcome.lastEntrance, 100U);
}

TEST_F(ProspectingTest, FullStoreEndsTheSearchWithItsMessage) {
  options = inOneThread(options, false);
  options.minSectors = 2;
  storeCapacity = 1;
  std::string console;
  // Entrance 23 stores six bubbles unless the store is full.
  EXPECT_THAT(search(searchUniverse(100, "23-40 40-41 23-50 50-51 23-60 60-61"), &console),
              ElementsAre("23,50,60,51,61 [23] ()"));
  EXPECT_EQ(console, counterText(10) + counterText(20) + STORE_FULL_TEXT);
  // Cut short during entrance 23.
  EXPECT_EQ(outcome.end, ProspectOutcome::End::STORE_FULL);
  EXPECT_EQ(outcome.entrancesSearched, 23U);
  EXPECT_EQ(outcome.lastEntrance, 23U);
  options = inOneThread(options, true);
  search(searchUniverse(100, "23-40 40-41 23-50 50-51 23-60 60-61"), &console);
  EXPECT_EQ(console, STORE_FULL_TEXT);
}

// Option sets for the comparison with the reference search: every rule, and
// sizes small enough that candidates close often.
const std::vector<OptionSet>& optionSets() {
  static const std::vector<OptionSet> sets = {
      {"defaults", {}},
      {"/min:2 /max:8", {.minSectors = 2, .maxSectors = 8}},
      {"/min:2 /max:3", {.minSectors = 2, .maxSectors = 3}},
      {"/min:3 /max:12 /maxent:3", {.minSectors = 3, .maxSectors = 12, .maxEntrances = 3}},
      {"/min:2 /max:10 /maxent:3 /entmult:2.5",
       {.minSectors = 2, .maxSectors = 10, .maxEntrances = 3, .entranceMultiplier = 2.5F}},
      {"/min:2 /max:10 /bogus", {.minSectors = 2, .maxSectors = 10, .bogus = true}},
      {"/min:2 /max:12 /maxent:2 /bogus",
       {.minSectors = 2, .maxSectors = 12, .maxEntrances = 2, .bogus = true}},
      {"/min:2 /max:10 /tunnel", {.minSectors = 2, .maxSectors = 10, .tunnel = true}},
      {"/min:2 /max:10 /avoidunex", {.minSectors = 2, .maxSectors = 10, .avoidUnexplored = true}},
      {"/min:2 /max:9 /maxent:2 /tunnel /avoidunex",
       {.minSectors = 2,
        .maxSectors = 9,
        .maxEntrances = 2,
        .tunnel = true,
        .avoidUnexplored = true}},
      {"/min:2 /max:10 /maxbub:5", {.minSectors = 2, .maxSectors = 10}, 5},
      {"/min:2 /max:10 /maxent:3 /maxbub:40",
       {.minSectors = 2, .maxSectors = 10, .maxEntrances = 3},
       40},
      {"/min:2 /max:10 /maxent:2 /eatmem",
       {.minSectors = 2, .maxSectors = 10, .maxEntrances = 2, .eatMemory = true}},
  };
  return sets;
}

struct UniverseVariant {
  const char* name;
  RandomUniverseShape shape;
};

const std::vector<UniverseVariant>& universeVariants() {
  static const std::vector<UniverseVariant> variants = {
      {"sorted", {.size = 150, .seed = 0, .pocketCount = 14, .maxPocketSize = 9}},
      {"unsorted",
       {.size = 220, .seed = 0, .pocketCount = 18, .maxPocketSize = 12, .sortWarps = false}},
      {"self warps",
       {.size = 120, .seed = 0, .pocketCount = 10, .maxPocketSize = 7, .selfWarps = 12}},
  };
  return variants;
}

TEST_F(ProspectingTest, StoresWhatTheLiteralSearchStores) {
  for (const UniverseVariant& variant : universeVariants()) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
      RandomUniverseShape shape = variant.shape;
      shape.seed = seed;
      const Universe u = buildRandomUniverse(shape);
      prepareSectorCounter(shape.size);
      for (const OptionSet& set : optionSets()) {
        const SearchOptions o = inOneThread(set.options, false);
        BubbleStore expected = createBubbleStore(set.storeCapacity);
        std::string expectedConsole;
        {
          ConsoleCapture capture;
          ASSERT_TRUE(reference::prospect(u, expected, o)) << "capacity refused";
          expectedConsole = capture.text();
        }
        BubbleStore actual = createBubbleStore(set.storeCapacity);
        std::string actualConsole;
        {
          ConsoleCapture capture;
          prospectBubbles(u, actual, o);
          actualConsole = capture.text();
        }
        ASSERT_EQ(storeText(actual), storeText(expected))
            << variant.name << " seed " << seed << " " << set.name;
        ASSERT_EQ(actualConsole, expectedConsole)
            << variant.name << " seed " << seed << " " << set.name;
      }
    }
  }
}

TEST_F(ProspectingTest, RandomUniversesMeetEveryOutcome) {
  // Guards the comparison above against universes too dull to show anything:
  // over the seeds, bubbles are found, snapshots taken, bogus bubbles confirmed
  // and the small store fills.
  std::size_t plain = 0;
  std::size_t snapshots = 0;
  std::size_t bogus = 0;
  std::size_t fullStores = 0;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    RandomUniverseShape shape = universeVariants()[0].shape;
    shape.seed = seed;
    const Universe u = buildRandomUniverse(shape);
    for (const char* name : {"/min:2 /max:8", "/min:3 /max:12 /maxent:3", "/min:2 /max:10 /bogus",
                             "/min:2 /max:10 /maxbub:5"}) {
      for (const OptionSet& set : optionSets()) {
        if (std::string(set.name) != name) {
          continue;
        }
        BubbleStore store = createBubbleStore(set.storeCapacity);
        const ProspectOutcome outcome = prospectBubbles(u, store, inOneThread(set.options, true));
        for (const Bubble& b : store.items) {
          plain += b.entranceCount() == 1 && b.oneWayEntry == 0 ? 1 : 0;
          snapshots += b.entranceCount() > 1 ? 1 : 0;
          bogus += b.oneWayEntry != 0 ? 1 : 0;
        }
        fullStores += outcome.end == ProspectOutcome::End::STORE_FULL ? 1 : 0;
      }
    }
  }
  EXPECT_GT(plain, 20U);
  EXPECT_GT(snapshots, 20U);
  EXPECT_GT(bogus, 5U);
  EXPECT_GT(fullStores, 3U);
}

}  // namespace

}  // namespace covescope
