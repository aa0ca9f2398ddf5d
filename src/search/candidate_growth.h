// Candidate growth: every split of one primary entrance's out-warps, each
// candidate grown breadth-first over its own members list, and the candidates
// (or snapshots of them, when several entrances are allowed) that qualify
// handed on in storing order.
//
// A Worker holds all the working state of one search thread (the candidate,
// its membership marks, the outside targets, the expand position); the graph,
// the forest and the universe are only read, so several workers can search
// the same universe at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "search/bubble.h"
#include "search/search_graph.h"
#include "search/search_options.h"
#include "universe/universe.h"

namespace covescope {

// The rules a growth follows, fixed for the whole search.
struct GrowthRules {
  std::uint32_t capacity = 0;  // memberCapacity
  std::uint32_t minSectors = 0;
  std::uint32_t maxEntrances = 0;
  double entranceMultiplier = 0;  // the 32-bit value, widened without rounding
  bool tunnel = false;
  bool bogus = false;
  ListRoom room;  // of every bubble handed on
};

GrowthRules growthRules(const SearchOptions& options);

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
  const Universe& universe;
  const SearchGraph& graph;
  const GrowthRules& rules;

  // mark[s] == generation: s is a member of the current candidate (or reached
  // by the current growth walk). A new generation empties the set at once.
  // 16 bits a sector: the growth looks marks up at random, and 128 KB stay in
  // the nearest caches better than 256 KB; the marks are cleared once every
  // 65,535 generations, a few microseconds each time.
  std::vector<std::uint16_t> mark;
  std::uint16_t generation = 0;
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
  // Set only in searches with one entrance, where it spares most growth walks;
  // none: every growth is walked.
  const TwoWayForest* forest = nullptr;

  Worker(const Universe& u, const SearchGraph& g, const GrowthRules& r)
      : universe(u),
        graph(g),
        rules(r),
        mark(g.sectorCount + 1, 0),
        slot(g.sectorCount + 1, 0),
        members(std::max<std::uint32_t>(r.capacity, 1) + 1, 0) {}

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

// Where a worker hands the bubbles that qualify, in storing order.
class BubbleSink {
 public:
  // Takes b; false when no more are wanted, which ends the entrance's search.
  virtual bool take(Bubble&& b) = 0;

 protected:
  BubbleSink() = default;
  BubbleSink(const BubbleSink&) = default;
  BubbleSink& operator=(const BubbleSink&) = default;
  ~BubbleSink() = default;
};

// Every split of entrance e, in order, each grown and its bubbles handed to
// sink. False when the sink refused a bubble.
bool prospectEntrance(Worker& w, std::uint16_t e, BubbleSink& sink);

}  // namespace covescope
