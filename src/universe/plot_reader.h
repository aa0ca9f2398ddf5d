// Reader of captured CIM course plots (zero-turn mapping).
#pragma once

#include <istream>

#include "universe/universe.h"

void readPlotFile(Universe& universe, std::istream& in);
