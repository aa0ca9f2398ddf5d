// Port zapping (/zap:#) and the reader of the CIM port capture.
#pragma once

#include <cstdint>
#include <istream>
#include <vector>

#include "universe/universe.h"

namespace covescope {

// The sectors named by /zap:#, in command-line order, repeats kept.
struct ZapList {
  std::vector<std::uint16_t> items;
};
void appendZap(ZapList& list, std::uint16_t sector);

void zapPorts(Universe& universe, const ZapList& list);
// Returns the number of lines taken as port lines.
std::uint64_t readPortFile(Universe& universe, std::istream& in);

}  // namespace covescope
