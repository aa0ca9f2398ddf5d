#include "search/search_graph.h"

#include "base/parallel.h"

namespace covescope {

// Preorder, low points and subtree sizes of the two-way graph, by an explicit
// stack (a chain of 65535 sectors would overflow the call stack).
TwoWayForest buildTwoWayForest(const SearchGraph& g) {
  const std::uint32_t n = g.sectorCount;
  // The walk's own state, kept small: it is looked up at random.
  struct Visit {
    std::uint16_t order = 0;
    std::uint16_t low = 0;
    std::uint16_t subtree = 0;
    std::uint16_t cutOff = 0;
    std::uint16_t parent = 0;
    std::uint8_t next = 0;  // index of the next two-way neighbour to try
  };
  std::vector<Visit> visit(n + 1);
  std::vector<std::uint16_t> byOrder(n + 1, 0);
  std::vector<std::uint16_t> stack;
  std::uint32_t order = 0;
  TwoWayForest forest;
  std::vector<TwoWayNode>& node = forest.nodes;
  node.assign(n + 2, TwoWayNode{});
  for (std::uint32_t root = 1; root <= n; ++root) {
    if (visit[root].order != 0) {
      continue;
    }
    const std::uint32_t firstOrder = order + 1;
    auto enter = [&](std::uint32_t v, std::uint32_t from) {
      Visit& at = visit[v];
      at.order = at.low = static_cast<std::uint16_t>(++order);
      at.subtree = 1;
      at.parent = static_cast<std::uint16_t>(from);
      byOrder[order] = static_cast<std::uint16_t>(v);
      stack.push_back(static_cast<std::uint16_t>(v));
      // The walk looks at each neighbour next, and goes on from one of them:
      // asking for their records now lets the memory fetch them side by side
      // instead of one after the other.
      for (const Warp& w : g.outWarps(v)) {
        __builtin_prefetch(&visit[w.sector]);
        __builtin_prefetch(&g.sectors[w.sector - 1]);
      }
    };
    enter(root, 0);
    while (!stack.empty()) {
      const std::uint16_t v = stack.back();
      Visit& at = visit[v];
      const std::span<const Warp> outs = g.outWarps(v);
      // The next two-way neighbour: a warp not marked one-way, to another sector.
      while (at.next < outs.size() && (outs[at.next].oneWay != 0 || outs[at.next].sector == v)) {
        ++at.next;
      }
      if (at.next < outs.size()) {
        const std::uint16_t w = outs[at.next++].sector;
        if (visit[w].order == 0) {
          enter(w, v);
        } else if (w != at.parent) {
          at.low = std::min(at.low, visit[w].order);
        }
        continue;
      }
      stack.pop_back();
      if (at.parent != 0) {
        Visit& up = visit[at.parent];
        up.low = std::min(up.low, at.low);
        up.subtree = static_cast<std::uint16_t>(up.subtree + at.subtree);
        if (at.low >= up.order) {
          up.cutOff = static_cast<std::uint16_t>(up.cutOff + at.subtree);
        }
      }
    }
    for (std::uint32_t k = firstOrder; k <= order; ++k) {
      node[byOrder[k]].componentFirst = static_cast<std::uint16_t>(firstOrder);
      node[byOrder[k]].componentSize = visit[root].subtree;
    }
  }
  // The nodes, then the children lists, each in preorder: count, sum up, then
  // place in preorder.
  for (std::uint32_t s = 1; s <= n; ++s) {
    node[s].order = visit[s].order;
    node[s].low = visit[s].low;
    node[s].subtree = visit[s].subtree;
    node[s].cutOff = visit[s].cutOff;
    if (visit[s].parent != 0) {
      ++node[visit[s].parent + 1].childBegin;
    }
  }
  for (std::uint32_t s = 1; s <= n + 1; ++s) {
    node[s].childBegin = static_cast<std::uint16_t>(node[s].childBegin + node[s - 1].childBegin);
  }
  forest.children.resize(node[n + 1].childBegin);
  std::vector<std::uint32_t> fill(n + 1);
  for (std::uint32_t s = 1; s <= n; ++s) {
    fill[s] = node[s].childBegin;
  }
  for (std::uint32_t k = 1; k <= order; ++k) {
    const std::uint16_t v = byOrder[k];
    if (visit[v].parent != 0) {
      forest.children[fill[visit[v].parent]++] = v;
    }
  }
  return forest;
}

SearchGraph buildSearchGraph(const Universe& universe, bool avoidUnexplored, unsigned threads) {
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
    }
  });
  return g;
}

}  // namespace covescope
