// Port zapping (/zap:#) and the reader of the CIM port capture.
#pragma once

#include <istream>

#include "driver/settings.h"
#include "universe/universe.h"

void zapPorts(Universe& universe, const ZapList& list);
void readPortFile(Universe& universe, std::istream& in);
