// Breadth-first walks over the known warps: the fewest warps from a set of
// start sectors to every sector a walk reaches.
//
// A walk follows out-warps (the courses from the starts), in-warps (the
// courses to the starts: every in-warp list holds exactly the sources of the
// out-warps into its sector) or both, each sector's out-warps in stored order
// before its in-warps. Starts are walked from in the order given, each with
// its own distance, and every sector reached joins the end of the queue, so
// the result depends only on the starts, the warps and their order. A walk can
// be held to a set of sectors (admit) and to a greatest distance: a sector
// farther than `limit` warps is not reached.
//
// Each sector reached remembers the sector whose warp reached it, its parent,
// so that a course can be traced: along out-warps the parent is the sector
// before it on a shortest course from a start, along in-warps the sector after
// it on a shortest course to a start. Of several shortest courses the walk
// keeps the one its order meets first.
//
// The arrays are the universe's size and kept between walks; a new walk
// forgets the last one at once (a generation count), so that a walk costs in
// proportion to what it reaches, however often one walker is used.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "universe/universe.h"

namespace covescope {

enum class WalkDirection : std::uint8_t {
  OUT_WARPS,  // from the starts along the warps
  IN_WARPS,   // against them: the courses that lead to the starts
  BOTH,       // either way, as neighbours
};

constexpr std::uint32_t NOT_REACHED = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t NO_WALK_LIMIT = NOT_REACHED - 1;

class WarpWalk {
 public:
  explicit WarpWalk(const Universe& universe)
      : universe_(universe),
        stamp_(universe.sectorCount + 1U, 0),
        distance_(stamp_.size(), 0),
        parent_(stamp_.size(), 0) {
    order_.reserve(universe.sectorCount);
  }

  // Forgets the last walk: no sector is reached.
  void clear() {
    order_.clear();
    if (++generation_ == 0) {
      std::fill(stamp_.begin(), stamp_.end(), 0);
      generation_ = 1;
    }
  }

  // Requires 1 <= s <= sectorCount. A start already reached is ignored.
  void start(std::uint16_t s, std::uint32_t distance = 0) { reach(s, distance, 0); }

  // Walks from the starts given since clear(). admit(s) says whether sector s
  // may be reached at all.
  template <class Admit>
  void run(WalkDirection direction, std::uint32_t limit, const Admit& admit) {
    // The queue grows as the walk reaches sectors, so it is read by index: a
    // range over it would be invalidated by the first push.
    for (std::size_t head = 0; head < order_.size(); ++head) {  // NOLINT(modernize-loop-convert)
      const std::uint16_t s = order_[head];
      const std::uint32_t next = distance_[s] + 1;
      if (distance_[s] >= limit) {
        continue;
      }
      if (direction != WalkDirection::IN_WARPS) {
        for (const Warp& warp : outWarpsOf(universe_, s)) {
          visit(warp.sector, next, s, admit);
        }
      }
      if (direction != WalkDirection::OUT_WARPS) {
        for (const Warp& warp : inWarpsOf(universe_, s)) {
          visit(warp.sector, next, s, admit);
        }
      }
    }
  }
  void run(WalkDirection direction, std::uint32_t limit = NO_WALK_LIMIT) {
    run(direction, limit, [](std::uint16_t) { return true; });
  }

  // Warps from the nearest start, NOT_REACHED for a sector the walk missed.
  std::uint32_t distance(std::uint16_t s) const {
    return stamp_[s] == generation_ ? distance_[s] : NOT_REACHED;
  }
  bool reached(std::uint16_t s) const { return stamp_[s] == generation_; }
  // The sector whose warp reached s; 0 for a start and a sector not reached.
  std::uint16_t parent(std::uint16_t s) const { return reached(s) ? parent_[s] : 0; }
  std::uint32_t sectorCount() const { return static_cast<std::uint32_t>(stamp_.size() - 1); }
  // The sectors reached, starts first, in the order they were reached.
  const std::vector<std::uint16_t>& order() const { return order_; }

 private:
  void reach(std::uint16_t s, std::uint32_t distance, std::uint16_t parent) {
    if (stamp_[s] != generation_) {
      stamp_[s] = generation_;
      distance_[s] = distance;
      parent_[s] = parent;
      order_.push_back(s);
    }
  }
  template <class Admit>
  void visit(std::uint16_t s, std::uint32_t distance, std::uint16_t parent, const Admit& admit) {
    if (stamp_[s] != generation_ && admit(s)) {
      reach(s, distance, parent);
    }
  }

  const Universe& universe_;
  std::vector<std::uint32_t> stamp_;  // index = sector; == generation_: reached
  std::vector<std::uint32_t> distance_;
  std::vector<std::uint16_t> parent_;
  std::vector<std::uint16_t> order_;  // the queue of the walk
  std::uint32_t generation_ = 1;
};

}  // namespace covescope
