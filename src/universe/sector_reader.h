// Reader of the CIM sector capture: one line per explored sector, the sector
// number followed by the sectors it warps to.
#pragma once

#include <cstdint>
#include <istream>

#include "universe/universe.h"

namespace covescope {

struct SectorReadOptions {
  // Every listed sector is marked explored (off under /noexpset).
  bool markExplored = true;
};

// Returns the number of lines taken as listing lines.
std::uint64_t readSectorFile(Universe& universe, std::istream& in,
                             const SectorReadOptions& options = {});

}  // namespace covescope
