// The universe's warps as the search reads them, and the two-way forest.
//
// SearchGraph gives the search the universe's warp lists and folds the member
// and neighbour tests of a growth into one flag per sector. TwoWayForest is a depth-first forest of
// the two-way graph (sectors joined by warps in both directions, neither marked one-way): any
// growth from a sector takes in at least its part of that graph, so the sizes
// tell at once when a growth must outgrow the member capacity. Both are built
// once per search and only read afterwards, so every worker shares them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "universe/universe.h"

namespace covescope {

// The search reads the universe's own warp lists: its sectors' out-warps and
// its flat in-warp lists, sealed before the graph is made and unchanged while
// it lives. A warp that is not marked one-way is two-way once the one-way pass
// has run (its target warps back, and that warp is not marked either), except
// a sector's warp to itself.
struct SearchGraph {
  std::uint32_t sectorCount = 0;
  const Sector* sectors = nullptr;         // sector s at sectors[s - 1]
  const std::uint32_t* inBegin = nullptr;  // in-warps of s: inWarps[inBegin[s] .. inBegin[s+1])
  const Warp* inWarps = nullptr;
  // 1 when s passes the member test and every target of its out-warps passes
  // the neighbour test. Expanding a member without it always fails, and a
  // failed expansion ends its candidate whichever test failed first.
  std::vector<std::uint8_t> expandable;
  // In-warp offsets of a universe without any warp, all zero.
  std::vector<std::uint32_t> noInWarps;
  // When asked for, each sector's two-way neighbours (the targets of its
  // warps not marked one-way, but itself) in out-warp order, 0 after the
  // last: what the two-way forest walks, 12 bytes a sector. Index = sector.
  std::unique_ptr<std::array<std::uint16_t, MAX_OUT_WARPS>[]> twoWay;

  std::span<const Warp> outWarps(std::uint32_t s) const {
    const Sector& sector = sectors[s - 1];
    return {sector.outWarps, sector.outCount};
  }
};

// The member test: with avoidUnexplored a sector must be explored, without it
// explored or with an out-warp. The neighbour test on every out-warp target:
// explored with avoidUnexplored, an out-warp without. Requires one-way flags
// set. The ranges of sectors are built in up to `threads` threads, with the
// two-way neighbour lists when withTwoWay. The graph refers to the universe,
// which must outlive it unchanged.
SearchGraph buildSearchGraph(const Universe& universe, bool avoidUnexplored, unsigned threads,
                             bool withTwoWay);

// One sector's place in the forest. A universe has at most 65,535 sectors,
// so every count and preorder number fits 16 bits: the search looks nodes up
// at random on every growth step, and 14 bytes a node keep more of them in
// the memory caches than 28 did.
struct TwoWayNode {
  std::uint16_t order = 0;           // preorder number from 1
  std::uint16_t low = 0;             // lowest preorder the subtree reaches by one back edge
  std::uint16_t subtree = 0;         // sectors in the subtree
  std::uint16_t componentFirst = 0;  // preorder of the component's root
  std::uint16_t componentSize = 0;
  // Sectors of the child subtrees that lose touch with the rest of the
  // component when this sector is taken away.
  std::uint16_t cutOff = 0;
  std::uint16_t childBegin = 0;  // children: children[childBegin .. next sector's childBegin)
};

// It only ever proves that a growth is too big, so the bubbles stored do not
// depend on it, only the time taken.
struct TwoWayForest {
  std::vector<TwoWayNode> nodes;        // index = sector number, one more at the end
  std::vector<std::uint16_t> children;  // each sector's forest children in preorder
};

// Requires the graph's two-way lists. The nodes are filled in from the walk
// in up to `threads` threads.
TwoWayForest buildTwoWayForest(const SearchGraph& g, unsigned threads);

// Sectors of t's two-way component once e is taken away. Requires t != e.
// Asked for on every growth step, hence here to be inlined.
inline std::uint32_t twoWaySizeWithout(const TwoWayForest& f, std::uint16_t e, std::uint16_t t) {
  const TwoWayNode& ne = f.nodes[e];
  const TwoWayNode& nt = f.nodes[t];
  if (nt.componentFirst != ne.componentFirst) {
    return nt.componentSize;
  }
  // What stays joined to the part above e (nothing when e is the root).
  const std::uint32_t rest = std::uint32_t{ne.componentSize} - 1 - ne.cutOff;
  if (nt.order < ne.order || std::uint32_t{nt.order} >= std::uint32_t{ne.order} + ne.subtree) {
    return rest;
  }
  // Below e: in the subtree of the last child of e visited before t.
  const std::uint16_t* first = f.children.data() + ne.childBegin;
  const std::uint16_t* last = f.children.data() + f.nodes[e + 1].childBegin;
  const std::uint16_t* after =
      std::upper_bound(first, last, nt.order,
                       [&](std::uint32_t o, std::uint16_t c) { return o < f.nodes[c].order; });
  const TwoWayNode& child = f.nodes[*(after - 1)];
  return child.low >= ne.order ? child.subtree : rest;
}

}  // namespace covescope
