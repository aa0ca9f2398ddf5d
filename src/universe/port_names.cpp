/*
 * Turns port class numbers and commodity bit sets into fixed words by table lookup. The class
 * functions bound every index, so a damaged value gets a placeholder or an empty text; the
 * commodity list is joined from the names picked bit by bit.
 */
#include "universe/port_names.h"

#include <bit>
#include <iterator>

#include "universe/universe.h"

namespace covescope {

namespace {

// Index = port class.
constexpr std::string_view PORT_TEXTS[] = {
    "     ", "(BBS)", "(BSB)", "(SBB)", "(SSB)", "(SBS)",
    "(BSS)", "(SSS)", "(BBB)", "( 9 )", "( 0 )",
};
constexpr std::string_view UNKNOWN_PORT_TEXT = "(\?\?\?)";

// Index = trading class; "" for the classes that trade nothing.
constexpr std::string_view CLASS_LETTERS[] = {"",    "BBS", "BSB", "SBB", "SSB",
                                              "SBS", "BSS", "SSS", "BBB"};

}  // namespace

std::string_view portClassText(unsigned portClass) {
  return portClass < std::size(PORT_TEXTS) ? PORT_TEXTS[portClass] : UNKNOWN_PORT_TEXT;
}

std::string_view portClassLetters(unsigned portClass) {
  return portClass < std::size(CLASS_LETTERS) ? CLASS_LETTERS[portClass] : std::string_view{};
}

std::string_view portClassName(unsigned portClass) {
  switch (portClass) {
    case PORT_NONE: return "";
    case PORT_STARDOCK: return "Stardock";
    case PORT_CLASS0: return "Class 0";
    default: break;
  }
  const std::string_view letters = portClassLetters(portClass);
  // Stardock and Class 0 also have no letters, so the switch must take them first; what is still
  // empty here is an unknown class.
  return letters.empty() ? std::string_view("???") : letters;
}

std::vector<std::string_view> commodityNames(unsigned commodities) {
  std::vector<std::string_view> names;
  for (unsigned c = 0; c < COMMODITY_COUNT; ++c) {
    // Bits above the third are ignored; 6 (binary 110) gives Organics, then Equipment.
    if ((commodities & (1U << c)) != 0) {
      names.push_back(COMMODITY_NAMES[c]);
    }
  }
  return names;
}

std::string commodityList(unsigned commodities) {
  const std::vector<std::string_view> names = commodityNames(commodities);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      // With three names, i = 1 puts ", " and i = 2 puts " and "; with two, only " and " is used.
      text += i + 1 == names.size() ? " and " : ", ";
    }
    text += names[i];
  }
  return text;
}

}  // namespace covescope
