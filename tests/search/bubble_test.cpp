#include "search/bubble.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search/search_fixtures.h"

namespace covescope {

namespace {

using ::testing::ElementsAre;

Bubble makeBubble(std::vector<std::uint16_t> members, std::vector<std::uint16_t> entrances,
                  std::vector<std::uint16_t> exits = {}, std::uint8_t oneWayEntry = 0) {
  Bubble b;
  b.members = std::move(members);
  b.entrances = std::move(entrances);
  b.oneWayExits = std::move(exits);
  b.oneWayEntry = oneWayEntry;
  return b;
}

TEST(BubbleTest, CopiesCarryListsAndFlag) {
  for (bool eatMemory : {false, true}) {
    const ListRoom room = listRoom({.maxSectors = 40, .maxEntrances = 3, .eatMemory = eatMemory});
    Bubble created = createBubble(7, room);
    EXPECT_EQ(bubbleText(created), "7 [7] ()");
    Bubble b = makeBubble({7, 8, 9}, {7, 9}, {8, 8}, 1);
    const Bubble copy = copyBubble(b, room);
    EXPECT_EQ(bubbleText(copy), "7,8,9 [7,9] (8,8) *");
    // /eatmem: room for the full capacity up front, so appends never move.
    EXPECT_GE(copy.members.capacity(), eatMemory ? 43U : 3U);
    EXPECT_GE(created.members.capacity(), eatMemory ? 43U : 1U);
    EXPECT_GE(created.entrances.capacity(), eatMemory ? 3U : 1U);
  }
}

TEST(BubbleTest, SameBubbleComparesCountsFlagAndMemberOrder) {
  const Bubble base = makeBubble({1, 2, 3}, {1}, {2});
  struct Case {
    Bubble other;
    bool same;
  };
  const std::vector<Case> cases = {
      {makeBubble({1, 2, 3}, {1}, {3}), true},      // exit contents are not compared
      {makeBubble({1, 2, 3}, {3}, {2}), true},      // nor entrance contents
      {makeBubble({1, 3, 2}, {1}, {2}), false},     // member order is
      {makeBubble({1, 2, 3}, {1}, {}), false},      // exit count
      {makeBubble({1, 2, 3}, {1, 3}, {2}), false},  // entrance count
      {makeBubble({1, 2, 3}, {1}, {2}, 1), false},  // oneWayEntry
      {makeBubble({1, 2}, {1}, {2}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameBubble(base, c.other), c.same) << bubbleText(c.other);
    EXPECT_EQ(sameBubble(c.other, base), c.same) << bubbleText(c.other);
  }
}

// The one-way-entry rule applied to a whole bubble, whose extra entrances stand
// at the end of its members.
bool confirmedBubble(const Universe& u, const Bubble& b) {
  std::vector<std::uint16_t> sorted(b.members);
  std::sort(sorted.begin(), sorted.end());
  const std::uint16_t* first = b.members.data() + 1;
  const std::uint16_t* last = b.members.data() + b.members.size() - (b.entrances.size() - 1);
  return confirmOneWayEntry(u, b.oneWayEntry, b.entrances[0], first, last, [&](std::uint16_t s) {
    return std::binary_search(sorted.begin(), sorted.end(), s);
  });
}

TEST(BubbleTest, OneWayEntryCountsOnlyFromOutsideIntoNonEntrances) {
  // 9 warps one-way into 3, 10 one-way into the entrance 1.
  const Universe u = searchUniverse(100, "1-2 2-3 3-4 9>3 10>1 9-11 10-12");
  struct Case {
    Bubble b;
    bool confirmed;
  };
  const std::vector<Case> cases = {
      {makeBubble({1, 2, 3, 4}, {1}, {}, 1), true},
      {makeBubble({1, 2, 3, 4}, {1}, {}, 0), false},     // never marked
      {makeBubble({1, 2, 4, 3}, {1, 3}, {}, 1), false},  // 3 is an entrance
      {makeBubble({1, 2, 3, 4, 9}, {1}, {}, 1), false},  // 9 is a member
      {makeBubble({1, 2}, {1}, {}, 1), false},           // 10 only reaches the entrance
      {makeBubble({1, 2, 1}, {1}, {}, 1), false},        // even where it stands twice
  };
  for (const Case& c : cases) {
    EXPECT_EQ(confirmedBubble(u, c.b), c.confirmed) << bubbleText(c.b);
  }
}

TEST(BubbleTest, StoreTakesBubblesUpToItsCapacityAndReservesNothing) {
  BubbleStore huge = createBubbleStore(4000000000U);
  EXPECT_EQ(huge.items.capacity(), 0U);
  BubbleStore store = createBubbleStore(2);
  EXPECT_TRUE(addBubble(store, createBubble(1)));
  EXPECT_TRUE(addBubble(store, createBubble(2)));
  Bubble refused = createBubble(3);
  EXPECT_FALSE(addBubble(store, std::move(refused)));
  // A refused bubble is left with the caller, untouched.
  EXPECT_EQ(bubbleText(refused), "3 [3] ()");  // NOLINT(bugprone-use-after-move)
  EXPECT_THAT(storeText(store), ElementsAre("1 [1] ()", "2 [2] ()"));
}

}  // namespace

}  // namespace covescope
