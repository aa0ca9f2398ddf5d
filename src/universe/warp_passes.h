// Passes over the whole universe after the inputs: out-warp sort, CIM-style
// listing and one-way status.
#pragma once

#include <ostream>

#include "universe/universe.h"

void sortOutWarps(Universe& universe);
void writeCimFile(const Universe& universe, std::ostream& out);
void setOneWayStatus(Universe& universe);
