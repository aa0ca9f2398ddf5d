// Reader of the CIM sector capture: one line per explored sector, the sector
// number followed by the sectors it warps to.
#pragma once

#include <istream>

#include "universe/universe.h"

void readSectorFile(Universe& universe, std::istream& in);
