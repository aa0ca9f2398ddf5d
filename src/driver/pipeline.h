// The run from command line to report.
#pragma once

#include "driver/settings.h"

namespace covescope {

// Runs the whole program; returns 0 after a complete run. Every other end is a
// FatalStop thrown by a report.
// build: which of the two programs runs.
int runPipeline(int argc, const char* const* argv, BuildVariant build);

}  // namespace covescope
