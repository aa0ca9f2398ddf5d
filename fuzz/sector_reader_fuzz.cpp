// Fuzz target: the sector capture reader, then the passes that follow it in a
// run (out-warp sort, CIM-style listing, one-way status) on whatever universe
// the capture built.
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <utility>

#include "base/console.h"
#include "base/errors.h"
#include "fuzz_support.h"
#include "universe/sector_reader.h"
#include "universe/warp_passes.h"

namespace covescope {

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Universe universe = beginCaptureInput(text);

  std::istringstream in(text);
  try {
    readSectorFile(universe, in);
  } catch (const FatalStop& stop) {
    // Bad lines (2); read errors and a seventh warp (4).
    checkExitCode(stop.exitCode, {EXIT_DATA_ERROR, EXIT_FILE_ERROR}, "sector reader");
    checkUniverseInvariants(universe);
    return 0;
  }
  checkUniverseInvariants(universe);

  sortOutWarps(universe);
  for (std::uint32_t s = 1; s <= universe.sectorCount; ++s) {
    const std::span<const Warp> outs = outWarpsOf(std::as_const(universe), s);
    for (std::size_t i = 1; i < outs.size(); ++i) {
      if (outs[i - 1].sector >= outs[i].sector) {
        fuzzFinding("out-warps not ascending after the sort");
      }
    }
  }
  std::ostringstream listing;
  writeCimFile(universe, listing);
  setOneWayStatus(universe);
  checkUniverseInvariants(universe);
  return 0;
}

}  // namespace covescope

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return covescope::fuzzOneInput(data, size);
}
