/*
 * Checks how port class numbers and sets of commodities become display text, including numbers
 * that stand for no known class.
 */
#include "universe/port_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace covescope {

namespace {

using ::testing::ElementsAre;

TEST(PortNamesTest, EveryClassHasOneTextLettersAndName) {
  struct Case {
    unsigned portClass;
    const char* text;
    const char* letters;
    const char* name;
  };
  const Case cases[] = {
      {0, "     ", "", ""},         {1, "(BBS)", "BBS", "BBS"},    {2, "(BSB)", "BSB", "BSB"},
      {3, "(SBB)", "SBB", "SBB"},   {4, "(SSB)", "SSB", "SSB"},    {5, "(SBS)", "SBS", "SBS"},
      {6, "(BSS)", "BSS", "BSS"},   {7, "(SSS)", "SSS", "SSS"},    {8, "(BBB)", "BBB", "BBB"},
      {9, "( 9 )", "", "Stardock"}, {10, "( 0 )", "", "Class 0"},  {11, "(\?\?\?)", "", "???"},
      {255, "(\?\?\?)", "", "???"}, {1000, "(\?\?\?)", "", "???"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(portClassText(c.portClass), c.text) << c.portClass;
    EXPECT_EQ(portClassLetters(c.portClass), c.letters) << c.portClass;
    EXPECT_EQ(portClassName(c.portClass), c.name) << c.portClass;
  }
}

TEST(PortNamesTest, CommoditiesInColumnOrder) {
  // Bit 0 is Fuel Ore, bit 1 Organics and bit 2 Equipment, so 0b101 leaves out Organics.
  EXPECT_THAT(commodityNames(0b101), ElementsAre("Fuel Ore", "Equipment"));
  EXPECT_TRUE(commodityNames(0).empty());
  EXPECT_EQ(commodityList(0), "");
  EXPECT_EQ(commodityList(0b010), "Organics");
  EXPECT_EQ(commodityList(0b101), "Fuel Ore and Equipment");
  EXPECT_EQ(commodityList(0b111), "Fuel Ore, Organics and Equipment");
}

}  // namespace

}  // namespace covescope
