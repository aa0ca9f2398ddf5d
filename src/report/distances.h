// Lengths of the shortest courses between a bubble's primary entrance and the
// targets the user asked for, both ways.
//
// A course figure holds two numbers of warps: there, the course from the
// entrance to the target, and back, the course from the target to the
// entrance; a way with no course, or with one of more than MAX_COURSE_WARPS
// warps, is unknown. Only out-warps are followed, one-way or not, to explored
// and unexplored sectors alike.
//
// The report shows a figure as the text "there/back", each side the sectors of
// the course with both ends counted (a target one warp away gives 2), 0 when
// the entrance is the target and "?" when the way is unknown. courseFigureText
// is the one place that text is made; every writer that shows it asks there.
//
// DistanceTables runs one breadth-first search in each direction per target
// and then answers every bubble from the tables. Nothing here changes the
// universe or the bubbles.
//
// A CourseTable is the same pair of walks without the report's limit, for the
// web page and the JSON file: the true fewest warps between its target and
// every sector, each way, and the courses themselves, which the report never
// shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/bubble.h"
#include "universe/universe.h"

namespace covescope {

// The longest course measured, in sectors (both ends counted) and in warps. A
// longer course is shown as unknown, as the report has always shown it, so
// that a side of a figure never needs more than three digits.
constexpr unsigned MAX_PATH_SECTORS = 256;
constexpr unsigned MAX_COURSE_WARPS = MAX_PATH_SECTORS - 1;
constexpr std::uint16_t TERRA_SECTOR = 1;
constexpr std::string_view UNREACHABLE_MARK = "?";

// Marks a sector that no course joins to the target.
constexpr std::uint16_t NO_COURSE = 0xFFFF;

// The shortest courses between an entrance and a target, in warps; no value
// for a way that is unknown. A value never exceeds MAX_COURSE_WARPS.
struct CourseFigure {
  std::optional<std::uint16_t> there;  // entrance -> target
  std::optional<std::uint16_t> back;   // target -> entrance
  bool operator==(const CourseFigure&) const = default;
};

// "there/back" as the report prints it.
std::string courseFigureText(const CourseFigure& figure);

// A figure the run asked for and the sector it was measured to.
struct TargetCourse {
  std::uint16_t target = 0;
  CourseFigure figure;
  bool operator==(const TargetCourse&) const = default;
};

// The figures of one bubble, each present only when the run asked for it and
// (for the Stardock and the Class 0 slots) its sector is known. The report
// shows them in this order.
struct BubbleDistances {
  std::optional<TargetCourse> terra;
  std::optional<TargetCourse> stardock;
  std::optional<TargetCourse> class0[2];  // the universe's two Class 0 slots
  std::optional<TargetCourse> fromSector;
  bool any() const { return terra || stardock || class0[0] || class0[1] || fromSector; }
};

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

// The figure between entrance and target; both ways unknown when either number
// lies outside 1..sectorCount.
CourseFigure measureCourse(const Universe& universe, DistanceTables& tables, std::uint16_t entrance,
                           std::uint16_t target);

// The targets a run asks for.
struct DistanceOptions {
  bool fromStardock = false;
  bool fromClass0 = false;
  bool fromTerra = false;
  std::uint16_t fromSector = 0;  // 0 = none
  bool any() const { return fromStardock || fromClass0 || fromTerra || fromSector != 0; }
};

// The figures options ask for, measured from the first of b's entrances. The
// Stardock and each Class 0 slot are left out while their sector is 0.
BubbleDistances measureDistances(const Universe& universe, DistanceTables& tables,
                                 const DistanceOptions& options, const Bubble& b);

// The shortest courses between one target and every sector of the universe,
// both ways, however long: one walk along out-warps from the target and one
// along in-warps to it. Of several shortest courses each keeps the one the
// walk meets first (out-warps in stored order, in-warps in theirs), so the
// courses depend only on the warps and their order. Index = sector - 1.
struct CourseTable {
  std::uint16_t target = 0;
  std::vector<std::uint16_t> fromTarget;  // warps target -> sector; NO_COURSE when none
  std::vector<std::uint16_t> toTarget;    // warps sector -> target; NO_COURSE when none
  // The sector before each sector on its course from the target, and the
  // sector after it on its course to the target; 0 at the target and where
  // there is no course.
  std::vector<std::uint16_t> previousFromTarget;
  std::vector<std::uint16_t> nextToTarget;
};

// Requires 1 <= target <= sectorCount. A course has at most sectorCount - 1
// warps, so every figure lies below NO_COURSE.
CourseTable buildCourseTable(const Universe& universe, std::uint16_t target);

// The fewest warps of each way; none for a way with no course. Requires s in
// 1..sectorCount.
std::optional<std::uint32_t> warpsFromTarget(const CourseTable& table, std::uint16_t s);
std::optional<std::uint32_t> warpsToTarget(const CourseTable& table, std::uint16_t s);

// The sectors of the course from the target to s and of the course from s to
// the target, both ends included ({s} alone when s is the target); none when
// there is no course. Requires s in 1..sectorCount.
std::optional<std::vector<std::uint16_t>> courseFromTarget(const CourseTable& table,
                                                           std::uint16_t s);
std::optional<std::vector<std::uint16_t>> courseToTarget(const CourseTable& table, std::uint16_t s);

}  // namespace covescope
