#include "universe/warp_walk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace covescope {

namespace {

using ::testing::ElementsAre;

TEST(WarpWalkTest, EachDirectionFollowsItsOwnWarps) {
  // 1 -> 2 -> 3 one way, 3 - 4 both ways, 5 -> 1 one way.
  const Universe universe = buildUniverse(100, "1>2 2>3 3-4 5>1");
  WarpWalk walk(universe);
  walk.start(1);
  walk.run(WalkDirection::OUT_WARPS);
  EXPECT_THAT(walk.order(), ElementsAre(1, 2, 3, 4));
  EXPECT_EQ(walk.distance(4), 3U);
  EXPECT_EQ(walk.distance(5), NOT_REACHED);

  walk.clear();
  walk.start(1);
  walk.run(WalkDirection::IN_WARPS);  // who can reach 1
  EXPECT_THAT(walk.order(), ElementsAre(1, 5));

  walk.clear();
  walk.start(4);
  walk.run(WalkDirection::BOTH);
  EXPECT_THAT(walk.order(), ElementsAre(4, 3, 2, 1, 5));
  EXPECT_EQ(walk.distance(5), 4U);
}

TEST(WarpWalkTest, ParentsLeadBackAlongTheFirstShortestCourseMet) {
  // Two courses of two warps from 1 to 4; out-warps in stored order meet 2
  // first. Against the warps, 4 reaches 1 through 2 as well: 2's warp into 1
  // was added first.
  const Universe universe = buildUniverse(100, "1-2 1-3 2-4 3-4 4>5");
  WarpWalk walk(universe);
  walk.start(1);
  walk.run(WalkDirection::OUT_WARPS);
  EXPECT_EQ(walk.parent(1), 0);
  EXPECT_EQ(walk.parent(4), 2);
  EXPECT_EQ(walk.parent(5), 4);

  walk.clear();
  walk.start(1);
  walk.run(WalkDirection::IN_WARPS);
  EXPECT_EQ(walk.parent(4), 2);  // the sector after 4 on its course to 1
  EXPECT_EQ(walk.parent(5), 0);  // 5 has no course to 1
  EXPECT_FALSE(walk.reached(5));
}

TEST(WarpWalkTest, LimitAndAdmitHoldTheWalkBack) {
  const Universe universe = buildUniverse(100, "1-2 2-3 3-4 4-5 2-6");
  WarpWalk walk(universe);
  walk.start(1);
  walk.run(WalkDirection::OUT_WARPS, 2);
  EXPECT_THAT(walk.order(), ElementsAre(1, 2, 3, 6));  // 4 is 3 warps away

  walk.clear();
  walk.start(1);
  walk.run(WalkDirection::OUT_WARPS, NO_WALK_LIMIT, [](std::uint16_t s) { return s != 6; });
  EXPECT_FALSE(walk.reached(6));
  EXPECT_EQ(walk.distance(5), 4U);
}

TEST(WarpWalkTest, StartsKeepTheirOwnDistancesAndOrder) {
  const Universe universe = buildUniverse(100, "1-2 3-4");
  WarpWalk walk(universe);
  walk.start(3, 5);
  walk.start(1, 0);
  walk.start(3, 0);  // already a start: ignored
  walk.run(WalkDirection::BOTH);
  EXPECT_THAT(walk.order(), ElementsAre(3, 1, 4, 2));
  EXPECT_EQ(walk.distance(4), 6U);
  EXPECT_EQ(walk.distance(2), 1U);
  EXPECT_EQ(walk.sectorCount(), 100U);
}

}  // namespace

}  // namespace covescope
