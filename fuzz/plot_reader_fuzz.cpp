// Fuzz target: the course-plot capture reader.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/console.h"
#include "base/errors.h"
#include "fuzz_support.h"
#include "universe/plot_reader.h"

namespace covescope {

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Universe universe = beginCaptureInput(text);

  std::istringstream in(text);
  try {
    readPlotFile(universe, in);
  } catch (const FatalStop& stop) {
    // Bad plots (2); a capture cut inside a path and a seventh warp (4).
    checkExitCode(stop.exitCode, {EXIT_DATA_ERROR, EXIT_FILE_ERROR}, "plot reader");
  }
  checkUniverseInvariants(universe);
  return 0;
}

}  // namespace covescope

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return covescope::fuzzOneInput(data, size);
}
