/*
 * Checks trimBubbles against written-out results and against the literal reference::trim, which
 * compares bubbles pair by pair. Potential stores come from three sources: a table of small cases,
 * random bubbles over few sectors, and a real search of random universes. Both trimmings start
 * from the same potential store, and their survivors are turned into text and compared in order,
 * so a wrong survivor or a changed order fails as well as a wrong count. The table is also run
 * through the reference, which ties the two to the same rules.
 */
#include "search/trimming.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/console.h"
#include "search/bubble_search.h"
#include "search/random_universe.h"
#include "search/reference_search.h"
#include "search/search_fixtures.h"
#include "support/test_support.h"

namespace covescope {

namespace {

using ::testing::ElementsAreArray;

// entranceCount includes members[0], so it must lie between 1 and the number of members, which
// must not be empty. For members 1,2,3,4 and a count of 3 the loop starts at 4 - 2 = 2 and the
// entrances are 1,3,4.
Bubble bubble(std::vector<std::uint16_t> members, std::size_t entranceCount,
              std::vector<std::uint16_t> exits = {}, std::uint8_t oneWayEntry = 0) {
  Bubble b;
  b.members = members;
  // Extra entrances stand at the end of the members.
  b.entrances.push_back(members[0]);
  for (std::size_t i = members.size() - (entranceCount - 1); i < members.size(); ++i) {
    b.entrances.push_back(members[i]);
  }
  b.oneWayExits = std::move(exits);
  b.oneWayEntry = oneWayEntry;
  return b;
}

// Keeps the order of the list, since trimming treats the earlier and the later of two identical
// bubbles differently. The capacity is one above the count, so an empty list still gets a store
// with room.
BubbleStore storeOf(const std::vector<Bubble>& bubbles) {
  BubbleStore store = createBubbleStore(static_cast<std::uint32_t>(bubbles.size() + 1));
  for (const Bubble& b : bubbles) {
    addBubble(store, copyBubble(b));
  }
  return store;
}

// found gets the capacity of potential, so even a trimming that drops nothing fits.
std::vector<std::string> trimmed(const BubbleStore& potential, unsigned threads) {
  BubbleStore found = createBubbleStore(potential.capacity);
  trimBubbles(potential, found, {.threads = threads});
  return storeText(found);
}

TEST(TrimmingTest, KeepsTheLastOfIdenticalAndDropsTheContained) {
  struct Case {
    const char* name;
    std::vector<Bubble> potential;
    std::vector<std::string> expected;
  };
  // The copies in the identical case have exits 2, 3 and 4: exits are compared by number only, so
  // the copies still count as identical while the text shows which one survived. In the cases
  // where both go, the two hold the same sectors with equal entrance counts but are not identical,
  // so each covers the other.
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"one bubble", {bubble({1, 2, 3}, 1)}, {"1,2,3 [1] ()"}},
      {"identical: the later survives",
       {bubble({1, 2, 3}, 1, {2}), bubble({1, 2, 3}, 1, {3}), bubble({1, 2, 3}, 1, {4})},
       {"1,2,3 [1] (4)"}},
      {"one member missing: neither covers the other",
       {bubble({5, 6, 7, 8}, 2), bubble({5, 6, 7, 9}, 1)},
       {"5,6,7,8 [5,8] ()", "5,6,7,9 [5] ()"}},
      {"snapshot inside the closed bubble",
       {bubble({1, 2, 3, 4}, 2), bubble({1, 2, 3, 4, 5}, 1)},
       {"1,2,3,4,5 [1] ()"}},
      {"two entrances inside three: both stay",
       {bubble({1, 2, 3}, 2), bubble({1, 2, 3, 4}, 3)},
       {"1,2,3 [1,3] ()", "1,2,3,4 [1,3,4] ()"}},
      {"same sectors, other order, same entrances: both go",
       {bubble({1, 2, 3, 4}, 1), bubble({1, 3, 2, 4}, 1)},
       {}},
      {"same sectors with 2 and 3 entrances: the 3 goes",
       {bubble({1, 2, 3, 4}, 2), bubble({1, 3, 2, 4}, 3)},
       {"1,2,3,4 [1,4] ()"}},
      {"oneWayEntry differs: not identical, so they cover each other",
       {bubble({1, 2, 3}, 1, {}, 1), bubble({1, 2, 3}, 1)},
       {}},
      {"oneWayExit count differs", {bubble({1, 2, 3}, 1, {2}), bubble({1, 2, 3}, 1)}, {}},
      {"a covering bubble between two copies drops the later copy too",
       {bubble({1, 2, 3}, 1), bubble({1, 2, 3, 4}, 1), bubble({1, 2, 3}, 1)},
       {"1,2,3,4 [1] ()"}},
      {"a member counted twice (a sector warping to itself): fewer members never cover",
       {bubble({5, 6}, 1), bubble({5, 6, 5}, 1)},
       {"5,6,5 [5] ()"}},
      {"a covering bubble before",
       {bubble({4, 1, 2, 3}, 1), bubble({1, 2, 3}, 1)},
       {"4,1,2,3 [4] ()"}},
  };
  for (const Case& c : cases) {
    const BubbleStore potential = storeOf(c.potential);
    EXPECT_THAT(trimmed(potential, 1), ElementsAreArray(c.expected)) << c.name;
    BubbleStore literal = createBubbleStore(potential.capacity);
    reference::trim(potential, literal);
    EXPECT_THAT(storeText(literal), ElementsAreArray(c.expected)) << c.name << " (reference)";
  }
}

// Random bubbles over few sectors, so that repeats and containment abound.
BubbleStore randomStore(std::uint32_t seed, std::size_t count, std::uint32_t sectors) {
  TestRandom rng(seed);
  std::vector<Bubble> bubbles;
  for (std::size_t i = 0; i < count; ++i) {
    // Exact copies of earlier bubbles, themselves perhaps copies, bring in the rule for identical
    // bubbles, which chance alone would seldom reach with larger sector counts.
    if (!bubbles.empty() && rng.chance(15)) {
      Bubble repeat = copyBubble(bubbles[rng.below(static_cast<std::uint32_t>(bubbles.size()))]);
      bubbles.push_back(std::move(repeat));
      continue;
    }
    std::vector<std::uint16_t> members;
    const std::uint32_t size = 1 + rng.below(6);
    // Draws again until the sectors differ, so sectors must be at least 6, the largest size, or
    // the loop might never end. The smallest shape below uses 8.
    while (members.size() < size) {
      const auto s = static_cast<std::uint16_t>(1 + rng.below(sectors));
      if (std::find(members.begin(), members.end(), s) == members.end()) {
        members.push_back(s);
      }
    }
    const std::size_t entrances =
        1 + rng.below(static_cast<std::uint32_t>(std::min<std::size_t>(3, size)));
    // Zero to two exits, all the same sector, because only their number matters to the comparison.
    std::vector<std::uint16_t> exits(rng.below(3), members[0]);
    bubbles.push_back(bubble(members, entrances, exits, static_cast<std::uint8_t>(rng.chance(10))));
  }
  return storeOf(bubbles);
}

TEST(TrimmingTest, MatchesEveryPairComparedOnRandomStores) {
  struct Shape {
    std::size_t count;
    std::uint32_t sectors;
  };
  for (const Shape shape : {Shape{60, 8}, Shape{300, 12}, Shape{300, 40}, Shape{5000, 60}}) {
    // The reference's work grows with the square of the count, up to about 25 million pairs for
    // 5000 bubbles, so the large shape gets 2 seeds instead of 25.
    for (std::uint32_t seed = 1; seed <= (shape.count > 1000 ? 2U : 25U); ++seed) {
      const BubbleStore potential = randomStore(seed, shape.count, shape.sectors);
      BubbleStore expected = createBubbleStore(potential.capacity);
      reference::trim(potential, expected);
      for (unsigned threads : {1U, 4U}) {
        ASSERT_EQ(trimmed(potential, threads), storeText(expected))
            << shape.count << " bubbles over " << shape.sectors << ", seed " << seed << ", "
            << threads << " threads";
      }
    }
  }
}

TEST(TrimmingTest, MatchesEveryPairComparedOnSearchResults) {
  for (std::uint32_t seed = 1; seed <= 10; ++seed) {
    const Universe u =
        buildRandomUniverse({.size = 300, .seed = seed, .pocketCount = 24, .maxPocketSize = 12});
    // maxEntrances runs through 2, 3, 1 as the seed goes up, so the stores come from searches with
    // one entrance and with several.
    const SearchOptions options{.minSectors = 2,
                                .maxSectors = 12,
                                .maxEntrances = static_cast<std::uint8_t>(1 + seed % 3),
                                .quiet = true,
                                .threads = 1};
    setQuietConsole(true);
    BubbleStore potential = createBubbleStore(1024);
    prospectBubbles(u, potential, options);
    BubbleStore expected = createBubbleStore(potential.capacity);
    reference::trim(potential, expected);
    // Makes sure that trimming had something to drop; otherwise the comparison below could pass on
    // a plain copy.
    ASSERT_GT(potential.count(), expected.count()) << "seed " << seed;
    ASSERT_EQ(trimmed(potential, 2), storeText(expected)) << "seed " << seed;
  }
}

}  // namespace

}  // namespace covescope
