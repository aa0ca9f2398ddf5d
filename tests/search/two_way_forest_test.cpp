// The two-way forest's answer, the size of a sector's two-way component once
// another sector is taken away, against a plain breadth-first count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "search/random_universe.h"
#include "search/search_graph.h"

namespace covescope {

namespace {

// Sectors joined to t by two-way warps (not marked one-way, to another sector)
// without passing through e, t itself included.
std::vector<std::uint32_t> sizesWithout(const SearchGraph& g, std::uint16_t e) {
  std::vector<std::uint32_t> size(std::size_t{g.sectorCount} + 1, 0);
  std::vector<std::uint32_t> component(std::size_t{g.sectorCount} + 1, 0);
  std::vector<std::uint16_t> queue;
  for (std::uint32_t start = 1; start <= g.sectorCount; ++start) {
    if (start == e || component[start] != 0) {
      continue;
    }
    queue.assign(1, static_cast<std::uint16_t>(start));
    component[start] = start;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      for (const Warp& w : g.outWarps(queue[head])) {
        if (w.oneWay == 0 && w.sector != e && w.sector != queue[head] && component[w.sector] == 0) {
          component[w.sector] = start;
          queue.push_back(w.sector);
        }
      }
    }
    for (const std::uint16_t s : queue) {
      size[s] = static_cast<std::uint32_t>(queue.size());
    }
  }
  return size;
}

// Every t against every e in `removed`.
void expectSizes(const Universe& u, const std::vector<std::uint16_t>& removed, unsigned threads,
                 const std::string& where) {
  const SearchGraph g = buildSearchGraph(u, false, threads, true);
  const TwoWayForest f = buildTwoWayForest(g, threads);
  for (const std::uint16_t e : removed) {
    const std::vector<std::uint32_t> expected = sizesWithout(g, e);
    for (std::uint32_t t = 1; t <= g.sectorCount; ++t) {
      if (t != e) {
        ASSERT_EQ(twoWaySizeWithout(f, e, static_cast<std::uint16_t>(t)), expected[t])
            << where << ": e " << e << ", t " << t;
      }
    }
  }
}

std::vector<std::uint16_t> everySector(std::uint16_t n) {
  std::vector<std::uint16_t> all;
  for (std::uint32_t s = 1; s <= n; ++s) {
    all.push_back(static_cast<std::uint16_t>(s));
  }
  return all;
}

TEST(TwoWayForestTest, HandBuiltShapes) {
  // 1-2-3-4 a chain, 4-5-6-4 a ring hung off its end, 6->7 one-way, 7<->8,
  // 9 alone with a warp to itself, 10<->11 a component of its own.
  Universe u;
  createUniverse(u, 11);
  for (const auto& [a, b] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
           {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 4}, {7, 8}, {10, 11}}) {
    addWarp(u, a, b);
    addWarp(u, b, a);
  }
  addWarp(u, 6, 7);
  addWarp(u, 9, 9);
  {
    ConsoleCapture silent;
    setOneWayStatus(u);
  }
  expectSizes(u, everySector(11), 1, "hand-built");
}

TEST(TwoWayForestTest, RandomUniversesOnAnyThreadCount) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    const RandomUniverseShape shape{
        .size = 300, .seed = seed, .pocketCount = 30, .maxPocketSize = 9, .selfWarps = 3};
    expectSizes(buildRandomUniverse(shape), everySector(shape.size), 1,
                "seed " + std::to_string(seed));
  }
  // Large enough that the passes share out their sectors: a sample of the
  // sectors taken away.
  const RandomUniverseShape shape{.size = 6000, .seed = 5, .pocketCount = 500, .maxPocketSize = 12};
  const Universe u = buildRandomUniverse(shape);
  std::vector<std::uint16_t> sample;
  for (std::uint32_t s = 1; s <= shape.size; s += 97) {
    sample.push_back(static_cast<std::uint16_t>(s));
  }
  for (const unsigned threads : {1U, 4U}) {
    expectSizes(u, sample, threads, std::to_string(threads) + " threads");
  }
}

}  // namespace

}  // namespace covescope
