#include "search/search_graph.h"

#include <algorithm>
#include <array>
#include <memory>

#include "base/parallel.h"

namespace covescope {

namespace {

// A sector on the walk's path: its two-way neighbours (0 after the last) and
// the walk's state, kept on the path itself so that going back up the path
// reads it in the order it was written, not at random.
struct PathStep {
  std::uint16_t neighbours[MAX_OUT_WARPS];
  std::uint16_t sector;
  std::uint16_t order;
  std::uint16_t low;
  std::uint16_t subtree;
  std::uint16_t cutOff;
  std::uint16_t children;  // entered from this sector so far
  std::uint8_t next;       // index of the next neighbour to try
};

// What the walk learnt of a sector, by preorder number: the sectors of a
// subtree hold consecutive numbers, so the walk writes these close together.
struct Learnt {
  std::uint16_t low;
  std::uint16_t subtree;
  std::uint16_t cutOff;
  std::uint16_t parent;
  std::uint16_t sibling;   // children of the parent entered before it
  std::uint16_t children;  // its own
};

}  // namespace

// Preorder, low points and subtree sizes of the two-way graph, by an explicit
// stack (a chain of 65535 sectors would overflow the call stack).
//
// The walk is bound by memory latency. Each step down reads the entered
// sector's neighbours, at random, and each neighbour's preorder number, at
// random; so the neighbours come gathered in 12 bytes a sector (the graph's
// two-way lists), and the numbers are an array of their own, 128 KB: together
// they stay mostly in the walking core's own cache. Everything else the walk
// keeps on its path or writes by preorder number, and the nodes are filled in
// from that afterwards.
TwoWayForest buildTwoWayForest(const SearchGraph& g, unsigned threads) {
  const std::uint32_t n = g.sectorCount;
  using Neighbours = std::array<std::uint16_t, MAX_OUT_WARPS>;
  const Neighbours* const neighbours = g.twoWay.get();
  std::vector<std::uint16_t> orderOf(std::size_t{n} + 1, 0);
  std::vector<std::uint16_t> byOrder(std::size_t{n} + 1, 0);
  auto learnt = std::make_unique_for_overwrite<Learnt[]>(std::size_t{n} + 1);
  auto path = std::make_unique_for_overwrite<PathStep[]>(std::size_t{n} + 1);
  TwoWayForest forest;
  std::vector<TwoWayNode>& node = forest.nodes;
  node.assign(std::size_t{n} + 2, TwoWayNode{});
  std::uint32_t order = 0;
  std::uint32_t depth = 0;  // path[1 .. depth] is the path; path[0] is unused
  auto enter = [&](std::uint16_t v, std::uint16_t sibling) {
    ++order;
    orderOf[v] = static_cast<std::uint16_t>(order);
    byOrder[order] = v;
    learnt[order].sibling = sibling;
    PathStep& step = path[++depth];
    const Neighbours& list = neighbours[v];
    std::copy(list.begin(), list.end(), step.neighbours);
    step.sector = v;
    step.order = step.low = static_cast<std::uint16_t>(order);
    step.subtree = 1;
    step.cutOff = 0;
    step.children = 0;
    step.next = 0;
    // The walk looks at each neighbour next, and goes on from one of them:
    // asking for their lists now lets the memory fetch them side by side
    // instead of one after the other.
    for (unsigned k = 0; k < MAX_OUT_WARPS && list[k] != 0; ++k) {
      __builtin_prefetch(&neighbours[list[k]]);
    }
  };
  // The preorder number of each component's root, in order.
  std::vector<std::uint32_t> componentFirsts;
  for (std::uint32_t root = 1; root <= n; ++root) {
    if (orderOf[root] != 0) {
      continue;
    }
    componentFirsts.push_back(order + 1);
    enter(static_cast<std::uint16_t>(root), 0);
    while (depth != 0) {
      PathStep& at = path[depth];
      const std::uint16_t parent = depth > 1 ? path[depth - 1].sector : 0;
      if (at.next < MAX_OUT_WARPS && at.neighbours[at.next] != 0) {
        const std::uint16_t w = at.neighbours[at.next++];
        const std::uint16_t seen = orderOf[w];
        if (seen == 0) {
          enter(w, at.children++);
        } else if (w != parent) {
          at.low = std::min(at.low, seen);
        }
        continue;
      }
      Learnt& l = learnt[at.order];
      l.low = at.low;
      l.subtree = at.subtree;
      l.cutOff = at.cutOff;
      l.parent = parent;
      l.children = at.children;
      --depth;
      if (depth != 0) {
        PathStep& up = path[depth];
        up.low = std::min(up.low, at.low);
        up.subtree = static_cast<std::uint16_t>(up.subtree + at.subtree);
        if (at.low >= up.order) {
          up.cutOff = static_cast<std::uint16_t>(up.cutOff + at.subtree);
        }
      }
    }
  }
  componentFirsts.push_back(order + 1);
  // The nodes from what the walk learnt; every sector has its own number, so
  // each range of numbers writes only its own sectors' nodes. The children
  // counts go to childBegin first, to be summed up.
  forSectorRanges(n, threads, [&](std::uint32_t first, std::uint32_t last) {
    std::size_t c = static_cast<std::size_t>(
        std::upper_bound(componentFirsts.begin(), componentFirsts.end(), first) -
        componentFirsts.begin() - 1);
    for (std::uint32_t k = first; k <= last; ++k) {
      if (k == componentFirsts[c + 1]) {
        ++c;
      }
      const Learnt& l = learnt[k];
      TwoWayNode& at = node[byOrder[k]];
      at.order = static_cast<std::uint16_t>(k);
      at.low = l.low;
      at.subtree = l.subtree;
      at.cutOff = l.cutOff;
      at.componentFirst = static_cast<std::uint16_t>(componentFirsts[c]);
      at.componentSize = static_cast<std::uint16_t>(componentFirsts[c + 1] - componentFirsts[c]);
      at.childBegin = l.children;
    }
  });
  // Each sector's children start where the children of the sectors before it end.
  std::uint32_t sum = 0;
  for (std::uint32_t s = 1; s <= n + 1; ++s) {
    const std::uint32_t count = node[s].childBegin;
    node[s].childBegin = static_cast<std::uint16_t>(sum);
    sum += count;
  }
  // Each child at its place among its parent's, in preorder.
  forest.children.resize(sum);
  forSectorRanges(n, threads, [&](std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t k = first; k <= last; ++k) {
      const Learnt& l = learnt[k];
      if (l.parent != 0) {
        forest.children[node[l.parent].childBegin + l.sibling] = byOrder[k];
      }
    }
  });
  return forest;
}

SearchGraph buildSearchGraph(const Universe& universe, bool avoidUnexplored, unsigned threads,
                             bool withTwoWay) {
  SearchGraph g;
  const std::uint32_t n = universe.sectorCount;
  g.sectorCount = n;
  sealInWarps(universe);  // before any thread reads the lists
  g.sectors = universe.sectors.data();
  if (universe.inBegin.empty()) {
    g.noInWarps.assign(std::size_t{n} + 2, 0);
    g.inBegin = g.noInWarps.data();
  } else {
    g.inBegin = universe.inBegin.data();
    g.inWarps = universe.inList.data();
  }
  g.expandable.resize(std::size_t{n} + 1);
  g.expandable[0] = 0;
  // The neighbour test of every sector first, one byte each: the second pass
  // looks it up for targets anywhere in the universe, and 64 KB stay in the
  // nearest caches where the sectors' records would not.
  std::vector<std::uint8_t> neighbourOk(std::size_t{n} + 1);
  forSectorRanges(n, threads, [&](std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t s = first; s <= last; ++s) {
      const Sector& sector = sectorAt(universe, s);
      neighbourOk[s] = (avoidUnexplored ? sector.explored != 0 : sector.outCount > 0) ? 1 : 0;
    }
  });
  if (withTwoWay) {
    // Left uninitialised: the pass below writes every entry, its pages
    // touched first by the threads that fill them.
    g.twoWay = std::make_unique_for_overwrite<std::array<std::uint16_t, MAX_OUT_WARPS>[]>(
        std::size_t{n} + 1);
    g.twoWay[0] = {};
  }
  // Each range writes only its own sectors' entries.
  forSectorRanges(n, threads, [&](std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t s = first; s <= last; ++s) {
      const Sector& sector = sectorAt(universe, s);
      bool ok =
          avoidUnexplored ? sector.explored != 0 : (sector.explored != 0 || sector.outCount > 0);
      for (const Warp& w : g.outWarps(s)) {
        ok = ok && neighbourOk[w.sector] != 0;
      }
      g.expandable[s] = ok ? 1 : 0;
      if (withTwoWay) {
        std::array<std::uint16_t, MAX_OUT_WARPS> list{};
        unsigned count = 0;
        for (const Warp& w : g.outWarps(s)) {
          if (w.oneWay == 0 && w.sector != s) {
            list[count++] = w.sector;
          }
        }
        g.twoWay[s] = list;
      }
    }
  });
  return g;
}

}  // namespace covescope
