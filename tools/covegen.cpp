// covegen: writes a deterministic, game-like universe as the three captures a
// player would make of it.
//
//   covegen --seed N --size S [--explored F] [--oneway F] [--out DIR] [--twx NAME]
//
// Output in DIR (default "."), every line ended by CR LF:
//   sectors.txt  the sector warp listing of the explored sectors, ascending,
//                each line "sector warp warp ..." in right-aligned columns;
//   ports.txt    the port listing of the explored sectors that hold a port,
//                with each commodity's amount and percentage;
//   plots.txt    a few course plots ("FM > a", "TO > b", then the course,
//                wrapped before column 80, unexplored sectors in parentheses);
//   NAME         with --twx: a TWX export of the same universe as a proxy
//                writes one, every field filled (see writeTwxExport below).
//
// The same seed and options give byte-identical files on every machine and
// compiler: the generator has its own PRNG, never asks the standard library for
// a distribution or a shuffle, and never draws two random numbers inside one
// expression (the order in which function arguments are evaluated is not fixed).
//
// Shape of the universe, calibrated on captures of real games:
// - sector 1 (Terra) warps to 2..7, and sectors 1..10 are woven into a tight
//   core;
// - out-warp counts follow the real mix (about 8 % of sectors with 1 warp,
//   31 % with 2, 32 % with 3, 18 % with 4, 7 % with 5, 4 % with 6);
// - about 3 % of the warps are one-way, the rest are listed in both directions;
// - planted pockets of 5 to 60 sectors joined to the rest through one entrance
//   (some through two or three), some with a one-way warp out of them or into
//   them; tunnels (chains of 2-warp sectors) and dead ends (1-warp sectors);
// - every sector can be reached from sector 1, and the two-way backbone keeps
//   sector 1 reachable from every sector as well.
// With --explored below 1 only a part of the universe, grown outwards from
// sector 1, is explored; the other sectors appear only as warp targets and as
// bracketed steps of course plots.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "base/console.h"

namespace covescope {

namespace {

constexpr std::uint32_t MIN_SIZE = 100;    // the smallest universe the game sets up
constexpr std::uint32_t MAX_SIZE = 65535;  // sector numbers are 16-bit
constexpr unsigned MAX_WARPS = 6;          // a sector has at most six warps out
constexpr std::uint32_t CORE_LAST = 10;    // sectors 1..10 form the core around Terra

constexpr unsigned MIN_POCKET = 5;         // smaller pockets are below the search's default minimum
constexpr unsigned MAX_POCKET = 60;        // larger than the default maximum of 50, on purpose
constexpr double POCKET_SHARE = 0.09;      // share of all sectors planted in pockets
constexpr unsigned FIRST_POCKET_MAX = 40;  // see chooseLayout
constexpr unsigned MIN_MULTI_POCKET = 8;   // a body of five, a spur of two and the tail
// Only warps outside the two-way backbone tree are made one-way, and they are
// about a fifth of all warps; 15 % is always within reach.
constexpr double MAX_ONE_WAY_SHARE = 0.15;
constexpr double PORT_SHARE = 0.40;       // share of sectors holding a trading port
constexpr unsigned PLOT_WRAP = 78;        // the game wraps a plotted course before column 80
constexpr unsigned PLOT_CANDIDATES = 12;  // destinations weighed for each plot

// Relative weights of 1..6 out-warps for the sectors of the main body. Spare
// room the random matching leaves unfilled and the warps made one-way lower
// the counts, and tunnels add 2-warp sectors, so the body's weights lean to
// more warps than the target mix of 8/31/32/18/7/4 (the generator test checks
// the mix that comes out).
constexpr std::array<unsigned, MAX_WARPS> BODY_DEGREE_WEIGHTS = {6, 25, 34, 21, 8, 6};
// Inside a pocket the links to the entrance come on top, so the weights lean
// to fewer warps.
constexpr std::array<unsigned, MAX_WARPS> POCKET_DEGREE_WEIGHTS = {14, 36, 30, 13, 5, 2};
// Port classes 1..8 (BBS BSB SBB SSB SBS BSS SSS BBB): the three classes that
// buy two commodities are the common ones, SSS and BBB are rare.
constexpr std::array<unsigned, 8> PORT_CLASS_WEIGHTS = {20, 20, 20, 11, 11, 11, 4, 3};
// Buy (true) or sell of fuel ore, organics and equipment for classes 1..8.
constexpr bool PORT_BUYS[8][3] = {{true, true, false},   {true, false, true},  {false, true, true},
                                  {false, false, true},  {false, true, false}, {true, false, false},
                                  {false, false, false}, {true, true, true}};

// splitmix64: tiny, fast and fully specified, so every platform draws the same
// numbers from the same seed.
struct Rng {
  std::uint64_t state = 0;

  std::uint64_t next() {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in 0..n-1 without modulo bias. Requires: n >= 1.
  std::uint32_t below(std::uint32_t n) {
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    std::uint64_t x = next();
    while (x >= limit) {
      x = next();
    }
    return static_cast<std::uint32_t>(x % n);
  }
  // Uniform in lo..hi. Requires: lo <= hi.
  std::uint32_t between(std::uint32_t lo, std::uint32_t hi) { return lo + below(hi - lo + 1); }
  // Uniform in [0, 1), 53 bits.
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  bool chance(double p) { return unit() < p; }
};

template <typename T>
void shuffle(std::vector<T>& items, Rng& rng) {
  for (std::size_t i = items.size(); i > 1; --i) {
    const std::size_t j = rng.below(static_cast<std::uint32_t>(i));
    std::swap(items[i - 1], items[j]);
  }
}

// Index 0..n-1 drawn with the given relative weights.
template <std::size_t N>
unsigned drawWeighted(Rng& rng, const std::array<unsigned, N>& weights) {
  unsigned total = 0;
  for (unsigned w : weights) {
    total += w;
  }
  unsigned pick = rng.below(total);
  for (unsigned i = 0; i < N; ++i) {
    if (pick < weights[i]) {
      return i;
    }
    pick -= weights[i];
  }
  return N - 1;
}

// The true universe: every warp, explored or not. Index = sector number, entry
// 0 unused.
struct Graph {
  std::vector<std::array<std::uint16_t, MAX_WARPS>> out;
  std::vector<std::uint8_t> outCount;
};

bool hasArc(const Graph& g, std::uint32_t from, std::uint32_t to) {
  for (unsigned i = 0; i < g.outCount[from]; ++i) {
    if (g.out[from][i] == to) {
      return true;
    }
  }
  return false;
}

bool linked(const Graph& g, std::uint32_t a, std::uint32_t b) {
  return hasArc(g, a, b) || hasArc(g, b, a);
}

// Requires: from has no warp to `to` yet. A seventh warp would be a
// generator bug; it stops the program rather than write a capture no game
// could produce.
void addArc(Graph& g, std::uint32_t from, std::uint32_t to) {
  if (from == 0 || to == 0 || from == to || g.outCount[from] >= MAX_WARPS) {
    std::cerr << "covegen: internal error: bad warp " << from << " -> " << to << "\n";
    std::exit(3);
  }
  g.out[from][g.outCount[from]++] = static_cast<std::uint16_t>(to);
}

void removeArc(Graph& g, std::uint32_t from, std::uint32_t to) {
  auto& list = g.out[from];
  for (unsigned i = 0; i < g.outCount[from]; ++i) {
    if (list[i] == to) {
      list[i] = list[g.outCount[from] - 1u];
      --g.outCount[from];
      return;
    }
  }
}

void linkTwoWay(Graph& g, std::uint32_t a, std::uint32_t b) {
  addArc(g, a, b);
  addArc(g, b, a);
}

unsigned degree(const Graph& g, std::uint32_t s) { return g.outCount[s]; }

// The out-warps of s in ascending order, as the game lists them (entries past
// outCount are left as they are).
std::array<std::uint16_t, MAX_WARPS> sortedWarps(const Graph& g, std::uint32_t s) {
  std::array<std::uint16_t, MAX_WARPS> warps = g.out[s];
  for (unsigned i = 1; i < g.outCount[s]; ++i) {
    const std::uint16_t w = warps[i];
    unsigned j = i;
    for (; j > 0 && warps[j - 1] > w; --j) {
      warps[j] = warps[j - 1];
    }
    warps[j] = w;
  }
  return warps;
}

enum class PocketKind : std::uint8_t {
  PLAIN,        // one entrance, closed
  MULTI,        // two or three entrances
  ONE_WAY_IN,   // one entrance, plus a one-way warp from the body into a member
  ONE_WAY_OUT,  // one entrance, plus a one-way warp from a member to the body
};

struct Pocket {
  std::vector<std::uint32_t> members;    // the pocket's own sectors, entrances excluded
  std::vector<std::uint32_t> entrances;  // body sectors; the first is the primary one
};

// The body sectors that still have room for a warp below their target count,
// kept in a vector with a position index so that picking and removing are O(1).
struct SparePool {
  std::vector<std::uint32_t> items;
  std::vector<std::int32_t> position;  // index into items, -1 = not in the pool

  explicit SparePool(std::uint32_t size) : position(size + 1, -1) {}
  bool contains(std::uint32_t s) const { return position[s] >= 0; }
  void add(std::uint32_t s) {
    if (!contains(s)) {
      position[s] = static_cast<std::int32_t>(items.size());
      items.push_back(s);
    }
  }
  void remove(std::uint32_t s) {
    if (!contains(s)) {
      return;
    }
    const std::uint32_t last = items.back();
    items[static_cast<std::size_t>(position[s])] = last;
    position[last] = position[s];
    items.pop_back();
    position[s] = -1;
  }
};

struct Options {
  std::uint64_t seed = 0;
  std::uint32_t size = 0;
  double explored = 1.0;
  double oneWay = 0.03;
  std::string outDir = ".";
  std::string twxName;  // empty: no TWX export
};

struct Generator {
  Options options;
  Rng rng;
  std::uint32_t size = 0;
  Graph graph;
  std::vector<std::uint8_t> target;  // wanted out-warp count of core and body sectors, 0 for others
  SparePool spare;
  std::vector<std::uint32_t> body;  // body sectors, core excluded
  std::vector<Pocket> pockets;
  std::vector<std::int32_t> pocketOf;  // index into pockets, -1 = none
  // Pairs of sectors that must never be joined, keyed low * 65536 + high: the
  // second and third entrances of a pocket and the source of a one-way warp into
  // a pocket are kept away from its primary entrance, or the pocket would stop
  // being one.
  std::set<std::uint32_t> forbidden;
  // Two-way body warps made by the random matching; only they are turned
  // one-way, so the tree backbone keeps every sector reachable both ways.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> matchedWarps;
  std::uint32_t plantedOneWay = 0;
  std::vector<std::uint8_t> explored;
  std::vector<std::uint8_t> portClass;                    // 0 none, 1..8
  std::vector<std::array<std::uint16_t, 6>> portFigures;  // amount, percent per commodity

  explicit Generator(const Options& o) : options(o), size(o.size), spare(o.size) {
    rng.state = o.seed;
    graph.out.assign(size + 1, {});
    graph.outCount.assign(size + 1, 0);
    target.assign(size + 1, 0);
    pocketOf.assign(size + 1, -1);
  }
};

std::uint32_t pairKey(std::uint32_t a, std::uint32_t b) {
  return std::min(a, b) * 65536u + std::max(a, b);
}

bool canLink(const Generator& gen, std::uint32_t a, std::uint32_t b) {
  return a != b && degree(gen.graph, a) < MAX_WARPS && degree(gen.graph, b) < MAX_WARPS &&
         !linked(gen.graph, a, b) && gen.forbidden.count(pairKey(a, b)) == 0;
}

// Takes a body sector out of the spare pool once it reaches its target.
void noteBodyWarp(Generator& gen, std::uint32_t s) {
  if (degree(gen.graph, s) >= gen.target[s]) {
    gen.spare.remove(s);
  }
}

// True when s has warps to two sectors that are not dead ends (a dead end
// wants a single warp). A pocket hung on a sector with only one such warp would
// really be a pocket of that neighbour, a sector or two larger.
bool isJunction(const Generator& gen, std::uint32_t s) {
  unsigned ways = 0;
  for (unsigned i = 0; i < gen.graph.outCount[s]; ++i) {
    ways += gen.target[gen.graph.out[s][i]] >= 2 ? 1u : 0u;
  }
  return ways >= 2;
}

// A body sector with room for `need` more warps, preferring those still below
// their target; none of `avoid` nor their neighbours; with `junction`, only a
// junction (above). 0 = none found.
std::uint32_t pickBodySector(Generator& gen, unsigned need, const std::vector<std::uint32_t>& avoid,
                             bool junction = false) {
  auto acceptable = [&](std::uint32_t s) {
    if (degree(gen.graph, s) + need > MAX_WARPS || (junction && !isJunction(gen, s))) {
      return false;
    }
    for (std::uint32_t a : avoid) {
      if (s == a || linked(gen.graph, s, a) || gen.forbidden.count(pairKey(s, a)) != 0) {
        return false;
      }
    }
    return true;
  };
  for (int attempt = 0; attempt < 32 && !gen.spare.items.empty(); ++attempt) {
    const std::uint32_t s =
        gen.spare.items[gen.rng.below(static_cast<std::uint32_t>(gen.spare.items.size()))];
    if (degree(gen.graph, s) + need <= gen.target[s] && acceptable(s)) {
      return s;
    }
  }
  for (int attempt = 0; attempt < 256; ++attempt) {
    const std::uint32_t s = gen.body[gen.rng.below(static_cast<std::uint32_t>(gen.body.size()))];
    if (acceptable(s)) {
      return s;
    }
  }
  for (std::uint32_t s : gen.body) {
    if (acceptable(s)) {
      return s;
    }
  }
  return 0;
}

// Joins a body sector to a sector outside the body (pocket or tunnel), two-way.
void linkBody(Generator& gen, std::uint32_t bodySector, std::uint32_t other) {
  linkTwoWay(gen.graph, bodySector, other);
  if (gen.target[bodySector] < degree(gen.graph, bodySector)) {
    gen.target[bodySector] = static_cast<std::uint8_t>(degree(gen.graph, bodySector));
  }
  noteBodyWarp(gen, bodySector);
}

// Sector 1 warps to 2..7; 2..7 form a ring; 8, 9 and 10 hang on two ring
// sectors each and on one another. Each core sector keeps room for a warp or
// two into the body.
void buildCore(Generator& gen) {
  Graph& g = gen.graph;
  for (std::uint32_t s = 2; s <= 7; ++s) {
    linkTwoWay(g, 1, s);
  }
  for (std::uint32_t s = 2; s <= 7; ++s) {
    linkTwoWay(g, s, s == 7 ? 2 : s + 1);
  }
  for (std::uint32_t s = 8; s <= CORE_LAST; ++s) {
    unsigned added = 0;
    while (added < 2) {
      const std::uint32_t ring = gen.rng.between(2, 7);
      if (!linked(g, s, ring) && degree(g, ring) < 5) {
        linkTwoWay(g, s, ring);
        ++added;
      }
    }
  }
  linkTwoWay(g, 8, 9);
  linkTwoWay(g, 9, 10);
  gen.target[1] = MAX_WARPS;
  for (std::uint32_t s = 2; s <= CORE_LAST; ++s) {
    const unsigned extra = gen.rng.between(1, 2);
    gen.target[s] = static_cast<std::uint8_t>(std::min(MAX_WARPS, degree(g, s) + extra));
    gen.spare.add(s);
  }
}

unsigned drawPocketSize(Rng& rng, unsigned cap) {
  // Skewed towards small pockets: 5 + 55 u^2.5 has a mean of about 21.
  const double u = rng.unit();
  const unsigned size = MIN_POCKET + static_cast<unsigned>(55.0 * u * u * std::sqrt(u));
  return std::min(size, cap);
}

// Chooses the sectors of the pockets and tunnels from a shuffled pool of
// 11..S; what is left is the body.
struct Layout {
  std::vector<std::vector<std::uint32_t>> pocketSectors;
  std::vector<PocketKind> pocketKinds;
  std::vector<std::vector<std::uint32_t>> throughTunnels;
  std::vector<std::vector<std::uint32_t>> deadEndTunnels;
};

Layout chooseLayout(Generator& gen) {
  std::vector<std::uint32_t> pool;
  for (std::uint32_t s = CORE_LAST + 1; s <= gen.size; ++s) {
    pool.push_back(s);
  }
  shuffle(pool, gen.rng);
  std::size_t next = 0;
  auto take = [&](unsigned count) {
    std::vector<std::uint32_t> taken(pool.begin() + static_cast<std::ptrdiff_t>(next),
                                     pool.begin() + static_cast<std::ptrdiff_t>(next + count));
    next += count;
    return taken;
  };

  Layout layout;
  const unsigned budget = static_cast<unsigned>(POCKET_SHARE * gen.size);
  const unsigned cap = std::clamp(gen.size / 10u, MIN_POCKET, MAX_POCKET);
  // The first pockets cover every kind, so that even a small universe has a
  // plain bubble, a multi-entrance one and a bogus one to find.
  const PocketKind firstKinds[] = {PocketKind::PLAIN, PocketKind::MULTI, PocketKind::ONE_WAY_IN,
                                   PocketKind::ONE_WAY_OUT};
  unsigned used = 0;
  while (used + MIN_POCKET <= budget) {
    unsigned size = std::min(drawPocketSize(gen.rng, cap), budget - used);
    const std::size_t index = layout.pocketKinds.size();
    PocketKind kind = PocketKind::PLAIN;
    if (index < 4) {
      kind = firstKinds[index];
    } else {
      const unsigned pick = gen.rng.below(100);
      kind = pick < 58   ? PocketKind::PLAIN
             : pick < 76 ? PocketKind::MULTI
             : pick < 88 ? PocketKind::ONE_WAY_IN
                         : PocketKind::ONE_WAY_OUT;
    }
    if (index == 0) {
      // The first pocket is one the default search can close (at most 50
      // sectors, less the room its capacity test needs for the warps of the
      // sector being expanded).
      size = std::min(size, FIRST_POCKET_MAX);
    }
    if (kind == PocketKind::MULTI && size < MIN_MULTI_POCKET) {
      if (budget - used >= MIN_MULTI_POCKET && cap >= MIN_MULTI_POCKET) {
        size = MIN_MULTI_POCKET;
      } else {
        kind = PocketKind::PLAIN;
      }
    }
    layout.pocketKinds.push_back(kind);
    layout.pocketSectors.push_back(take(size));
    used += size;
  }
  const unsigned throughCount = std::max(1u, gen.size / 100u);
  for (unsigned i = 0; i < throughCount; ++i) {
    const unsigned length = gen.rng.between(2, 5);
    layout.throughTunnels.push_back(take(length));
  }
  const unsigned deadEndCount = std::max(1u, gen.size / 400u);
  for (unsigned i = 0; i < deadEndCount; ++i) {
    const unsigned length = gen.rng.between(3, 8);
    layout.deadEndTunnels.push_back(take(length));
  }
  for (std::size_t i = next; i < pool.size(); ++i) {
    gen.body.push_back(pool[i]);
  }
  return layout;
}

// A random tree over the body hung on the core, each sector taking as parent a
// placed sector that still has room below its target. The tree is two-way and
// is never made one-way later, so it keeps the universe strongly connected.
void buildBodyTree(Generator& gen) {
  std::vector<std::uint32_t> placed;
  for (std::uint32_t s = 1; s <= CORE_LAST; ++s) {
    placed.push_back(s);
  }
  for (std::uint32_t s : gen.body) {
    gen.target[s] = static_cast<std::uint8_t>(drawWeighted(gen.rng, BODY_DEGREE_WEIGHTS) + 1);
  }
  for (std::uint32_t s : gen.body) {
    std::uint32_t parent = 0;
    if (!gen.spare.items.empty()) {
      parent = gen.spare.items[gen.rng.below(static_cast<std::uint32_t>(gen.spare.items.size()))];
    } else {
      // Every placed sector is at its target: stretch one that is below six.
      while (parent == 0) {
        const std::uint32_t p = placed[gen.rng.below(static_cast<std::uint32_t>(placed.size()))];
        if (degree(gen.graph, p) < MAX_WARPS) {
          parent = p;
          gen.target[p] = static_cast<std::uint8_t>(degree(gen.graph, p) + 1);
        }
      }
    }
    linkTwoWay(gen.graph, parent, s);
    noteBodyWarp(gen, parent);
    placed.push_back(s);
    if (degree(gen.graph, s) < gen.target[s]) {
      gen.spare.add(s);
    }
  }
}

// Breadth-first depth of the members from the sectors the entrance warps to.
std::vector<unsigned> depthsFrom(const Generator& gen, const std::vector<std::uint32_t>& members,
                                 const std::vector<std::uint32_t>& starts) {
  std::vector<unsigned> depth(members.size(), UINT32_MAX);
  std::vector<std::int32_t> indexOf(gen.size + 1, -1);
  for (std::size_t i = 0; i < members.size(); ++i) {
    indexOf[members[i]] = static_cast<std::int32_t>(i);
  }
  std::vector<std::uint32_t> queue;
  for (std::uint32_t s : starts) {
    depth[static_cast<std::size_t>(indexOf[s])] = 0;
    queue.push_back(s);
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t s = queue[head];
    const unsigned d = depth[static_cast<std::size_t>(indexOf[s])];
    for (unsigned i = 0; i < gen.graph.outCount[s]; ++i) {
      const std::int32_t t = indexOf[gen.graph.out[s][i]];
      if (t >= 0 && depth[static_cast<std::size_t>(t)] == UINT32_MAX) {
        depth[static_cast<std::size_t>(t)] = d + 1;
        queue.push_back(gen.graph.out[s][i]);
      }
    }
  }
  return depth;
}

// Builds one pocket: a random tree of its members with some extra warps, two-
// way inside, joined to the body through its entrance(s) only.
void plantPocket(Generator& gen, std::vector<std::uint32_t> sectors, PocketKind kind) {
  Graph& g = gen.graph;
  Pocket pocket;
  pocket.members = sectors;
  const std::int32_t index = static_cast<std::int32_t>(gen.pockets.size());
  for (std::uint32_t s : sectors) {
    gen.pocketOf[s] = index;
  }
  // A multi-entrance pocket ends in a tail sector that alone holds the links
  // to the further entrances. A two-entrance pocket also has a spur of two
  // sectors on an inside member: searched from the far entrance, the spur is
  // not yet reached when the primary entrance comes up for expansion, so only
  // the search from the primary entrance closes the pocket (two finds of the
  // same sectors with the same number of entrances would cancel each other out
  // in trimming). The rest is the pocket's body.
  unsigned further = 0;
  if (kind == PocketKind::MULTI) {
    further = gen.rng.chance(0.3) ? 2 : 1;
  }
  const std::size_t spurCount = further == 1 ? 2 : 0;
  const std::size_t bodyCount =
      kind == PocketKind::MULTI ? sectors.size() - 1 - spurCount : sectors.size();

  std::vector<unsigned> want(sectors.size());
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    want[i] = drawWeighted(gen.rng, POCKET_DEGREE_WEIGHTS) + 1;
  }
  // Tree: member i hangs on an earlier member with room. Links inside the
  // pocket stop at five warps, leaving room for the entrance link or a planted
  // one-way warp.
  for (std::size_t i = 1; i < bodyCount; ++i) {
    std::uint32_t parent = 0;
    for (int attempt = 0; attempt < 8 && parent == 0; ++attempt) {
      const std::size_t j = gen.rng.below(static_cast<std::uint32_t>(i));
      if (degree(g, sectors[j]) < std::min(want[j], MAX_WARPS - 1)) {
        parent = sectors[j];
      }
    }
    if (parent == 0) {
      const std::size_t start = gen.rng.below(static_cast<std::uint32_t>(i));
      for (std::size_t k = 0; k < i && parent == 0; ++k) {
        const std::size_t j = (start + k) % i;
        if (degree(g, sectors[j]) < MAX_WARPS - 1) {
          parent = sectors[j];
        }
      }
    }
    linkTwoWay(g, parent, sectors[i]);
  }
  // Extra warps inside the pocket up to each member's wanted count. Five is
  // the ceiling here: the entrance link and a planted one-way warp need room.
  for (std::size_t i = 0; i < bodyCount; ++i) {
    for (int attempt = 0; attempt < 6 && degree(g, sectors[i]) < want[i]; ++attempt) {
      const std::size_t j = gen.rng.below(static_cast<std::uint32_t>(bodyCount));
      if (j != i && degree(g, sectors[j]) < std::min(want[j], MAX_WARPS - 1) &&
          degree(g, sectors[i]) < MAX_WARPS - 1 && !linked(g, sectors[i], sectors[j])) {
        linkTwoWay(g, sectors[i], sectors[j]);
      }
    }
  }

  // The primary entrance warps to the first member, and to a second one in
  // about a third of the pockets.
  std::vector<std::uint32_t> inside = {sectors[0]};
  if (bodyCount >= 6 && degree(g, sectors[1]) < MAX_WARPS - 1 && gen.rng.chance(0.35)) {
    inside.push_back(sectors[1]);
  }
  const std::uint32_t entrance =
      pickBodySector(gen, static_cast<unsigned>(inside.size()), {}, true);
  for (std::uint32_t s : inside) {
    linkBody(gen, entrance, s);
  }
  pocket.entrances.push_back(entrance);

  if (kind == PocketKind::MULTI) {
    // The tail hangs on a deepest member, so a search from the primary
    // entrance reaches it last and finds the further entrances beyond it.
    const std::vector<std::uint32_t> bodySectors(
        sectors.begin(), sectors.begin() + static_cast<std::ptrdiff_t>(bodyCount));
    const std::vector<unsigned> depth = depthsFrom(gen, bodySectors, inside);
    std::size_t deepest = 0;
    bool found = false;
    for (std::size_t i = 0; i < bodyCount; ++i) {
      if (degree(g, sectors[i]) < MAX_WARPS && (!found || depth[i] > depth[deepest])) {
        deepest = i;
        found = true;
      }
    }
    const std::uint32_t tail = sectors.back();
    linkTwoWay(g, sectors[deepest], tail);
    if (spurCount != 0) {
      std::uint32_t anchor = 0;
      for (std::size_t i = 0; i < bodyCount && anchor == 0; ++i) {
        const bool isInside = std::find(inside.begin(), inside.end(), sectors[i]) != inside.end();
        if (degree(g, sectors[i]) < MAX_WARPS && isInside) {
          anchor = sectors[i];
        }
      }
      for (std::size_t i = 0; i < bodyCount && anchor == 0; ++i) {
        if (degree(g, sectors[i]) < MAX_WARPS) {
          anchor = sectors[i];
        }
      }
      linkTwoWay(g, anchor, sectors[bodyCount]);
      linkTwoWay(g, sectors[bodyCount], sectors[bodyCount + 1]);
    }
    for (unsigned e = 0; e < further; ++e) {
      const std::uint32_t extra = pickBodySector(gen, 1, pocket.entrances, true);
      if (extra == 0) {
        break;
      }
      linkBody(gen, extra, tail);
      gen.forbidden.insert(pairKey(extra, entrance));
      pocket.entrances.push_back(extra);
    }
  } else if (kind == PocketKind::ONE_WAY_IN) {
    // A body sector with a one-way warp into a member: a pocket only for a
    // search that ignores one-way entries.
    const std::uint32_t member = sectors[gen.rng.below(static_cast<std::uint32_t>(bodyCount))];
    const std::uint32_t source = pickBodySector(gen, 1, pocket.entrances);
    if (source != 0) {
      addArc(g, source, member);
      if (gen.target[source] < degree(g, source)) {
        gen.target[source] = static_cast<std::uint8_t>(degree(g, source));
      }
      noteBodyWarp(gen, source);
      gen.forbidden.insert(pairKey(source, entrance));
      ++gen.plantedOneWay;
    }
  } else if (kind == PocketKind::ONE_WAY_OUT) {
    // A one-way warp from a member into the body: harmless, nobody comes in.
    std::uint32_t member = 0;
    for (std::size_t i = 0; i < bodyCount && member == 0; ++i) {
      const std::uint32_t s = sectors[(i + bodyCount / 2) % bodyCount];
      if (degree(g, s) < MAX_WARPS) {
        member = s;
      }
    }
    if (member != 0) {
      std::uint32_t targetSector = 0;
      for (int attempt = 0; attempt < 64 && targetSector == 0; ++attempt) {
        const std::uint32_t t =
            gen.body[gen.rng.below(static_cast<std::uint32_t>(gen.body.size()))];
        if (t != entrance) {
          targetSector = t;
        }
      }
      addArc(g, member, targetSector);
      ++gen.plantedOneWay;
    }
  }
  gen.pockets.push_back(std::move(pocket));
}

// Through tunnels join two body sectors by a chain of 2-warp sectors; dead-end
// tunnels hang from one body sector and end in a 1-warp sector (from five
// sectors on, a bubble of their own).
void plantTunnels(Generator& gen, const Layout& layout) {
  for (const auto& chain : layout.throughTunnels) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
      linkTwoWay(gen.graph, chain[i - 1], chain[i]);
    }
    const std::uint32_t a = pickBodySector(gen, 1, {});
    linkBody(gen, a, chain.front());
    const std::uint32_t b = pickBodySector(gen, 1, {a});
    linkBody(gen, b, chain.back());
  }
  for (const auto& chain : layout.deadEndTunnels) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
      linkTwoWay(gen.graph, chain[i - 1], chain[i]);
    }
    const std::uint32_t a = pickBodySector(gen, 1, {});
    linkBody(gen, a, chain.front());
  }
}

// Pairs the remaining spare room of core and body sectors at random, two-way.
void matchSpareWarps(Generator& gen) {
  std::vector<std::uint32_t> stubs;
  for (std::uint32_t s : gen.spare.items) {
    for (unsigned k = degree(gen.graph, s); k < gen.target[s]; ++k) {
      stubs.push_back(s);
    }
  }
  shuffle(stubs, gen.rng);
  for (std::size_t i = 0; i + 1 < stubs.size(); i += 2) {
    if (!canLink(gen, stubs[i], stubs[i + 1])) {
      const std::size_t rest = stubs.size() - i - 2;
      for (int attempt = 0; attempt < 8 && rest > 0; ++attempt) {
        const std::size_t j = i + 2 + gen.rng.below(static_cast<std::uint32_t>(rest));
        if (canLink(gen, stubs[i], stubs[j])) {
          std::swap(stubs[i + 1], stubs[j]);
          break;
        }
      }
    }
    if (canLink(gen, stubs[i], stubs[i + 1])) {
      linkTwoWay(gen.graph, stubs[i], stubs[i + 1]);
      gen.matchedWarps.emplace_back(stubs[i], stubs[i + 1]);
    }
  }
}

std::uint32_t countWarps(const Graph& g) {
  std::uint32_t total = 0;
  for (std::size_t s = 1; s < g.outCount.size(); ++s) {
    total += g.outCount[s];
  }
  return total;
}

// Drops one direction of random matched warps until the one-way share is
// reached (the planted one-way warps count towards it).
void makeOneWayWarps(Generator& gen) {
  const double share = gen.options.oneWay;
  const double total = countWarps(gen.graph);
  const double wanted = (share * total - gen.plantedOneWay) / (1.0 + share);
  std::size_t count = wanted <= 0.0 ? 0 : static_cast<std::size_t>(wanted + 0.5);
  count = std::min(count, gen.matchedWarps.size());
  shuffle(gen.matchedWarps, gen.rng);
  for (std::size_t i = 0; i < count; ++i) {
    auto [a, b] = gen.matchedWarps[i];
    if (gen.rng.chance(0.5)) {
      std::swap(a, b);
    }
    removeArc(gen.graph, b, a);  // a -> b stays, b -> a goes
  }
}

// Sectors reached from `start` along out-warps, as a mark per sector.
std::vector<std::uint8_t> reachableFrom(const Graph& g, std::uint32_t start) {
  std::vector<std::uint8_t> seen(g.outCount.size(), 0);
  std::vector<std::uint32_t> queue = {start};
  seen[start] = 1;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t s = queue[head];
    for (unsigned i = 0; i < g.outCount[s]; ++i) {
      const std::uint32_t t = g.out[s][i];
      if (!seen[t]) {
        seen[t] = 1;
        queue.push_back(t);
      }
    }
  }
  return seen;
}

// Grows the explored part outwards from sector 1 in random order, the way a
// player's travels spread. Entering a pocket explores all of it: a pocket is a
// dead end that a visitor walks through to its end.
void chooseExplored(Generator& gen) {
  gen.explored.assign(gen.size + 1, 0);
  if (gen.options.explored >= 1.0) {
    std::fill(gen.explored.begin() + 1, gen.explored.end(), 1);
    return;
  }
  const std::uint32_t wanted =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>(gen.options.explored * gen.size + 0.5));
  std::vector<std::uint32_t> frontier;
  std::vector<std::uint8_t> inFrontier(gen.size + 1, 0);
  std::uint32_t count = 0;
  auto explore = [&](std::uint32_t s) {
    gen.explored[s] = 1;
    ++count;
    for (unsigned i = 0; i < gen.graph.outCount[s]; ++i) {
      const std::uint32_t t = gen.graph.out[s][i];
      if (!gen.explored[t] && !inFrontier[t]) {
        inFrontier[t] = 1;
        frontier.push_back(t);
      }
    }
  };
  explore(1);
  while (count < wanted && !frontier.empty()) {
    const std::size_t i = gen.rng.below(static_cast<std::uint32_t>(frontier.size()));
    const std::uint32_t s = frontier[i];
    frontier[i] = frontier.back();
    frontier.pop_back();
    if (gen.explored[s]) {
      continue;
    }
    if (gen.pocketOf[s] >= 0) {
      for (std::uint32_t m : gen.pockets[static_cast<std::size_t>(gen.pocketOf[s])].members) {
        if (!gen.explored[m]) {
          explore(m);
        }
      }
    } else {
      explore(s);
    }
  }
}

void choosePorts(Generator& gen) {
  gen.portClass.assign(gen.size + 1, 0);
  gen.portFigures.assign(gen.size + 1, {});
  for (std::uint32_t s = 2; s <= gen.size; ++s) {
    if (!gen.rng.chance(PORT_SHARE)) {
      continue;
    }
    gen.portClass[s] = static_cast<std::uint8_t>(drawWeighted(gen.rng, PORT_CLASS_WEIGHTS) + 1);
    for (unsigned c = 0; c < 3; ++c) {
      const std::uint32_t amount = gen.rng.between(120, 3280);
      const std::uint32_t percent = gen.rng.chance(0.45) ? 100 : gen.rng.between(9, 99);
      gen.portFigures[s][2 * c] = static_cast<std::uint16_t>(amount);
      gen.portFigures[s][2 * c + 1] = static_cast<std::uint16_t>(percent);
    }
  }
}

// Shortest courses from one sector along out-warps: the breadth-first tree,
// ties broken by the ascending order of the warps as the game's computer does.
struct CourseTree {
  std::vector<std::uint32_t> before;    // previous sector on the course, 0 = none
  std::vector<std::uint32_t> distance;  // warps from the start, UINT32_MAX = unreachable
};

CourseTree coursesFrom(const Graph& g, std::uint32_t from) {
  CourseTree tree;
  tree.before.assign(g.outCount.size(), 0);
  tree.distance.assign(g.outCount.size(), UINT32_MAX);
  std::vector<std::uint32_t> queue = {from};
  tree.distance[from] = 0;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t s = queue[head];
    const std::array<std::uint16_t, MAX_WARPS> sorted = sortedWarps(g, s);
    for (unsigned i = 0; i < g.outCount[s]; ++i) {
      const std::uint32_t t = sorted[i];
      if (tree.distance[t] == UINT32_MAX) {
        tree.distance[t] = tree.distance[s] + 1;
        tree.before[t] = s;
        queue.push_back(t);
      }
    }
  }
  return tree;
}

// The course from the tree's start to `to`. Requires: `to` reachable.
std::vector<std::uint32_t> courseTo(const CourseTree& tree, std::uint32_t to) {
  std::vector<std::uint32_t> course;
  for (std::uint32_t s = to; s != 0; s = tree.before[s]) {
    course.push_back(s);
  }
  std::reverse(course.begin(), course.end());
  return course;
}

std::string rightAligned(std::uint32_t value, unsigned width) {
  std::string text = std::to_string(value);
  if (text.size() < width) {
    text.insert(0, width - text.size(), ' ');
  }
  return text;
}

constexpr const char* CRLF = "\r\n";
constexpr const char* CAPTURE_HEADING = "Computer link established.";

std::string sectorListing(const Generator& gen) {
  const unsigned width = decimalWidth(gen.size);
  std::string text;
  text += CAPTURE_HEADING;
  text += CRLF;
  text += ": W";
  text += CRLF;
  for (std::uint32_t s = 1; s <= gen.size; ++s) {
    if (!gen.explored[s]) {
      continue;
    }
    const std::array<std::uint16_t, MAX_WARPS> warps = sortedWarps(gen.graph, s);
    text += ' ';
    text += rightAligned(s, width);
    for (unsigned i = 0; i < gen.graph.outCount[s]; ++i) {
      text += ' ';
      text += rightAligned(warps[i], width);
    }
    text += CRLF;
  }
  text += ": ";
  text += CRLF;
  return text;
}

std::string portListing(const Generator& gen) {
  const unsigned width = decimalWidth(gen.size);
  std::string text;
  text += CAPTURE_HEADING;
  text += CRLF;
  text += ": P";
  text += CRLF;
  for (std::uint32_t s = 1; s <= gen.size; ++s) {
    if (!gen.explored[s] || gen.portClass[s] == 0) {
      continue;
    }
    text += rightAligned(s, width);
    for (unsigned c = 0; c < 3; ++c) {
      // " -  2440 100%": a blank, the sign ("-" buys, blank sells), the amount
      // in 5 columns and the percentage in 4, then "%".
      text += ' ';
      text += PORT_BUYS[gen.portClass[s] - 1][c] ? '-' : ' ';
      text += rightAligned(gen.portFigures[s][2 * c], 5);
      text += rightAligned(gen.portFigures[s][2 * c + 1], 4);
      text += '%';
    }
    text += CRLF;
  }
  text += ": ";
  text += CRLF;
  return text;
}

// A few course plots, mostly towards unexplored sectors, the way a player maps
// warps without travelling.
std::string plotListing(Generator& gen) {
  std::vector<std::uint32_t> exploredSectors;
  std::vector<std::uint32_t> unexploredSectors;
  for (std::uint32_t s = 1; s <= gen.size; ++s) {
    (gen.explored[s] ? exploredSectors : unexploredSectors).push_back(s);
  }
  const unsigned plotCount = 3 + std::min(9u, gen.size / 5000u);
  std::string text;
  text += CAPTURE_HEADING;
  text += CRLF;
  for (unsigned p = 0; p < plotCount; ++p) {
    std::uint32_t from = 1;
    if (p > 0) {
      from = exploredSectors[gen.rng.below(static_cast<std::uint32_t>(exploredSectors.size()))];
    }
    // Players plot towards far and unexplored sectors: the farthest of a few
    // random candidates, most of them unexplored when there are any.
    const CourseTree tree = coursesFrom(gen.graph, from);
    std::uint32_t to = 0;
    for (unsigned candidate = 0; candidate < PLOT_CANDIDATES; ++candidate) {
      std::uint32_t t = 0;
      if (!unexploredSectors.empty() && gen.rng.chance(0.6)) {
        t = unexploredSectors[gen.rng.below(static_cast<std::uint32_t>(unexploredSectors.size()))];
      } else {
        t = gen.rng.between(1, gen.size);
      }
      if (t != from && tree.distance[t] != UINT32_MAX &&
          (to == 0 || tree.distance[t] > tree.distance[to])) {
        to = t;
      }
    }
    if (to == 0) {
      continue;
    }
    const std::vector<std::uint32_t> course = courseTo(tree, to);
    text += ": F";
    text += CRLF;
    text += "FM > " + std::to_string(from);
    text += CRLF;
    text += "TO > " + std::to_string(to);
    text += CRLF;
    std::string line;
    for (std::size_t i = 0; i < course.size(); ++i) {
      const std::uint32_t s = course[i];
      const bool plain = i == 0 || gen.explored[s];
      std::string step;
      if (!plain) {
        step += '(';
      }
      step += std::to_string(s);
      if (!plain) {
        step += ')';
      }
      if (i + 1 < course.size()) {
        step += " >";
      }
      if (!line.empty() && line.size() + 1 + step.size() > PLOT_WRAP) {
        text += line;
        text += CRLF;
        line.clear();
      }
      if (!line.empty()) {
        line += ' ';
      }
      line += step;
    }
    text += line;
    text += CRLF;
    text += CRLF;
  }
  text += ": ";
  text += CRLF;
  return text;
}

// --- The TWX export -----------------------------------------------------------
//
// What a player's proxy would export of the universe, written from the layout
// of the format (big-endian, a 256-byte header, 96 bytes per sector) without
// the program's own writer, so that tests reading it check the program
// against the format. It is drawn from a generator of its own (seeded from the
// seed), after the captures, so that the captures stay what they were.
//
// Explored sectors: their port class (some Stardock and Class 0 ports where
// the captures list none, a few destroyed ports), the sector's and the
// port's update times within 90 days before TWX_NOW, fighters and their type,
// mines, density, anomaly, navigation hazard, the port's amounts and
// percentages as the port capture gives them; warps as the captures list
// them, a few in the order the game found them rather than ascending. Sector
// 1 is Sol, info 0. Unexplored sectors as a proxy writes them: info 11 (a few
// "under construction" or "no data"), every count 0 rather than -1, no times,
// no warps (count -1; a few 0, as another writer has it). Among them all,
// every field takes -1, 0 and its largest value somewhere.

constexpr std::int32_t TWX_NOW = 1700000000;  // the export's time of writing
constexpr std::int32_t TWX_SPAN = 90 * 86400;
constexpr std::size_t TWX_HEADER = 256;
constexpr std::size_t TWX_RECORD = 96;

void putBig(std::string& bytes, std::size_t at, std::int64_t value, unsigned size) {
  for (unsigned i = 0; i < size; ++i) {
    bytes[at + i] =
        static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * (size - 1 - i))) & 0xFF);
  }
}

// One of three values drawn: -1, 0 and the field's largest, each with the
// given share; else `usual`.
std::int64_t withEdges(Rng& rng, std::int64_t usual, std::int64_t largest, double share) {
  const double pick = rng.unit();
  if (pick < share) {
    return -1;
  }
  if (pick < 2 * share) {
    return 0;
  }
  if (pick < 3 * share) {
    return largest;
  }
  return usual;
}

std::string twxExport(const Generator& gen) {
  Rng rng;
  rng.state = gen.options.seed ^ 0x5457455854574558ULL;
  std::string bytes(TWX_HEADER + TWX_RECORD * gen.size, '\0');
  // The special ports of the export: explored sectors the port capture lists
  // without a port, picked from the middle of the universe.
  std::vector<std::uint32_t> portless;
  for (std::uint32_t s = 2; s <= gen.size; ++s) {
    if (gen.explored[s] && gen.portClass[s] == 0) {
      portless.push_back(s);
    }
  }
  const std::uint32_t stardock = portless.size() > 5 ? portless[portless.size() / 2] : 0;
  const std::uint32_t alpha = portless.size() > 5 ? portless[portless.size() / 3] : 0;
  const std::uint32_t rylos = portless.size() > 5 ? portless[2 * portless.size() / 3] : 0;

  bytes.replace(0, 4, "TWEX");
  putBig(bytes, 4, TWX_NOW, 4);
  putBig(bytes, 8, 1, 4);
  putBig(bytes, 12, gen.size, 4);
  putBig(bytes, 16, stardock != 0 ? std::int64_t{stardock} : -1, 4);
  putBig(bytes, 20, -1, 4);  // Sol, as the proxies write it
  putBig(bytes, 24, -1, 4);  // Alpha Centauri and Rylos: the records tell
  putBig(bytes, 28, -1, 4);
  for (std::uint32_t s = 1; s <= gen.size; ++s) {
    const std::size_t at = TWX_HEADER + TWX_RECORD * (s - 1);
    if (!gen.explored[s]) {
      const double kind = rng.unit();
      const std::int64_t info = kind < 0.02 ? -1 : kind < 0.04 ? 16 + 1 + rng.below(8) : 11;
      putBig(bytes, at + 0, info, 1);
      // The counts a proxy has for a sector it never saw: 0, not -1.
      putBig(bytes, at + 24, -1, 4);
      putBig(bytes, at + 28, -1, 4);
      putBig(bytes, at + 32, -1, 4);
      putBig(bytes, at + 36, -1, 1);
      putBig(bytes, at + 37, -1, 1);
      putBig(bytes, at + 38, -1, 1);
      putBig(bytes, at + 12, -1, 2);
      putBig(bytes, at + 18, -1, 2);
      putBig(bytes, at + 22, -1, 2);
      putBig(bytes, at + 39, rng.chance(0.05) ? 0 : -1, 1);
      continue;
    }
    std::int64_t info = gen.portClass[s] != 0 ? gen.portClass[s] : 10;
    if (s == 1 || s == alpha || s == rylos) {
      info = 0;
    } else if (s == stardock) {
      info = 9;
    } else if (info == 10 && rng.chance(0.02)) {
      info = 12;
    }
    putBig(bytes, at + 0, info, 1);
    putBig(bytes, at + 1, withEdges(rng, rng.below(101), 127, 0.03), 1);
    const std::int64_t seen = TWX_NOW - static_cast<std::int64_t>(rng.below(TWX_SPAN));
    putBig(bytes, at + 4, withEdges(rng, seen, 0x7FFFFFFF, 0.002), 4);
    const bool guarded = rng.chance(0.2);
    putBig(bytes, at + 8, withEdges(rng, guarded ? 1 + rng.below(50000) : 0, 0x7FFFFFFF, 0.01), 4);
    putBig(bytes, at + 12, withEdges(rng, -1, 32767, 0.01), 2);
    putBig(bytes, at + 14, withEdges(rng, guarded ? rng.below(4) : 0, 127, 0.01), 1);
    putBig(bytes, at + 15, withEdges(rng, rng.chance(0.1) ? 1 : 0, 127, 0.01), 1);
    putBig(bytes, at + 16, withEdges(rng, rng.chance(0.05) ? 1 + rng.below(250) : 0, 32767, 0.01),
           2);
    putBig(bytes, at + 18, withEdges(rng, -1, 32767, 0.01), 2);
    putBig(bytes, at + 20, withEdges(rng, rng.chance(0.05) ? 1 + rng.below(250) : 0, 32767, 0.01),
           2);
    putBig(bytes, at + 22, withEdges(rng, -1, 32767, 0.01), 2);
    const bool port = gen.portClass[s] != 0;
    for (unsigned c = 0; c < 3; ++c) {
      const std::int64_t amount = port ? gen.portFigures[s][2 * c] : -1;
      const std::int64_t percent = port ? gen.portFigures[s][2 * c + 1] : -1;
      putBig(bytes, at + 24 + 4 * c, withEdges(rng, amount, 0x7FFFFFFF, 0.01), 4);
      putBig(bytes, at + 36 + c, withEdges(rng, percent, 127, 0.01), 1);
    }
    const std::array<std::uint16_t, MAX_WARPS> warps = sortedWarps(gen.graph, s);
    const unsigned count = gen.graph.outCount[s];
    const bool asFound = rng.chance(0.05);  // not ascending
    putBig(bytes, at + 39, count, 1);
    for (unsigned i = 0; i < count; ++i) {
      putBig(bytes, at + 40 + 4 * i, warps[asFound ? count - 1 - i : i], 4);
    }
    const std::int64_t portSeen = seen - static_cast<std::int64_t>(rng.below(86400));
    putBig(bytes, at + 64, port ? withEdges(rng, portSeen, 0x7FFFFFFF, 0.002) : std::int64_t{0}, 4);
    putBig(bytes, at + 68, withEdges(rng, rng.below(10000), 0x7FFFFFFF, 0.01), 4);
  }
  // The checksum makes every 4-byte word XOR to zero.
  char sum[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    sum[i % 4] = static_cast<char>(sum[i % 4] ^ bytes[i]);
  }
  bytes.replace(32, 4, sum, 4);
  return bytes;
}

void generate(Generator& gen) {
  buildCore(gen);
  Layout layout = chooseLayout(gen);
  buildBodyTree(gen);
  for (std::size_t i = 0; i < layout.pocketSectors.size(); ++i) {
    plantPocket(gen, layout.pocketSectors[i], layout.pocketKinds[i]);
  }
  plantTunnels(gen, layout);
  matchSpareWarps(gen);
  makeOneWayWarps(gen);
  chooseExplored(gen);
  choosePorts(gen);
}

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "covegen: " << problem << "\n"
            << "usage: covegen --seed N --size S [--explored F] [--oneway F] [--out DIR]"
               " [--twx NAME]\n"
            << "  --seed N      any unsigned 64-bit number; the same seed gives the same files\n"
            << "  --size S      number of sectors, 100 to 65535\n"
            << "  --explored F  explored fraction of the universe, 0 to 1; default 1\n"
            << "  --oneway F    fraction of one-way warps, 0 to 0.15; default 0.03\n"
            << "  --out DIR     folder for sectors.txt, ports.txt, plots.txt; default .\n"
            << "  --twx NAME    also write NAME in DIR, a TWX export with every fact\n";
  std::exit(1);
}

bool parseUnsigned(const std::string& text, std::uint64_t& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') {
    return false;
  }
  value = parsed;
  return true;
}

bool parseFraction(const std::string& text, double lo, double hi, double& value) {
  if (text.empty()) {
    return false;
  }
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !(parsed >= lo && parsed <= hi)) {
    return false;
  }
  value = parsed;
  return true;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  bool seedGiven = false;
  bool sizeGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) {
      usage("missing value after " + name);
    }
    const std::string value = argv[++i];
    std::uint64_t number = 0;
    if (name == "--seed") {
      if (!parseUnsigned(value, number)) {
        usage("bad seed: " + value);
      }
      options.seed = number;
      seedGiven = true;
    } else if (name == "--size") {
      if (!parseUnsigned(value, number) || number < MIN_SIZE || number > MAX_SIZE) {
        usage("size must be 100 to 65535: " + value);
      }
      options.size = static_cast<std::uint32_t>(number);
      sizeGiven = true;
    } else if (name == "--explored") {
      if (!parseFraction(value, 0.0, 1.0, options.explored)) {
        usage("explored fraction must be 0 to 1: " + value);
      }
    } else if (name == "--oneway") {
      if (!parseFraction(value, 0.0, MAX_ONE_WAY_SHARE, options.oneWay)) {
        usage("one-way fraction must be 0 to 0.15: " + value);
      }
    } else if (name == "--out") {
      options.outDir = value;
    } else if (name == "--twx") {
      if (value.empty() || value.find('/') != std::string::npos) {
        usage("--twx names a file in the output folder: " + value);
      }
      options.twxName = value;
    } else {
      usage("unknown option " + name);
    }
  }
  if (!seedGiven || !sizeGiven) {
    usage("--seed and --size are required");
  }
  return options;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "covegen: cannot write " << path.string() << "\n";
    std::exit(2);
  }
}

}  // namespace

}  // namespace covescope

int main(int argc, char** argv) {
  using namespace covescope;
  const Options options = parseOptions(argc, argv);
  Generator gen(options);
  generate(gen);

  // The construction guarantees both; a failure here is a generator bug, and
  // its files would mislead whoever uses them.
  const std::vector<std::uint8_t> seen = reachableFrom(gen.graph, 1);
  for (std::uint32_t s = 1; s <= gen.size; ++s) {
    if (!seen[s] || gen.graph.outCount[s] == 0) {
      std::cerr << "covegen: internal error: sector " << s << " unreachable or without warps\n";
      return 3;
    }
  }

  std::error_code ignored;
  std::filesystem::create_directories(options.outDir, ignored);
  const std::filesystem::path dir(options.outDir);
  const std::string sectors = sectorListing(gen);
  const std::string ports = portListing(gen);
  const std::string plots = plotListing(gen);
  writeFile(dir / "sectors.txt", sectors);
  writeFile(dir / "ports.txt", ports);
  writeFile(dir / "plots.txt", plots);
  if (!options.twxName.empty()) {
    writeFile(dir / options.twxName, twxExport(gen));
  }

  std::uint32_t exploredCount = 0;
  std::uint32_t portCount = 0;
  for (std::uint32_t s = 1; s <= gen.size; ++s) {
    exploredCount += gen.explored[s];
    portCount += gen.explored[s] && gen.portClass[s] != 0;
  }
  std::cout << "covegen: " << gen.size << " sectors, " << exploredCount << " explored, "
            << countWarps(gen.graph) << " warps, " << portCount << " ports listed, "
            << gen.pockets.size() << " pockets planted\n";
  return 0;
}
