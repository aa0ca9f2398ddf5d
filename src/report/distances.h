// Lengths of the shortest courses between a bubble's primary entrance and the
// targets the user asked for, both ways.
//
// A figure counts the sectors of the course, both ends included (a target one
// warp away gives 2), 0 when the entrance is the target, and "?" when no course
// exists or it has more than 255 warps. A text is "there/back": the first
// figure is the course from the entrance to the target, the second the course
// from the target back to the entrance. Only out-warps are followed, one-way or
// not, to explored and unexplored sectors alike.
//
// DistanceTables runs one breadth-first search in each direction per target
// and then answers every bubble from the tables. Nothing here changes the
// universe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/bubble.h"
#include "universe/universe.h"

namespace covescope {

// The longest course that can be traced, in sectors: the path array holds no
// more, so a course of 255 warps is the longest one measured.
constexpr unsigned MAX_PATH_SECTORS = 256;
constexpr std::uint16_t TERRA_SECTOR = 1;
// "256/256" is the longest text.
constexpr std::size_t DISTANCE_TEXT_MAX = 7;
constexpr std::string_view UNREACHABLE_MARK = "?";

// Marks a sector that no course joins to the target.
constexpr std::uint16_t NO_COURSE = 0xFFFF;

// Shortest courses, in warps, between one target and every sector.
struct TargetDistances {
  std::uint16_t target = 0;
  std::vector<std::uint16_t> fromTarget;  // target -> sector; index = sector - 1
  std::vector<std::uint16_t> toTarget;    // sector -> target; index = sector - 1
};

// The tables of every target asked for so far, each built on first use. Valid
// only for the universe it was created for, while its warps do not change.
struct DistanceTables {
  std::uint16_t sectorCount = 0;
  std::vector<TargetDistances> targets;  // at most the five targets of a run
};

DistanceTables createDistanceTables(const Universe& universe);

// The same text as makeDistanceText, from the tables.
std::string distanceText(const Universe& universe, DistanceTables& tables, std::uint16_t entrance,
                         std::uint16_t target);

// Each fills the bubble's text(s) for its target, measured from the first of
// the bubble's entrances. The Stardock and each Class 0 slot are skipped while
// their sector is 0.
void calcStardockDistance(const Universe& universe, DistanceTables& tables, Bubble& b);
void calcClass0Distances(const Universe& universe, DistanceTables& tables, Bubble& b);
void calcTerraDistance(const Universe& universe, DistanceTables& tables, Bubble& b);
// Also stores fromSector in the bubble.
void calcFromSectorDistance(const Universe& universe, DistanceTables& tables, Bubble& b,
                            std::uint16_t fromSector);

// The targets a run asks for.
struct DistanceOptions {
  bool fromStardock = false;
  bool fromClass0 = false;
  bool fromTerra = false;
  std::uint16_t fromSector = 0;  // 0 = none
  bool any() const { return fromStardock || fromClass0 || fromTerra || fromSector != 0; }
};

// Fills every text of b that options ask for, in the order the report prints
// them.
void measureDistances(const Universe& universe, DistanceTables& tables,
                      const DistanceOptions& options, Bubble& b);

}  // namespace covescope
