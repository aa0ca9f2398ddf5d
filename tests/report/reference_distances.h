// The reference for the distance tables: two breadth-first searches per text,
// each tracing its course through parent links, exactly as a course is
// followed sector by sector. Slow, but plainly right; the tables must give
// the same texts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "report/distances.h"
#include "universe/universe.h"

namespace covescope {

namespace reference {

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

bool findShortestPath(const Universe& universe, PathSearch& search);
bool tracePath(PathSearch& search);

inline std::string joinFigures(std::string_view there, std::string_view back) {
  std::string text(there);
  text.push_back('/');
  text.append(back);
  return text;
}

inline bool inUniverse(const Universe& universe, std::uint32_t n) {
  return n >= 1 && n <= universe.sectorCount;
}

inline std::string searchFigure(const Universe& universe, PathSearch& search) {
  if (!findShortestPath(universe, search)) {
    return std::string(UNREACHABLE_MARK);
  }
  return std::to_string(search.pathLength);
}

// A search sized to the universe.
inline PathSearch createPathSearch(const Universe& universe) {
  PathSearch search;
  search.queue.resize(universe.sectorCount);
  search.visited.resize(universe.sectorCount);
  return search;
}

// Requires: start and goal in 1..sectorCount. True when a course was found and
// traced (pathLength and path filled); false when there is none or it holds
// more than MAX_PATH_SECTORS sectors.
inline bool findShortestPath(const Universe& universe, PathSearch& search) {
  if (search.start == search.goal) {
    search.pathLength = 0;
    return true;
  }
  std::fill(search.visited.begin(), search.visited.end(), std::uint8_t{0});
  search.queueLength = 0;
  search.pathLength = 0;
  search.queue[search.queueLength++] = QueueEntry{search.start, 0};
  search.visited[search.start - 1] = 1;
  for (std::uint32_t head = 0; head < search.queueLength; ++head) {
    const auto parent = static_cast<std::uint16_t>(head);
    for (const Warp& warp : outWarpsOf(universe, search.queue[head].sector)) {
      const std::uint16_t n = warp.sector;
      // The goal is tested the moment it is reached, so it is never marked
      // visited and the course found has the fewest warps.
      if (n == search.goal) {
        search.queue[search.queueLength++] = QueueEntry{n, parent};
        return tracePath(search);
      }
      if (search.visited[n - 1] == 0) {
        search.visited[n - 1] = 1;
        search.queue[search.queueLength++] = QueueEntry{n, parent};
      }
    }
  }
  return false;
}

// Rebuilds path and pathLength from the parent links once the goal is the last
// entry of the queue; false when the course holds more than MAX_PATH_SECTORS
// sectors.
inline bool tracePath(PathSearch& search) {
  if (search.queueLength == 0) {
    return false;
  }
  std::uint32_t index = search.queueLength - 1;
  unsigned written = 0;
  for (;;) {
    if (written == MAX_PATH_SECTORS) {
      return false;
    }
    search.path[MAX_PATH_SECTORS - 1 - written] = search.queue[index].sector;
    ++written;
    if (index == 0) {
      break;  // the start's entry
    }
    index = search.queue[index].parent;
  }
  std::memmove(search.path, search.path + (MAX_PATH_SECTORS - written),
               written * sizeof search.path[0]);
  search.pathLength = static_cast<std::uint16_t>(written);
  return true;
}

// "there/back" between entrance and target by two searches. A number outside
// 1..sectorCount (0 included) on either side gives "?/?".
inline std::string makeDistanceText(const Universe& universe, std::uint16_t entrance,
                                    std::uint16_t target) {
  if (!inUniverse(universe, entrance) || !inUniverse(universe, target)) {
    return joinFigures(UNREACHABLE_MARK, UNREACHABLE_MARK);
  }
  PathSearch search = createPathSearch(universe);
  search.start = entrance;
  search.goal = target;
  const std::string there = searchFigure(universe, search);
  search.start = target;
  search.goal = entrance;
  const std::string back = searchFigure(universe, search);
  return joinFigures(there, back);
}

}  // namespace reference

}  // namespace covescope
