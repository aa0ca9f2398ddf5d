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
// Two ways give the same texts: makeDistanceText runs two breadth-first
// searches per text and is the reference; DistanceTables runs one search in
// each direction per target and then answers every bubble from the tables,
// which is what the report uses. Nothing here changes the universe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/bubble.h"
#include "universe/universe.h"

// The longest course that can be traced, in sectors: the path array holds no
// more, so a course of 255 warps is the longest one measured.
constexpr unsigned MAX_PATH_SECTORS = 256;
constexpr std::uint16_t TERRA_SECTOR = 1;
// "256/256" is the longest text.
constexpr std::size_t DISTANCE_TEXT_MAX = 7;
constexpr std::string_view UNREACHABLE_MARK = "?";

struct QueueEntry {
  std::uint16_t sector = 0;
  std::uint16_t parent = 0;  // index in queue of the entry that reached this one; 0 for start
};

// One breadth-first search, reused for both directions of one target.
struct PathSearch {
  std::uint16_t start = 0;
  std::uint16_t goal = 0;
  std::uint32_t queueLength = 0;  // entries placed by the current search
  // After a successful search: sectors on the course, both ends counted; 0 when
  // start equals goal.
  std::uint16_t pathLength = 0;
  std::uint16_t path[MAX_PATH_SECTORS] = {};  // start first, goal last
  // One slot per sector: a sector is placed only while unvisited and the search
  // stops once the goal is placed, so the queue never overflows.
  std::vector<QueueEntry> queue;
  std::vector<std::uint8_t> visited;  // index = sector number - 1
};

// A search sized to the universe.
PathSearch createPathSearch(const Universe& universe);

// Requires: start and goal in 1..sectorCount. True when a course was found and
// traced (pathLength and path filled); false when there is none or it holds
// more than MAX_PATH_SECTORS sectors.
bool findShortestPath(const Universe& universe, PathSearch& search);

// Rebuilds path and pathLength from the parent links once the goal is the last
// entry of the queue; false when the course holds more than MAX_PATH_SECTORS
// sectors.
bool tracePath(PathSearch& search);

// "there/back" between entrance and target by two searches. A number outside
// 1..sectorCount (0 included) on either side gives "?/?".
std::string makeDistanceText(const Universe& universe, std::uint16_t entrance,
                             std::uint16_t target);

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
  std::vector<std::uint16_t> queue;      // working queue of the searches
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
