// The candidate's member marks, which a new generation empties at once.
#include "search/candidate_growth.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "search/search_graph.h"
#include "search/search_options.h"
#include "universe/universe.h"

namespace covescope {

namespace {

TEST(WorkerMarks, AWrappedGenerationForgetsEveryEarlierMember) {
  // Generations are 16 bits: after the last one the marks must be cleared,
  // or a sector marked long ago would read as a member of the new first
  // generation, and one marked in the last as a member for ever.
  Universe universe;
  createUniverse(universe, 100);
  const SearchGraph graph = buildSearchGraph(universe, false, 1, false);
  const GrowthRules rules = growthRules(SearchOptions{});
  Worker w(universe, graph, rules);
  w.nextGeneration();
  w.appendMember(9);  // generation 1, long ago
  w.generation = std::numeric_limits<std::uint16_t>::max() - 1;
  w.nextGeneration();  // the last generation before the numbers wrap
  w.appendMember(7);
  ASSERT_TRUE(w.isMember(7));
  ASSERT_FALSE(w.isMember(9));
  w.nextGeneration();
  EXPECT_EQ(w.generation, 1U);
  for (std::uint16_t s = 1; s <= 100; ++s) {
    EXPECT_FALSE(w.isMember(s)) << s;
  }
  w.appendMember(9);
  EXPECT_TRUE(w.isMember(9));
  EXPECT_FALSE(w.isMember(7));
}

}  // namespace

}  // namespace covescope
