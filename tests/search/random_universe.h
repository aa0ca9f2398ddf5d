// A deterministic random universe for the search tests: a loosely connected
// background with pockets hung off it, so that every search rule is met (closed
// pockets, pockets with a second way in, one-way warps in and out, unexplored
// sectors, sectors with unknown or no warps). The same seed gives the same
// universe on every platform; the warps are marked one-way as a run marks them
// and, unless asked otherwise, sorted.
#pragma once

#include <cstdint>
#include <vector>

#include "base/console.h"
#include "support/test_support.h"
#include "universe/universe.h"
#include "universe/warp_passes.h"

namespace covescope {

struct RandomUniverseShape {
  std::uint16_t size = 200;
  std::uint32_t seed = 1;
  unsigned pocketCount = 12;
  unsigned maxPocketSize = 9;
  bool sortWarps = true;
  unsigned selfWarps = 0;  // sectors given a warp to themselves
};

// splitmix64: portable, unlike the standard distributions.
struct TestRandom {
  std::uint64_t state;
  explicit TestRandom(std::uint64_t seed) : state(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
};

inline void addRandomWarp(Universe& u, std::uint16_t from, std::uint16_t to) {
  if (sectorAt(u, from).outCount < MAX_OUT_WARPS) {
    addWarp(u, from, to);
  }
}

inline void addRandomTwoWay(Universe& u, std::uint16_t a, std::uint16_t b) {
  const bool roomA = sectorAt(u, a).outCount < MAX_OUT_WARPS || hasOutWarp(sectorAt(u, a), b);
  const bool roomB = sectorAt(u, b).outCount < MAX_OUT_WARPS || hasOutWarp(sectorAt(u, b), a);
  if (roomA && roomB) {
    addWarp(u, a, b);
    addWarp(u, b, a);
  }
}

// Requires: shape.size >= 20. The one-way pass and the sort print their
// counters unless /q is set, so they run under /q.
inline Universe buildRandomUniverse(const RandomUniverseShape& shape) {
  TestRandom rng(shape.seed * 7919ULL + shape.size);
  Universe u;
  createUniverse(u, shape.size);
  const std::uint16_t n = shape.size;
  // Pocket sectors are taken from the top of the range, the background is the
  // rest.
  std::vector<std::uint16_t> pocketSectors;
  std::uint32_t top = n;
  std::vector<std::vector<std::uint16_t>> pockets;
  for (unsigned p = 0; p < shape.pocketCount && top > n / 2; ++p) {
    const std::uint32_t length = 1 + rng.below(shape.maxPocketSize);
    std::vector<std::uint16_t> pocket;
    for (std::uint32_t i = 0; i < length && top > n / 2; ++i) {
      pocket.push_back(static_cast<std::uint16_t>(top--));
    }
    pockets.push_back(pocket);
  }
  const auto background = static_cast<std::uint16_t>(top);
  auto anyBackground = [&] { return static_cast<std::uint16_t>(1 + rng.below(background)); };

  // Background: a sparse random graph, mostly two-way.
  for (std::uint16_t s = 1; s <= background; ++s) {
    const std::uint32_t warps = 1 + rng.below(3);
    for (std::uint32_t k = 0; k < warps; ++k) {
      const std::uint16_t t = anyBackground();
      if (t == s) {
        continue;
      }
      if (rng.chance(85)) {
        addRandomTwoWay(u, s, t);
      } else {
        addRandomWarp(u, s, t);
      }
    }
  }
  // Pockets: a random tree of two-way warps hung off one background sector,
  // sometimes with a second way in, a one-way warp in or out, or a chord.
  for (const std::vector<std::uint16_t>& pocket : pockets) {
    addRandomTwoWay(u, anyBackground(), pocket[0]);
    for (std::size_t i = 1; i < pocket.size(); ++i) {
      addRandomTwoWay(u, pocket[rng.below(static_cast<std::uint32_t>(i))], pocket[i]);
    }
    const std::uint16_t inner = pocket[rng.below(static_cast<std::uint32_t>(pocket.size()))];
    const std::uint32_t kind = rng.below(8);
    if (kind == 0) {
      addRandomTwoWay(u, anyBackground(), inner);
    } else if (kind == 1) {
      addRandomWarp(u, anyBackground(), inner);
    } else if (kind == 2) {
      addRandomWarp(u, inner, anyBackground());
    } else if (kind == 3 && pocket.size() > 2) {
      addRandomWarp(u, inner, pocket[0]);
    }
  }
  for (unsigned k = 0; k < shape.selfWarps; ++k) {
    const auto s = static_cast<std::uint16_t>(1 + rng.below(n));
    addRandomWarp(u, s, s);
  }
  // Explored marks: every sector with out-warps, except a few that are known
  // only from course plots; a few explored dead ends without out-warps.
  for (std::uint16_t s = 1; s <= n; ++s) {
    Sector& sector = sectorAt(u, s);
    sector.explored = sector.outCount > 0 && !rng.chance(4) ? 1 : 0;
    if (sector.outCount == 0 && rng.chance(30)) {
      sector.explored = 1;
    }
  }
  ConsoleCapture silent;
  if (shape.sortWarps) {
    sortOutWarps(u);
  }
  setOneWayStatus(u);
  return u;
}

}  // namespace covescope
