#include "universe/port_trade.h"

namespace covescope {

namespace {

// Index = port class; "" for classes that trade nothing.
constexpr std::string_view CLASS_LETTERS[9] = {"",    "BBS", "BSB", "SBB", "SSB",
                                               "SBS", "BSS", "SSS", "BBB"};

unsigned commoditiesMarked(unsigned portClass, char mark) {
  const std::string_view letters = portClassLetters(portClass);
  unsigned set = 0;
  for (unsigned c = 0; c < letters.size(); ++c) {
    if (letters[c] == mark) {
      set |= 1U << c;
    }
  }
  return set;
}

}  // namespace

std::string_view portClassLetters(unsigned portClass) {
  return isTradingPort(portClass) ? CLASS_LETTERS[portClass] : std::string_view{};
}

unsigned commoditiesSold(unsigned portClass) { return commoditiesMarked(portClass, 'S'); }

unsigned commoditiesBought(unsigned portClass) { return commoditiesMarked(portClass, 'B'); }

TradeRoute tradeRoute(unsigned portClassA, unsigned portClassB) {
  TradeRoute route;
  route.firstSells = commoditiesSold(portClassA) & commoditiesBought(portClassB);
  route.secondSells = commoditiesSold(portClassB) & commoditiesBought(portClassA);
  route.pair = route.firstSells != 0 && route.secondSells != 0;
  return route;
}

}  // namespace covescope
