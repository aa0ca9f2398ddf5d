#include "universe/inputs.h"

#include <string>

#include "base/console.h"
#include "base/warning.h"
#include "universe/plot_reader.h"
#include "universe/twx_export.h"
#include "universe/warp_passes.h"

namespace {

void printWarpTotal(std::uint32_t total) {
  consoleNewline();
  consoleWrite("Total warps: " + std::to_string(total));
  consoleNewline();
}

// After each input under /warps: the new total and what the input added to
// the total printed last.
void printWarpsAdded(const Universe& universe, std::uint32_t& lastTotal) {
  const std::uint32_t now = totalWarps(universe);
  printWarpTotal(now);
  consoleNewline();
  consoleWrite("Warps added by last input file: " + std::to_string(now - lastTotal));
  consoleNewline();
  lastTotal = now;
}

void markSpecialSectors(Universe& universe, const InputOptions& options) {
  if (options.stardock != 0) {
    sectorAt(universe, options.stardock).portClass = PORT_STARDOCK;
    universe.stardockSector = options.stardock;
  }
  for (int slot = 0; slot < 2; ++slot) {
    if (options.class0[slot] != 0) {
      sectorAt(universe, options.class0[slot]).portClass = PORT_CLASS0;
      universe.class0Sectors[slot] = options.class0[slot];
    }
  }
}

}  // namespace

void readInputs(Universe& universe, const InputStreams& inputs, const InputOptions& options) {
  std::uint32_t warpTotal = 0;  // the total printed last under /warps
  if (inputs.database != nullptr) {
    beginPhase("Reading binary data for sector: ", "Reading binary sector data...");
    readBinaryDatabase(universe, *inputs.database, options.database);
    endPhase();
    if (options.showWarpTotals) {
      warpTotal = totalWarps(universe);
      printWarpTotal(warpTotal);
    }
  }
  if (inputs.auxDatabase != nullptr) {
    beginPhase("Reading auxiliary binary data for sector: ",
               "Reading auxiliary binary sector data...");
    readBinaryDatabase(universe, *inputs.auxDatabase, options.database);
    endPhase();
    if (options.showWarpTotals) {
      printWarpsAdded(universe, warpTotal);
    }
  }
  if (inputs.twx != nullptr) {
    beginPhase("Reading TWX export data for sector: ", "Reading TWX export data...");
    const TwxReadResult result =
        readTwxExport(universe, *inputs.twx, mergeOptionsOf(options.database));
    endPhase();
    if (result.warpsOutsideUniverse != 0) {
      const bool one = result.warpsOutsideUniverse == 1;
      warn(options.twxName + ": skipped " + std::to_string(result.warpsOutsideUniverse) +
           (one ? " warp to a sector" : " warps to sectors") + " outside the universe of " +
           std::to_string(universe.sectorCount) + " sectors");
    }
    if (options.showWarpTotals) {
      printWarpsAdded(universe, warpTotal);
    }
  }
  if (inputs.plots != nullptr) {
    beginPhase("Reading zero-turn plot data for path: ", "Reading zero-turn plot data...",
               plotPairBlanks());
    readPlotFile(universe, *inputs.plots);
    endPhase();
    if (options.showWarpTotals) {
      printWarpsAdded(universe, warpTotal);
    }
  }
  if (inputs.sectors != nullptr) {
    beginPhase("Reading warp data for sector: ", "Reading sector warp data...");
    readSectorFile(universe, *inputs.sectors, options.sectors);
    endPhase();
    if (options.showWarpTotals) {
      printWarpsAdded(universe, warpTotal);
    }
  }
  if (!options.zap.items.empty()) {
    beginPhase("Zapping port for sector: ", "Zapping ports...");
    zapPorts(universe, options.zap);
    endPhase();
  }
  if (inputs.ports != nullptr) {
    beginPhase("Reading port data for sector: ", "Reading port data...");
    readPortFile(universe, *inputs.ports);
    endPhase();
  }
  markSpecialSectors(universe, options);
  if (options.sortWarps) {
    beginPhase("Sorting outgoing warps for sector: ", "Sorting outgoing warps...");
    sortOutWarps(universe);
    endPhase();
  }
}
