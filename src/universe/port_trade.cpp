/*
 * Turns port class letters into bit sets, one bit for each commodity, and intersects one port's
 * sales with the other's purchases in both directions; the sector version first demands two
 * different trading ports with warps both ways.
 */
#include "universe/port_trade.h"

namespace covescope {

namespace {

unsigned commoditiesMarked(unsigned portClass, char mark) {
  const std::string_view letters = portClassLetters(portClass);
  unsigned set = 0;
  // Letter position is the bit number: letters BSS with mark S give 2 + 4 = 6.
  for (unsigned c = 0; c < letters.size(); ++c) {
    if (letters[c] == mark) {
      set |= 1U << c;
    }
  }
  return set;
}

}  // namespace

unsigned commoditiesSold(unsigned portClass) { return commoditiesMarked(portClass, 'S'); }

unsigned commoditiesBought(unsigned portClass) { return commoditiesMarked(portClass, 'B'); }

TradeRoute tradeRoute(unsigned portClassA, unsigned portClassB) {
  TradeRoute route;
  route.firstSells = commoditiesSold(portClassA) & commoditiesBought(portClassB);
  route.secondSells = commoditiesSold(portClassB) & commoditiesBought(portClassA);
  route.pair = route.firstSells != 0 && route.secondSells != 0;
  return route;
}

TradeRoute portPairRoute(const Universe& universe, std::uint16_t a, std::uint16_t b) {
  // Both lookups run before any check, so a and b must already be valid sector numbers.
  const Sector& first = sectorAt(universe, a);
  const Sector& second = sectorAt(universe, b);
  if (a == b || !isTradingPort(first.portClass) || !isTradingPort(second.portClass) ||
      !hasOutWarp(first, b) || !hasOutWarp(second, a)) {
    return TradeRoute{};
  }
  return tradeRoute(first.portClass, second.portClass);
}

}  // namespace covescope
