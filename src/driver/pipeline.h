// The run from command line to report.
#pragma once

namespace covescope {

// Runs the whole program; returns 0 after a complete run. Every other end is a
// FatalStop thrown by a report.
int runPipeline(int argc, const char* const* argv);

}  // namespace covescope
