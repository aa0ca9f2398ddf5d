#include "report/distances.h"

#include <algorithm>
#include <cstring>

#include "universe/warp_walk.h"

namespace covescope {

namespace {

// A course of more warps than this holds more than MAX_PATH_SECTORS sectors and
// is shown as unreachable.
constexpr std::uint16_t MAX_COURSE_WARPS = MAX_PATH_SECTORS - 1;

bool inUniverse(const Universe& universe, std::uint32_t n) {
  return n >= 1 && n <= universe.sectorCount;
}

std::string joinFigures(std::string_view there, std::string_view back) {
  std::string text;
  text.reserve(DISTANCE_TEXT_MAX);
  text.append(there);
  text.push_back('/');
  text.append(back);
  return text;
}

// The figure of a course of `warps` warps: the sectors on it, both ends
// counted, except 0 for the target itself.
std::string tableFigure(std::uint16_t warps) {
  // NO_COURSE lies above MAX_COURSE_WARPS, so one test covers both.
  if (warps > MAX_COURSE_WARPS) {
    return std::string(UNREACHABLE_MARK);
  }
  return std::to_string(warps == 0 ? 0U : warps + 1U);
}

// The courses from the target (along out-warps) or to it (along in-warps).
// Sectors farther than MAX_COURSE_WARPS stay NO_COURSE: their figure is "?"
// either way.
void fillDistances(WarpWalk& walk, std::uint16_t sectorCount, std::uint16_t target,
                   WalkDirection direction, std::vector<std::uint16_t>& distance) {
  distance.assign(sectorCount, NO_COURSE);
  walk.clear();
  walk.start(target);
  walk.run(direction, MAX_COURSE_WARPS);
  for (std::uint16_t s : walk.order()) {
    distance[s - 1] = static_cast<std::uint16_t>(walk.distance(s));
  }
}

const TargetDistances& tablesFor(const Universe& universe, DistanceTables& tables,
                                 std::uint16_t target) {
  for (const TargetDistances& known : tables.targets) {
    if (known.target == target) {
      return known;
    }
  }
  TargetDistances& made = tables.targets.emplace_back();
  made.target = target;
  WarpWalk walk(universe);
  fillDistances(walk, universe.sectorCount, target, WalkDirection::OUT_WARPS, made.fromTarget);
  fillDistances(walk, universe.sectorCount, target, WalkDirection::IN_WARPS, made.toTarget);
  return made;
}

std::uint16_t primaryEntrance(const Bubble& b) { return b.entrances.empty() ? 0 : b.entrances[0]; }

}  // namespace

DistanceTables createDistanceTables(const Universe& universe) {
  DistanceTables tables;
  tables.sectorCount = universe.sectorCount;
  return tables;
}

std::string distanceText(const Universe& universe, DistanceTables& tables, std::uint16_t entrance,
                         std::uint16_t target) {
  if (!inUniverse(universe, entrance) || !inUniverse(universe, target) ||
      tables.sectorCount != universe.sectorCount) {
    return joinFigures(UNREACHABLE_MARK, UNREACHABLE_MARK);
  }
  const TargetDistances& table = tablesFor(universe, tables, target);
  return joinFigures(tableFigure(table.toTarget[entrance - 1]),
                     tableFigure(table.fromTarget[entrance - 1]));
}

void calcStardockDistance(const Universe& universe, DistanceTables& tables, Bubble& b) {
  if (universe.stardockSector != 0) {
    b.stardockDistance =
        distanceText(universe, tables, primaryEntrance(b), universe.stardockSector);
  }
}

void calcClass0Distances(const Universe& universe, DistanceTables& tables, Bubble& b) {
  for (int slot = 0; slot < 2; ++slot) {
    if (universe.class0Sectors[slot] != 0) {
      b.class0Distances[slot] =
          distanceText(universe, tables, primaryEntrance(b), universe.class0Sectors[slot]);
    }
  }
}

void calcTerraDistance(const Universe& universe, DistanceTables& tables, Bubble& b) {
  b.terraDistance = distanceText(universe, tables, primaryEntrance(b), TERRA_SECTOR);
}

void calcFromSectorDistance(const Universe& universe, DistanceTables& tables, Bubble& b,
                            std::uint16_t fromSector) {
  b.fromSector = fromSector;
  b.fromSectorDistance = distanceText(universe, tables, primaryEntrance(b), fromSector);
}

void measureDistances(const Universe& universe, DistanceTables& tables,
                      const DistanceOptions& options, Bubble& b) {
  if (options.fromStardock) {
    calcStardockDistance(universe, tables, b);
  }
  if (options.fromClass0) {
    calcClass0Distances(universe, tables, b);
  }
  if (options.fromTerra) {
    calcTerraDistance(universe, tables, b);
  }
  if (options.fromSector != 0) {
    calcFromSectorDistance(universe, tables, b, options.fromSector);
  }
}

}  // namespace covescope
