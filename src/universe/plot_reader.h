// Reader of captured CIM course plots (zero-turn mapping).
#pragma once

#include <cstdint>
#include <istream>

#include "universe/universe.h"

namespace covescope {

// What a reading found: the courses read, and the line at which reading
// stopped early (a start line not followed at once by its destination line),
// 0 when it read to the end.
struct PlotSummary {
  std::uint64_t courses = 0;
  std::uint64_t stoppedAtLine = 0;
};

PlotSummary readPlotFile(Universe& universe, std::istream& in);

}  // namespace covescope
