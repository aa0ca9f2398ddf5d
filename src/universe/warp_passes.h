// Passes over the whole universe after the inputs: out-warp sort, CIM-style
// listing and one-way status.
#pragma once

#include <ostream>

#include "universe/universe.h"

namespace covescope {

void sortOutWarps(Universe& universe);
struct CimListingOptions {
  // Unexplored sectors are left out (/avoidunex: only explored sectors are
  // taken as known).
  bool skipUnexplored = false;
};

// One line per sector with out-warps: the sector and its targets, right-aligned
// in sectorNumberWidth(universe) columns.
void writeCimFile(const Universe& universe, std::ostream& out,
                  const CimListingOptions& options = {});
// Marks every warp one-way or not, in as many threads as the process has
// processors (or `threads`, for tests).
void setOneWayStatus(Universe& universe);
void setOneWayStatus(Universe& universe, unsigned threads);

}  // namespace covescope
