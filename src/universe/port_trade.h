// What a port buys and sells, and which two ports trade with each other.
//
// A trading port's class (1..8) says for each of the three commodities, in the
// order Fuel Ore, Organics, Equipment, whether it buys (B) or sells (S) it.
// Two ports make a trading pair when each sells a commodity the other buys and
// buys one the other sells: a trader carries one commodity each way.
#pragma once

#include <cstdint>

#include "universe/port_names.h"
#include "universe/universe.h"

namespace covescope {

// True for the eight trading classes (not the Stardock, a Class 0 port, none).
constexpr bool isTradingPort(unsigned portClass) { return portClass >= 1 && portClass <= 8; }

// Bit c set: the port sells commodity c (0 Fuel Ore, 1 Organics, 2 Equipment).
// 0 for a class that is not a trading port.
unsigned commoditiesSold(unsigned portClass);
// Bit c set: the port buys commodity c.
unsigned commoditiesBought(unsigned portClass);

// The commodities two ports trade, each carried one way.
struct TradeRoute {
  bool pair = false;         // each sells one the other buys, and buys one it sells
  unsigned firstSells = 0;   // bit set: commodities a sells and b buys
  unsigned secondSells = 0;  // bit set: commodities b sells and a buys
};
TradeRoute tradeRoute(unsigned portClassA, unsigned portClassB);

// The one rule of a port pair: two trading ports joined by warps both ways (a
// to b and b to a) that trade with each other. route.pair is false for any
// other two sectors. Requires both numbers in 1..sectorCount.
TradeRoute portPairRoute(const Universe& universe, std::uint16_t a, std::uint16_t b);

}  // namespace covescope
