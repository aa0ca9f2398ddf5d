#include "universe/port_trade.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace covescope {

namespace {

TEST(PortTradeTest, CommoditiesSoldAndBought) {
  EXPECT_EQ(commoditiesSold(2), 0b010U);    // BSB sells organics
  EXPECT_EQ(commoditiesBought(2), 0b101U);  // and buys fuel ore and equipment
  EXPECT_EQ(commoditiesSold(10), 0U);
}

TEST(PortTradeTest, PairsNeedACommodityEachWay) {
  struct Case {
    unsigned a, b;
    bool pair;
    unsigned aSells, bSells;
  };
  const Case cases[] = {
      {1, 2, true, 0b100, 0b010},  // BBS next to BSB: equipment one way, organics back
      {2, 1, true, 0b010, 0b100}, {1, 1, false, 0, 0},  // the same class trades nothing
      {7, 3, false, 0b110, 0},                          // SSS sells only: nothing comes back
      {8, 7, false, 0, 0b111},                          // BBB buys only
      {1, 9, false, 0, 0},                              // the Stardock is no trading port
      {4, 1, true, 0b011, 0b100},                       // SSB and BBS trade all three
  };
  for (const Case& c : cases) {
    const TradeRoute route = tradeRoute(c.a, c.b);
    EXPECT_EQ(route.pair, c.pair) << c.a << " " << c.b;
    EXPECT_EQ(route.firstSells, c.aSells) << c.a << " " << c.b;
    EXPECT_EQ(route.secondSells, c.bSells) << c.a << " " << c.b;
  }
}

TEST(PortTradeTest, APortPairIsJoinedBothWays) {
  // 10 - 11 both ways, 10 > 12 one way, 13 a Stardock next to 10.
  Universe universe = buildUniverse(100, "10-11 10>12 12>1 10-13");
  sectorAt(universe, 10).portClass = 1;  // BBS
  sectorAt(universe, 11).portClass = 2;  // BSB
  sectorAt(universe, 12).portClass = 2;
  sectorAt(universe, 13).portClass = PORT_STARDOCK;
  const TradeRoute joined = portPairRoute(universe, 10, 11);
  EXPECT_TRUE(joined.pair);
  EXPECT_EQ(joined.firstSells, 0b100U);
  EXPECT_TRUE(portPairRoute(universe, 11, 10).pair);
  EXPECT_FALSE(portPairRoute(universe, 10, 12).pair);  // no warp back
  EXPECT_FALSE(portPairRoute(universe, 10, 13).pair);  // the Stardock trades nothing
  EXPECT_FALSE(portPairRoute(universe, 10, 10).pair);
}

}  // namespace

}  // namespace covescope
