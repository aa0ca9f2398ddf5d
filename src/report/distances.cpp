/*
 * Turns breadth-first walks that start at a target sector into course lengths and courses. Each
 * target is walked twice, along out-warps for the way from it and along in-warps for the way to
 * it, so one pair of walks serves every entrance. For the report, measureDistances picks the
 * targets and measureCourse reads both ways from tables kept in the caller's DistanceTables, which
 * grow as new targets come up. buildCourseTable walks without the limit and also keeps a link per
 * sector, from which courseFromTarget and courseToTarget rebuild whole courses.
 */
#include "report/distances.h"

#include "universe/warp_walk.h"

namespace covescope {

namespace {

// "256/256" is the longest text.
constexpr std::size_t COURSE_TEXT_MAX = 7;

// Sector 0 fails here, which keeps every index of the form sector - 1 inside its table.
bool inUniverse(const Universe& universe, std::uint32_t n) {
  return n >= 1 && n <= universe.sectorCount;
}

// One side of a figure: the sectors on the course, both ends counted, except 0
// for the target itself.
void appendSide(std::string& text, const std::optional<std::uint16_t>& warps) {
  if (!warps) {
    text.append(UNREACHABLE_MARK);
    return;
  }
  // 0 warps gives "0", 1 gives "2" and 255 gives "256".
  text.append(std::to_string(*warps == 0 ? 0U : *warps + 1U));
}

// A table entry as one side of a figure. NO_COURSE lies above
// MAX_COURSE_WARPS, so one test covers both.
std::optional<std::uint16_t> sideOf(std::uint16_t warps) {
  if (warps > MAX_COURSE_WARPS) {
    return std::nullopt;
  }
  return warps;
}

// The courses from the target (along out-warps) or to it (along in-warps).
// Sectors farther than MAX_COURSE_WARPS stay NO_COURSE: unknown either way.
void fillDistances(WarpWalk& walk, std::uint16_t sectorCount, std::uint16_t target,
                   WalkDirection direction, std::vector<std::uint16_t>& distance) {
  distance.assign(sectorCount, NO_COURSE);
  // Both directions share one walk, so the sectors of the previous run must go before the target
  // is started again.
  walk.clear();
  walk.start(target);
  walk.run(direction, MAX_COURSE_WARPS);
  for (std::uint16_t s : walk.order()) {
    distance[s - 1] = static_cast<std::uint16_t>(walk.distance(s));
  }
}

// The reference points into tables.targets. A later call that adds a target may move the elements,
// so read what is needed before asking for another.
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

TargetCourse courseTo(const Universe& universe, DistanceTables& tables, const Bubble& b,
                      std::uint16_t target) {
  // Without entrances the 0 is turned down by measureCourse: the target is still named, with both
  // ways unknown, and prints as "?/?".
  const std::uint16_t entrance = b.entrances.empty() ? 0 : b.entrances[0];
  return {target, measureCourse(universe, tables, entrance, target)};
}

}  // namespace

std::string courseFigureText(const CourseFigure& figure) {
  std::string text;
  text.reserve(COURSE_TEXT_MAX);
  appendSide(text, figure.there);
  text.push_back('/');
  appendSide(text, figure.back);
  return text;
}

DistanceTables createDistanceTables(const Universe& universe) {
  DistanceTables tables;
  tables.sectorCount = universe.sectorCount;
  return tables;
}

CourseFigure measureCourse(const Universe& universe, DistanceTables& tables, std::uint16_t entrance,
                           std::uint16_t target) {
  // The tables are as long as the universe's sector count, so these tests must come before
  // entrance - 1 is used as an index.
  if (!inUniverse(universe, entrance) || !inUniverse(universe, target) ||
      tables.sectorCount != universe.sectorCount) {
    return {};
  }
  const TargetDistances& table = tablesFor(universe, tables, target);
  // The order is that of CourseFigure, there before back: the way there ends at the target and so
  // comes from toTarget.
  return {sideOf(table.toTarget[entrance - 1]), sideOf(table.fromTarget[entrance - 1])};
}

BubbleDistances measureDistances(const Universe& universe, DistanceTables& tables,
                                 const DistanceOptions& options, const Bubble& b) {
  BubbleDistances d;
  if (options.fromStardock && universe.stardockSector != 0) {
    d.stardock = courseTo(universe, tables, b, universe.stardockSector);
  }
  if (options.fromClass0) {
    for (int slot = 0; slot < 2; ++slot) {
      if (universe.class0Sectors[slot] != 0) {
        d.class0[slot] = courseTo(universe, tables, b, universe.class0Sectors[slot]);
      }
    }
  }
  if (options.fromTerra) {
    d.terra = courseTo(universe, tables, b, TERRA_SECTOR);
  }
  // A sector already measured above, such as 1 when Terra is asked for too, finds its table made
  // and costs no new walk.
  if (options.fromSector != 0) {
    d.fromSector = courseTo(universe, tables, b, options.fromSector);
  }
  return d;
}

CourseTable buildCourseTable(const Universe& universe, std::uint16_t target) {
  CourseTable table;
  table.target = target;
  const std::size_t count = universe.sectorCount;
  table.fromTarget.assign(count, NO_COURSE);
  table.toTarget.assign(count, NO_COURSE);
  table.previousFromTarget.assign(count, 0);
  table.nextToTarget.assign(count, 0);
  WarpWalk walk(universe);
  walk.start(target);
  walk.run(WalkDirection::OUT_WARPS);
  for (std::uint16_t s : walk.order()) {
    table.fromTarget[s - 1] = static_cast<std::uint16_t>(walk.distance(s));
    table.previousFromTarget[s - 1] = walk.parent(s);
  }
  // The walk holds one result at a time, so the first must be copied out before this.
  walk.clear();
  walk.start(target);
  walk.run(WalkDirection::IN_WARPS);
  for (std::uint16_t s : walk.order()) {
    table.toTarget[s - 1] = static_cast<std::uint16_t>(walk.distance(s));
    // Along in-warps the parent is the sector one warp nearer the target. With warps 5 to 7 to 9
    // and target 9, sector 5 has parent 7, its next step.
    table.nextToTarget[s - 1] = walk.parent(s);
  }
  return table;
}

std::optional<std::uint32_t> warpsFromTarget(const CourseTable& table, std::uint16_t s) {
  const std::uint16_t warps = table.fromTarget[s - 1];
  return warps == NO_COURSE ? std::nullopt : std::optional<std::uint32_t>(warps);
}

std::optional<std::uint32_t> warpsToTarget(const CourseTable& table, std::uint16_t s) {
  const std::uint16_t warps = table.toTarget[s - 1];
  return warps == NO_COURSE ? std::nullopt : std::optional<std::uint32_t>(warps);
}

// Each step follows a link towards the target, one warp nearer, so a course
// ends after as many steps as its warps.
std::optional<std::vector<std::uint16_t>> courseFromTarget(const CourseTable& table,
                                                           std::uint16_t s) {
  const std::uint16_t warps = table.fromTarget[s - 1];
  if (warps == NO_COURSE) {
    return std::nullopt;
  }
  std::vector<std::uint16_t> course(std::size_t{warps} + 1);
  std::uint16_t at = s;
  // The links lead back to the target, so the course is filled from its end: for 5, 7, 9 from
  // target 5, slot 2 takes 9, slot 1 takes 7 and slot 0 takes 5. The target's own link is 0, and
  // the loop stops before that is used as an index.
  for (std::size_t i = warps + 1U; i-- > 0;) {
    course[i] = at;
    at = table.previousFromTarget[at - 1];
  }
  return course;
}

std::optional<std::vector<std::uint16_t>> courseToTarget(const CourseTable& table,
                                                         std::uint16_t s) {
  const std::uint16_t warps = table.toTarget[s - 1];
  if (warps == NO_COURSE) {
    return std::nullopt;
  }
  std::vector<std::uint16_t> course;
  course.reserve(std::size_t{warps} + 1);
  // These links run forwards, so sectors are appended in order. With 2 warps the sizes 0, 1 and 2
  // pass the test and three sectors go in; the 0 read after the target is never followed.
  for (std::uint16_t at = s; course.size() <= warps; at = table.nextToTarget[at - 1]) {
    course.push_back(at);
  }
  return course;
}

}  // namespace covescope
