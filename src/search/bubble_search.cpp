#include "search/bubble_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/console.h"
#include "base/errors.h"
#include "base/parallel.h"
#include "base/platform.h"
#include "driver/settings.h"

namespace {

// Entrances a worker takes at a time: small enough that the counter and the
// space key stay responsive and the load stays even across workers, large
// enough that taking one costs nothing next to searching it.
constexpr std::uint32_t ENTRANCES_PER_CHUNK = 32;
// How often the merging thread looks at the keyboard while it waits.
constexpr auto KEY_POLL_INTERVAL = std::chrono::milliseconds(10);
// The time-critical class yields the processor once every this many entrances.
constexpr std::uint32_t SLEEP_EVERY_ENTRANCES = 100;
constexpr std::uint32_t TIME_CRITICAL_CLASS = 3;
constexpr int SPACE_KEY = 32;

// The settings the search reads, taken once so that workers share no globals.
struct SearchOptions {
  std::uint32_t capacity = 0;  // memberCapacity()
  std::uint32_t minSectors = 0;
  std::uint32_t maxEntrances = 0;
  double entranceMultiplier = 0;  // the 32-bit value, widened without rounding
  std::uint32_t maxBubbles = 0;
  std::uint32_t universeSize = 0;
  bool tunnel = false;
  bool bogus = false;
  bool quiet = false;
  bool sleepEvery100 = false;
};

SearchOptions readSearchOptions(const Universe& universe) {
  SearchOptions o;
  o.capacity = memberCapacity();
  o.minSectors = settings.minSectors;
  o.maxEntrances = settings.maxEntrances;
  o.entranceMultiplier = static_cast<double>(settings.entranceMultiplier);
  o.maxBubbles = settings.maxBubbles;
  o.universeSize = universe.sectorCount;
  o.tunnel = settings.tunnel;
  o.bogus = settings.bogus;
  o.quiet = consoleIsQuiet();
  o.sleepEvery100 = buildVariant.wide && settings.priorityClass == TIME_CRITICAL_CLASS;
  return o;
}

// A packed warp: the other sector in the low 16 bits, flags above.
constexpr std::uint32_t ONE_WAY_BIT = 1U << 16;
// Out-warps only: the target warps back and neither warp is marked one-way.
constexpr std::uint32_t TWO_WAY_BIT = 1U << 17;
inline std::uint16_t warpSector(std::uint32_t w) { return static_cast<std::uint16_t>(w); }
inline bool warpOneWay(std::uint32_t w) { return (w & ONE_WAY_BIT) != 0; }

// One sector's place in a depth-first forest of the two-way graph (sectors
// joined by warps in both directions, neither marked one-way). Any growth from a
// sector takes in at least its part of this graph, so the sizes tell at once
// when a growth must outgrow memberCapacity.
struct TwoWayNode {
  std::uint32_t order = 0;           // preorder number from 1
  std::uint32_t low = 0;             // lowest preorder the subtree reaches by one back edge
  std::uint32_t subtree = 0;         // sectors in the subtree
  std::uint32_t componentFirst = 0;  // preorder of the component's root
  std::uint32_t componentSize = 0;
  // Sectors of the child subtrees that lose touch with the rest of the
  // component when this sector is taken away.
  std::uint32_t cutOff = 0;
  std::uint32_t childBegin = 0;  // children: children[childBegin .. next sector's childBegin)
};

// A sector's two-way neighbours, in out-warp order.
struct TwoWayList {
  std::uint16_t sectors[MAX_OUT_WARPS] = {};
  std::uint8_t count = 0;
};

// The universe's warps in two flat arrays indexed by sector number, with the
// member and neighbour tests folded into one flag per sector. Built once per
// search and only read afterwards, so every worker shares it.
struct SearchGraph {
  std::uint32_t sectorCount = 0;
  std::vector<std::uint32_t> outBegin;  // out-warps of s: outWarps[outBegin[s] .. outBegin[s+1])
  std::vector<std::uint32_t> outWarps;  // in stored order
  std::vector<std::uint32_t> inBegin;   // the same for in-warps
  std::vector<std::uint32_t> inWarps;
  // 1 when s passes the member test and every target of its out-warps passes
  // the neighbour test. Expanding a member without it always fails, and a
  // failed expansion ends its candidate whichever test failed first.
  std::vector<std::uint8_t> expandable;
  std::vector<TwoWayList> twoWayLists;  // index = sector number
};

// Only used by searches with one entrance, where it spares most growth walks.
// It only ever proves that a growth is too big, so the bubbles stored do not
// depend on it, only the time taken.
struct TwoWayForest {
  std::vector<TwoWayNode> nodes;        // index = sector number, one more at the end
  std::vector<std::uint16_t> children;  // each sector's forest children in preorder
};

// Preorder, low points and subtree sizes of the two-way graph, by an explicit
// stack (a chain of 65535 sectors would overflow the call stack).
TwoWayForest buildTwoWayForest(const SearchGraph& g) {
  const std::uint32_t n = g.sectorCount;
  // The walk's own state, kept small: it is looked up at random.
  struct Visit {
    std::uint32_t order = 0;
    std::uint32_t low = 0;
    std::uint32_t subtree = 0;
    std::uint32_t cutOff = 0;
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
      at.order = at.low = ++order;
      at.subtree = 1;
      at.parent = static_cast<std::uint16_t>(from);
      byOrder[order] = static_cast<std::uint16_t>(v);
      stack.push_back(static_cast<std::uint16_t>(v));
      // The walk looks at each neighbour next, and goes on from one of them:
      // asking for their records now lets the memory fetch them side by side
      // instead of one after the other.
      const TwoWayList& near = g.twoWayLists[v];
      for (unsigned i = 0; i < near.count; ++i) {
        __builtin_prefetch(&visit[near.sectors[i]]);
        __builtin_prefetch(&g.twoWayLists[near.sectors[i]]);
      }
    };
    enter(root, 0);
    while (!stack.empty()) {
      const std::uint16_t v = stack.back();
      Visit& at = visit[v];
      const TwoWayList& near = g.twoWayLists[v];
      if (at.next < near.count) {
        const std::uint16_t w = near.sectors[at.next++];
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
        up.subtree += at.subtree;
        if (at.low >= up.order) {
          up.cutOff += at.subtree;
        }
      }
    }
    for (std::uint32_t k = firstOrder; k <= order; ++k) {
      node[byOrder[k]].componentFirst = firstOrder;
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
    node[s].childBegin += node[s - 1].childBegin;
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

// Sectors of t's two-way component once e is taken away. Requires t != e.
std::uint32_t twoWaySizeWithout(const TwoWayForest& f, std::uint16_t e, std::uint16_t t) {
  const TwoWayNode& ne = f.nodes[e];
  const TwoWayNode& nt = f.nodes[t];
  if (nt.componentFirst != ne.componentFirst) {
    return nt.componentSize;
  }
  // What stays joined to the part above e (nothing when e is the root).
  const std::uint32_t rest = ne.componentSize - 1 - ne.cutOff;
  if (nt.order < ne.order || nt.order >= ne.order + ne.subtree) {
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

SearchGraph buildSearchGraph(const Universe& universe, unsigned threads) {
  const bool avoidUnexplored = settings.avoidUnexplored;
  SearchGraph g;
  const std::uint32_t n = universe.sectorCount;
  g.sectorCount = n;
  g.outBegin.assign(n + 2, 0);
  g.inBegin.assign(n + 2, 0);
  g.expandable.assign(n + 1, 0);
  for (std::uint32_t s = 1; s <= n; ++s) {
    const Sector& sector = sectorAt(universe, s);
    g.outBegin[s + 1] = g.outBegin[s] + sector.outCount;
    g.inBegin[s + 1] = g.inBegin[s] + sector.inCount();
  }
  g.twoWayLists.resize(n + 1);
  g.outWarps.resize(g.outBegin[n + 1]);
  g.inWarps.resize(g.inBegin[n + 1]);
  auto neighbourOk = [&](std::uint16_t t) {
    const Sector& target = sectorAt(universe, t);
    return avoidUnexplored ? target.explored != 0 : target.outCount > 0;
  };
  // Each range writes only its own sectors' entries.
  forSectorRanges(n, threads, [&](std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t s = first; s <= last; ++s) {
      const Sector& sector = sectorAt(universe, s);
      // The targets lie anywhere in the universe: asking for their records at
      // once lets the memory fetch them side by side.
      for (unsigned j = 0; j < sector.outCount; ++j) {
        __builtin_prefetch(&sectorAt(universe, sector.outWarps[j].sector));
      }
      bool ok =
          avoidUnexplored ? sector.explored != 0 : (sector.explored != 0 || sector.outCount > 0);
      std::uint32_t* out = g.outWarps.data() + g.outBegin[s];
      for (unsigned j = 0; j < sector.outCount; ++j) {
        const Warp& w = sector.outWarps[j];
        ok = ok && neighbourOk(w.sector);
        std::uint32_t packed = w.sector | (w.oneWay != 0 ? ONE_WAY_BIT : 0);
        if (w.oneWay == 0 && w.sector != s) {
          const Sector& target = sectorAt(universe, w.sector);
          for (unsigned m = 0; m < target.outCount; ++m) {
            if (target.outWarps[m].sector == s) {
              if (target.outWarps[m].oneWay == 0) {
                packed |= TWO_WAY_BIT;
                TwoWayList& near = g.twoWayLists[s];
                near.sectors[near.count++] = w.sector;
              }
              break;
            }
          }
        }
        out[j] = packed;
      }
      std::uint32_t* in = g.inWarps.data() + g.inBegin[s];
      for (const Warp& w : sector.inWarps) {
        *in++ = w.sector | (w.oneWay != 0 ? ONE_WAY_BIT : 0);
      }
      g.expandable[s] = ok ? 1 : 0;
    }
  });
  return g;
}

// What is known about the growth from one inside target of the current
// entrance, the entrance itself never entered. Every member of a closed
// candidate lies in the union of these growths, so they tell early which splits
// cannot close.
struct Reach {
  bool known = false;
  // Too many sectors for memberCapacity, or one that fails its expansion: a
  // candidate holding this target cannot close.
  bool doomed = false;
  std::uint8_t hits = 0;   // bit j: the growth meets the entrance's out-warp j
  std::uint32_t size = 0;  // sectors reached (when not doomed)
};

// The working state of one search thread.
struct Worker {
  const SearchGraph& graph;
  const SearchOptions& options;

  // mark[s] == generation: s is a member of the current candidate (or reached
  // by the current growth walk). A new generation empties the set at once.
  std::vector<std::uint32_t> mark;
  std::uint32_t generation = 0;
  // slot[s] = j + 1 when s is the target of the current entrance's out-warp j,
  // else 0. Set per entrance; the outside warps of a split are then a mask.
  std::vector<std::uint8_t> slot;

  // The current candidate: members[0 .. memberCount), its one-way exits and
  // oneWayEntry. Sized once; the capacity tests keep memberCount <= capacity.
  std::vector<std::uint16_t> members;
  std::uint32_t memberCount = 0;
  std::vector<std::uint16_t> oneWayExits;
  std::uint8_t oneWayEntry = 0;

  std::uint16_t entranceSector = 0;
  std::uint8_t outsideMask = 0;  // bit j: out-warp j of the entrance is outside
  std::uint16_t targets[MAX_OUT_WARPS] = {};
  unsigned targetCount = 0;
  Reach reach[MAX_OUT_WARPS];
  bool useReach = false;
  const TwoWayForest* forest = nullptr;  // none: every growth is walked

  Worker(const SearchGraph& g, const SearchOptions& o)
      : graph(g),
        options(o),
        mark(g.sectorCount + 1, 0),
        slot(g.sectorCount + 1, 0),
        members(std::max<std::uint32_t>(o.capacity, 1) + 1, 0) {}

  void nextGeneration() {
    if (++generation == 0) {
      std::fill(mark.begin(), mark.end(), 0);
      generation = 1;
    }
  }
  bool isMember(std::uint16_t s) const { return mark[s] == generation; }
  bool isOutside(std::uint16_t s) const {
    return slot[s] != 0 && ((outsideMask >> (slot[s] - 1)) & 1U) != 0;
  }
  void appendMember(std::uint16_t s) {
    mark[s] = generation;
    members[memberCount++] = s;
  }
};

// A Bubble from the candidate, its extra entrances being the members from
// firstExtraEntrance on (memberCount for none).
Bubble makeBubble(const Worker& w, std::uint32_t firstExtraEntrance) {
  Bubble b = createBubble(w.entranceSector);
  b.members.insert(b.members.end(), w.members.begin() + 1, w.members.begin() + w.memberCount);
  b.entrances.insert(b.entrances.end(), w.members.begin() + firstExtraEntrance,
                     w.members.begin() + w.memberCount);
  b.oneWayExits.assign(w.oneWayExits.begin(), w.oneWayExits.end());
  b.oneWayEntry = w.oneWayEntry;
  return b;
}

// confirmOneWayEntry on the candidate with extra entrances from lastPlain + 1
// on, using the marks for membership. The members at 1 .. lastPlain are the
// non-entrances, except a second copy of the primary entrance (a sector that
// warps to itself), which is the only sector that can stand twice.
bool confirmCandidateEntry(const Worker& w, std::uint32_t lastPlain) {
  if (w.oneWayEntry == 0) {
    return false;
  }
  const SearchGraph& g = w.graph;
  for (std::uint32_t i = 1; i <= lastPlain; ++i) {
    const std::uint16_t s = w.members[i];
    if (s == w.entranceSector) {
      continue;
    }
    for (std::uint32_t k = g.inBegin[s]; k < g.inBegin[s + 1]; ++k) {
      const std::uint32_t v = g.inWarps[k];
      if (warpOneWay(v) && !w.isMember(warpSector(v))) {
        return true;
      }
    }
  }
  return false;
}

// Adds X's neighbours to the candidate. False = the candidate cannot be a
// bubble. Requires X expandable, so every neighbour test passes.
bool expandSector(Worker& w, std::uint16_t x) {
  const SearchGraph& g = w.graph;
  const std::uint32_t capacity = w.options.capacity;
  const std::uint32_t outFirst = g.outBegin[x];
  const std::uint32_t outLast = g.outBegin[x + 1];
  if (w.memberCount + (outLast - outFirst) > capacity) {
    return false;
  }
  for (std::uint32_t k = outFirst; k < outLast; ++k) {
    const std::uint32_t warp = g.outWarps[k];
    if (warpOneWay(warp)) {
      w.oneWayExits.push_back(x);
      continue;
    }
    const std::uint16_t t = warpSector(warp);
    if (!w.isMember(t)) {
      if (w.isOutside(t)) {
        return false;
      }
      w.appendMember(t);
    }
  }
  const std::uint32_t inFirst = g.inBegin[x];
  const std::uint32_t inLast = g.inBegin[x + 1];
  if (w.memberCount + (inLast - inFirst) > capacity) {
    return false;
  }
  for (std::uint32_t k = inFirst; k < inLast; ++k) {
    const std::uint16_t s = warpSector(g.inWarps[k]);
    if (!w.isMember(s)) {
      if (w.isOutside(s)) {
        return false;
      }
      if (w.options.bogus) {
        w.oneWayEntry = 1;
      } else {
        w.appendMember(s);
      }
    }
  }
  return true;
}

// After the member at k expanded: store a copy whose extra entrances are the
// members not yet expanded, when the size and entrance rules allow. False only
// when the store refused it.
template <class Emit>
bool takeSnapshot(Worker& w, std::uint32_t k, Emit& emit) {
  const SearchOptions& o = w.options;
  const std::uint32_t n = w.memberCount;
  if (n - k - 1 >= o.maxEntrances || k + 1 <= o.minSectors) {
    return true;
  }
  const auto entrances = static_cast<std::uint16_t>(n - k);
  if (!(static_cast<double>(entrances) * o.entranceMultiplier < static_cast<double>(k + 1))) {
    return true;
  }
  if (o.bogus && !confirmCandidateEntry(w, k)) {
    return true;
  }
  return emit(makeBubble(w, k + 1));
}

// Grows the candidate prepared by prospectEntrance breadth-first, its members
// list serving as its own queue, and stores what qualifies. False only when the
// store refused a bubble.
template <class Emit>
bool searchCandidate(Worker& w, Emit& emit) {
  const SearchOptions& o = w.options;
  const SearchGraph& g = w.graph;
  bool valid = true;
  for (std::uint32_t expandIndex = 1;; ++expandIndex) {
    const std::uint16_t s = w.members[expandIndex];
    if (g.expandable[s] == 0 || !expandSector(w, s)) {
      valid = false;
      break;
    }
    if (o.maxEntrances > 1 && !takeSnapshot(w, expandIndex, emit)) {
      return false;
    }
    if (expandIndex + 1 >= w.memberCount) {
      break;
    }
  }
  if (!valid || w.memberCount <= o.minSectors) {
    return true;
  }
  if (o.bogus && !confirmCandidateEntry(w, w.memberCount - 1)) {
    return true;
  }
  return emit(makeBubble(w, w.memberCount));
}

// The growth from out-warp j's target with the entrance as a member, as far as
// a verdict needs: it stops once it is too big to fit or meets a sector that
// cannot be expanded.
void computeReach(Worker& w, unsigned j) {
  const SearchGraph& g = w.graph;
  const SearchOptions& o = w.options;
  const std::uint16_t e = w.entranceSector;
  Reach& r = w.reach[j];
  r = Reach{};
  r.known = true;
  // A sector joined other than along a two-way warp brings its whole two-way
  // component (without e) along; when that alone is too big, so is the growth.
  auto bringsTooMuch = [&](std::uint16_t s) {
    return w.forest != nullptr && twoWaySizeWithout(*w.forest, e, s) + 1 > o.capacity;
  };
  w.nextGeneration();
  w.mark[e] = w.generation;
  // The members buffer serves as the queue; no candidate is alive meanwhile.
  std::vector<std::uint16_t>& queue = w.members;
  std::uint32_t length = 0;
  // False when the growth is too big to fit.
  auto reachSector = [&](std::uint16_t s) {
    w.mark[s] = w.generation;
    if (w.slot[s] != 0) {
      r.hits = static_cast<std::uint8_t>(r.hits | (1U << (w.slot[s] - 1)));
    }
    queue[length++] = s;
    return length + 1 <= o.capacity;
  };
  const std::uint16_t t = w.targets[j];
  if (bringsTooMuch(t) || !reachSector(t)) {
    r.doomed = true;
    return;
  }
  for (std::uint32_t head = 0; head < length; ++head) {
    const std::uint16_t x = queue[head];
    if (g.expandable[x] == 0) {
      r.doomed = true;
      return;
    }
    for (std::uint32_t k = g.outBegin[x]; k < g.outBegin[x + 1]; ++k) {
      const std::uint32_t warp = g.outWarps[k];
      const std::uint16_t y = warpSector(warp);
      if (warpOneWay(warp) || w.isMember(y)) {
        continue;
      }
      if (((warp & TWO_WAY_BIT) == 0 && bringsTooMuch(y)) || !reachSector(y)) {
        r.doomed = true;
        return;
      }
    }
    for (std::uint32_t k = g.inBegin[x]; k < g.inBegin[x + 1]; ++k) {
      const std::uint16_t s = warpSector(g.inWarps[k]);
      if (w.isMember(s)) {
        continue;
      }
      if (o.bogus) {
        // Does not join, but meeting an outside target this way still fails.
        if (w.slot[s] != 0) {
          r.hits = static_cast<std::uint8_t>(r.hits | (1U << (w.slot[s] - 1)));
        }
      } else if (bringsTooMuch(s) || !reachSector(s)) {
        r.doomed = true;
        return;
      }
    }
  }
  r.size = length;
}

// False when the split with these inside warps certainly stores nothing: an
// inside growth cannot close, meets an outside target, or all of them together
// stay too small. Only used with one entrance, where a candidate stores nothing
// unless it closes.
bool splitCanClose(Worker& w, std::uint8_t insideMask) {
  std::uint8_t hits = 0;
  std::uint32_t size = 1;
  for (unsigned j = 0; j < w.targetCount; ++j) {
    if (((insideMask >> j) & 1U) == 0) {
      continue;
    }
    if (!w.reach[j].known) {
      computeReach(w, j);
    }
    if (w.reach[j].doomed) {
      return false;
    }
    hits = static_cast<std::uint8_t>(hits | w.reach[j].hits);
    size += w.reach[j].size;
  }
  return (hits & w.outsideMask) == 0 && size > w.options.minSectors;
}

// One split of the current entrance: prepare the candidate (the entrance, then
// the inside targets in out-warp order) and grow it.
template <class Emit>
bool searchSplit(Worker& w, std::uint8_t insideMask, Emit& emit) {
  const std::uint8_t allWarps = static_cast<std::uint8_t>((1U << w.targetCount) - 1);
  std::uint32_t insideCount = 0;
  for (unsigned m = insideMask; m != 0; m &= m - 1) {
    ++insideCount;
  }
  if (1 + insideCount > w.options.capacity) {
    return true;
  }
  w.outsideMask = static_cast<std::uint8_t>(allWarps & ~insideMask);
  if (w.useReach && !splitCanClose(w, insideMask)) {
    return true;
  }
  w.nextGeneration();
  w.memberCount = 0;
  w.oneWayExits.clear();
  w.oneWayEntry = 0;
  w.appendMember(w.entranceSector);
  for (unsigned j = 0; j < w.targetCount; ++j) {
    if (((insideMask >> j) & 1U) != 0) {
      w.appendMember(w.targets[j]);
    }
  }
  return searchCandidate(w, emit);
}

// Every split of entrance e, in order. False when the store refused a bubble.
template <class Emit>
bool prospectEntrance(Worker& w, std::uint16_t e, Emit& emit) {
  const SearchGraph& g = w.graph;
  w.entranceSector = e;
  w.targetCount = g.outBegin[e + 1] - g.outBegin[e];
  bool selfWarp = false;
  for (unsigned j = 0; j < w.targetCount; ++j) {
    w.targets[j] = warpSector(g.outWarps[g.outBegin[e] + j]);
    w.slot[w.targets[j]] = static_cast<std::uint8_t>(j + 1);
    w.reach[j] = Reach{};
    selfWarp = selfWarp || w.targets[j] == e;
  }
  // A sector warping to itself would be expanded as its own inside target, which
  // the reach verdicts do not model; such an entrance is simply searched in full.
  w.useReach = w.options.maxEntrances == 1 && !selfWarp;
  bool more = true;
  if (w.options.tunnel) {
    for (unsigned d = 0; d < w.targetCount && more; ++d) {
      more = searchSplit(w, static_cast<std::uint8_t>(1U << d), emit);
    }
  } else if (w.targetCount >= 2) {
    const unsigned allWarps = (1U << w.targetCount) - 1;
    for (unsigned splitMask = 1; splitMask < allWarps && more; ++splitMask) {
      more = searchSplit(w, static_cast<std::uint8_t>(allWarps & ~splitMask), emit);
    }
  }
  for (unsigned j = 0; j < w.targetCount; ++j) {
    w.slot[w.targets[j]] = 0;
  }
  return more;
}

void printStoreFull(std::uint32_t maxBubbles) {
  consoleNewline();
  consoleNewline();
  consoleWrite("Maximum bubbles (" + std::to_string(maxBubbles) +
               ") exceeded, terminating search.");
  consoleNewline();
  consoleNewline();
  consoleWrite("Either adjust parameters to find less bubbles, or use the");
  consoleNewline();
  consoleWrite("/maxbub switch to reserve more storage.");
  consoleNewline();
  consoleFlush();
}

void showEntranceCount(const SearchOptions& o, std::uint32_t e) {
  if (!o.quiet && (e % 10 == 0 || e == o.universeSize)) {
    showCount(e);
  }
}

// Keyboard polling for the length of the search, where standard input is a
// terminal.
struct KeyboardPolling {
  bool active = beginKeyboardPolling();
  KeyboardPolling() = default;
  KeyboardPolling(const KeyboardPolling&) = delete;
  KeyboardPolling& operator=(const KeyboardPolling&) = delete;
  ~KeyboardPolling() {
    if (active) {
      endKeyboardPolling();
    }
  }
  // Reads every waiting key; true at a space (the keys after it stay waiting).
  bool spacePressed() const {
    if (!active) {
      return false;
    }
    while (keyWaiting()) {
      if (readKey() == SPACE_KEY) {
        return true;
      }
    }
    return false;
  }
};

void prospectInOneThread(const SearchGraph& graph, const SearchOptions& o, BubbleStore& store) {
  KeyboardPolling keyboard;
  Worker w(graph, o);
  TwoWayForest forest;
  if (o.maxEntrances == 1) {
    forest = buildTwoWayForest(graph);
    w.forest = &forest;
  }
  auto emit = [&](Bubble&& b) {
    if (!addBubble(store, std::move(b))) {
      printStoreFull(o.maxBubbles);
      return false;
    }
    return true;
  };
  for (std::uint32_t e = 1; e <= graph.sectorCount; ++e) {
    if (o.sleepEvery100 && e % SLEEP_EVERY_ENTRANCES == 0) {
      sleepOneMillisecond();
    }
    if (keyboard.spacePressed()) {
      return;
    }
    showEntranceCount(o, e);
    if (!prospectEntrance(w, static_cast<std::uint16_t>(e), emit)) {
      return;
    }
  }
  if (!o.quiet) {
    showCount(o.universeSize);
  }
}

// The bubbles of one chunk of consecutive entrances, in storing order.
struct ChunkResult {
  std::vector<Bubble> bubbles;
  // ends[i]: bubbles.size() once the chunk's i-th entrance was done. Fewer
  // entries than the chunk has entrances when the search stopped inside it.
  std::vector<std::size_t> ends;
  bool done = false;  // guarded by ParallelSearch::lock
};

struct ParallelSearch {
  ParallelSearch(const SearchGraph& g, const SearchOptions& o)
      : graph(g),
        options(o),
        chunkCount((g.sectorCount + ENTRANCES_PER_CHUNK - 1) / ENTRANCES_PER_CHUNK),
        chunks(chunkCount),
        lastUsefulEntrance(g.sectorCount) {}

  const SearchGraph& graph;
  const SearchOptions& options;
  std::uint32_t chunkCount = 0;
  std::vector<ChunkResult> chunks;
  std::atomic<std::uint32_t> nextChunk{0};
  // No entrance starts once set: the space key, a full store, lost memory.
  std::atomic<bool> stop{false};
  // Entrances above this need not run: one entrance at or below it alone
  // yields more bubbles than the store can take, so the store fills by then.
  std::atomic<std::uint32_t> lastUsefulEntrance{0};
  std::atomic<bool> outOfMemory{false};
  const TwoWayForest* forest = nullptr;  // set before the workers start
  std::mutex lock;
  std::condition_variable chunkDone;
  // The chunk the merging thread waits for (guarded by lock); only its end
  // wakes that thread, so most chunks finish without a wake-up.
  std::uint32_t awaited = 0;
};

void lowerLastUseful(std::atomic<std::uint32_t>& last, std::uint32_t e) {
  std::uint32_t current = last.load();
  while (e < current && !last.compare_exchange_weak(current, e)) {
  }
}

// Under the lock, so that the merging thread cannot miss it between testing
// its wait condition and starting to wait.
void noteOutOfMemory(ParallelSearch& ps) {
  std::lock_guard<std::mutex> guard(ps.lock);
  ps.outOfMemory = true;
  ps.stop = true;
}

void runWorker(ParallelSearch& ps) {
  const SearchOptions& o = ps.options;
  try {
    Worker w(ps.graph, o);
    w.forest = ps.forest;
    for (;;) {
      const std::uint32_t c = ps.nextChunk.fetch_add(1);
      if (c >= ps.chunkCount) {
        return;
      }
      ChunkResult& result = ps.chunks[c];
      const std::uint32_t first = c * ENTRANCES_PER_CHUNK + 1;
      const std::uint32_t last = std::min(first + ENTRANCES_PER_CHUNK - 1, ps.graph.sectorCount);
      try {
        for (std::uint32_t e = first; e <= last; ++e) {
          if (ps.stop.load(std::memory_order_relaxed) || e > ps.lastUsefulEntrance.load()) {
            break;
          }
          if (o.sleepEvery100 && e % SLEEP_EVERY_ENTRANCES == 0) {
            sleepOneMillisecond();
          }
          std::uint64_t produced = 0;
          auto emit = [&](Bubble&& b) {
            result.bubbles.push_back(std::move(b));
            if (++produced > o.maxBubbles) {
              lowerLastUseful(ps.lastUsefulEntrance, e);
              return false;
            }
            return true;
          };
          prospectEntrance(w, static_cast<std::uint16_t>(e), emit);
          result.ends.push_back(result.bubbles.size());
        }
      } catch (const std::bad_alloc&) {
        noteOutOfMemory(ps);
      }
      bool wake = false;
      {
        std::lock_guard<std::mutex> guard(ps.lock);
        result.done = true;
        wake = c == ps.awaited || ps.outOfMemory;
      }
      if (wake) {
        ps.chunkDone.notify_one();
      }
    }
  } catch (const std::bad_alloc&) {
    // The worker's own buffers: the chunks it never took stay undone.
    noteOutOfMemory(ps);
    ps.chunkDone.notify_all();
  }
}

// Moves chunk c's bubbles into the store entrance by entrance, showing the
// counter as a one-thread run does before each entrance. False when the search
// ends here: the store refused a bubble or the chunk was cut short.
bool mergeChunk(ParallelSearch& ps, std::uint32_t c, BubbleStore& store) {
  ChunkResult& result = ps.chunks[c];
  const std::uint32_t first = c * ENTRANCES_PER_CHUNK + 1;
  const std::uint32_t length =
      std::min(first + ENTRANCES_PER_CHUNK - 1, ps.graph.sectorCount) - first + 1;
  std::size_t next = 0;
  for (std::size_t i = 0; i < result.ends.size(); ++i) {
    showEntranceCount(ps.options, first + static_cast<std::uint32_t>(i));
    for (; next < result.ends[i]; ++next) {
      if (!addBubble(store, std::move(result.bubbles[next]))) {
        printStoreFull(ps.options.maxBubbles);
        return false;
      }
    }
  }
  const bool complete = result.ends.size() == length;
  result.bubbles = std::vector<Bubble>();
  return complete;
}

void prospectInThreads(const SearchGraph& graph, const SearchOptions& o, BubbleStore& store,
                       unsigned threads) {
  KeyboardPolling keyboard;
  // A space already waiting ends the search before its first entrance, as it
  // does in one thread.
  if (keyboard.spacePressed()) {
    return;
  }
  ParallelSearch ps(graph, o);
  const unsigned workerCount =
      std::min<unsigned>(threads, std::max<std::uint32_t>(ps.chunkCount, 1));
  // Built before the workers start: beside them it takes several times as
  // long (they crowd it out of the memory caches), and without it their
  // growth walks take longer still.
  TwoWayForest forest;
  if (o.maxEntrances == 1) {
    forest = buildTwoWayForest(graph);
    ps.forest = &forest;
  }
  std::vector<std::thread> workers;
  auto joinAll = [&] {
    ps.stop = true;
    for (std::thread& t : workers) {
      if (t.joinable()) {
        t.join();
      }
    }
  };
  bool finished = false;
  try {
    for (unsigned i = 0; i < workerCount; ++i) {
      workers.emplace_back(runWorker, std::ref(ps));
    }

    std::uint32_t c = 0;
    bool interrupted = false;
    for (; c < ps.chunkCount; ++c) {
      {
        std::unique_lock<std::mutex> guard(ps.lock);
        ps.awaited = c;
        while (!ps.chunks[c].done && !ps.outOfMemory) {
          if (keyboard.active) {
            ps.chunkDone.wait_for(guard, KEY_POLL_INTERVAL);
            guard.unlock();
            interrupted = keyboard.spacePressed();
            guard.lock();
            if (interrupted) {
              break;
            }
          } else {
            ps.chunkDone.wait(guard);
          }
        }
      }
      if (interrupted || ps.outOfMemory) {
        break;
      }
      if (!mergeChunk(ps, c, store)) {
        break;
      }
      // Once the last entrance is merged the search is over, as in one thread,
      // where no key is read after it.
      if (c + 1 < ps.chunkCount && keyboard.spacePressed()) {
        ++c;
        interrupted = true;
        break;
      }
    }
    finished = c == ps.chunkCount;
    joinAll();
    if (ps.outOfMemory) {
      reportOutOfMemory();
    }
    if (interrupted) {
      // What finished before the key is kept, up to the first entrance that
      // did not.
      for (; c < ps.chunkCount && ps.chunks[c].done && mergeChunk(ps, c, store); ++c) {
      }
      return;
    }
  } catch (...) {
    joinAll();
    throw;
  }
  if (finished && !o.quiet) {
    showCount(o.universeSize);
  }
}

}  // namespace

void prospectBubbles(const Universe& universe, BubbleStore& potentialBubbles) {
  prospectBubbles(universe, potentialBubbles, availableProcessors());
}

void prospectBubbles(const Universe& universe, BubbleStore& potentialBubbles, unsigned threads) {
  try {
    const SearchOptions options = readSearchOptions(universe);
    const SearchGraph graph = buildSearchGraph(universe, threads);
    if (threads <= 1) {
      prospectInOneThread(graph, options, potentialBubbles);
    } else {
      prospectInThreads(graph, options, potentialBubbles, threads);
    }
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
  }
}
