// The program's entry: the one place where a fatal stop becomes an exit code.
#include <new>

#include "base/diagnostics.h"
#include "base/errors.h"
#include "base/platform.h"
#include "driver/pipeline.h"
#include "driver/settings.h"

#ifndef COVESCOPE_WIDE_BUILD
#error "COVESCOPE_WIDE_BUILD must be defined (1: covescan32, 0: covescan)"
#endif

int main(int argc, char** argv) {
  using namespace covescope;
  markPhaseTime("start of main");
  tuneMemoryAllocation();
  const BuildVariant build{COVESCOPE_WIDE_BUILD != 0};
  setProgramName(build.programName());
  int exitCode = EXIT_NORMAL;
  try {
    // Two nested try blocks are needed because reportOutOfMemory may itself throw FatalStop, and
    // an exception thrown inside a handler is not caught by a sibling handler of the same try.
    try {
      exitCode = runPipeline(argc, argv, build);
    } catch (const std::bad_alloc&) {
      reportOutOfMemory();
    }
  } catch (const FatalStop& stop) {
    exitCode = stop.exitCode;
  }
  // Reached after a normal return and after a FatalStop alike.
  restoreConsole();
  markPhaseTime("end of main");
  return exitCode;
}
