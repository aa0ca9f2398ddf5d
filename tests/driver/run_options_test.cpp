#include "driver/run_options.h"

#include <gtest/gtest.h>

#include "driver/settings.h"

namespace covescope {

namespace {

// The settings the page and the JSON file show are the values parsed, not the
// texts typed: 2.3 as the float the search uses, shown as its shortest
// decimal rather than 2.299999952316284.
TEST(RunOptions, RunSettingsAreTheParsedValues) {
  const RunOptions run = runOptionsFrom(
      parseCommandLine({"/min:3", "/max:40", "/maxent:2", "/entmult:2.3", "/bogus", "/tunnel",
                        "/avoidunex", "/from:77", "/maxbub:500", "/stardock:12", "/sectfile:s.txt"},
                       BuildVariant{true}));
  const RunSettings& s = run.facts.settings;
  EXPECT_EQ(s.min, 3U);
  EXPECT_EQ(s.max, 40U);
  EXPECT_EQ(s.maxEntrances, 2U);
  EXPECT_EQ(s.entranceMultiplier, 2.3);
  EXPECT_TRUE(s.bogus && s.tunnel && s.avoidUnexplored);
  EXPECT_EQ(s.fromSector, 77);
  EXPECT_EQ(s.maxBubbles, 500U);
  // The Stardock and Class 0 sectors are the universe's, known only once the
  // inputs are read.
  EXPECT_FALSE(s.stardock.has_value());
  EXPECT_TRUE(s.class0.empty());

  const RunSettings defaults =
      runOptionsFrom(parseCommandLine({"/sectfile:s.txt"}, BuildVariant{false})).facts.settings;
  EXPECT_EQ(defaults.min, 5U);
  EXPECT_EQ(defaults.max, 50U);
  EXPECT_EQ(defaults.entranceMultiplier, 2.0);
  EXPECT_FALSE(defaults.fromSector.has_value());
  EXPECT_EQ(defaults.maxBubbles, 1024U);
}

}  // namespace

}  // namespace covescope
