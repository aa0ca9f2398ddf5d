// How every output names a port class and the three commodities: the report's
// five-character column, the letters, a player's name for the class, the
// commodities one by one and as a list. The words live here once, so that the
// report, the lists, the console lines, the web page and the JSON file can
// never spell one class two ways.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace covescope {

constexpr unsigned COMMODITY_COUNT = 3;
// In the order of the port listing's columns and of a class's letters.
constexpr std::string_view COMMODITY_NAMES[COMMODITY_COUNT] = {"Fuel Ore", "Organics", "Equipment"};

// The report's column, always five characters: five blanks for none, "(BBS)"
// .. "(BBB)" for 1..8, "( 9 )" for the Stardock, "( 0 )" for a Class 0 port
// and "(???)" for any other value (only a damaged database holds one).
std::string_view portClassText(unsigned portClass);

// "BBS" .. "BBB" for the trading classes 1..8 (Fuel Ore, Organics, Equipment;
// B buys, S sells); empty for any other class.
std::string_view portClassLetters(unsigned portClass);

// A class as a player names it: the letters, "Stardock", "Class 0"; "" for
// none and "???" for a value only a damaged database holds.
std::string_view portClassName(unsigned portClass);

// The names of the commodities whose bit is set (bit c = COMMODITY_NAMES[c]),
// in commodity order.
std::vector<std::string_view> commodityNames(unsigned commodities);

// The same as words: "Fuel Ore", "Organics and Equipment", "Fuel Ore,
// Organics and Equipment"; empty for none.
std::string commodityList(unsigned commodities);

}  // namespace covescope
