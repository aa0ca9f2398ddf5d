#include "universe/inputs.h"

#include <string>

#include "base/console.h"
#include "base/diagnostics.h"
#include "universe/plot_reader.h"
#include "universe/twx_export.h"
#include "universe/warp_passes.h"

namespace covescope {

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

// The first line of a capture, for a warning that it held no data.
std::string firstLineOf(std::istream& in) {
  constexpr std::size_t SHOWN = 80;
  in.clear();
  in.seekg(0);
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  if (line.size() > SHOWN) {
    line.resize(SHOWN);
    line += "...";
  }
  return line;
}

void warnOfNoData(const InputFile& input, std::string_view what) {
  const std::string first = firstLineOf(*input.stream);
  std::string text = input.path + ": no line was taken as " + std::string(what);
  text += first.empty() ? " (the first line is empty)" : "; the first line is: " + first;
  queueWarning(std::move(text));
}

}  // namespace

void readInputs(Universe& universe, const InputStreams& inputs, const InputOptions& options) {
  std::uint32_t warpTotal = 0;  // the total printed last under /warps
  if (inputs.database.stream != nullptr) {
    setCurrentFile(inputs.database.path);
    beginPhase("Reading binary data for sector: ", "Reading binary sector data...");
    readBinaryDatabase(universe, *inputs.database.stream, options.database);
    endPhase();
    if (options.showWarpTotals) {
      warpTotal = totalWarps(universe);
      printWarpTotal(warpTotal);
    }
  }
  if (inputs.auxDatabase.stream != nullptr) {
    setCurrentFile(inputs.auxDatabase.path);
    beginPhase("Reading auxiliary binary data for sector: ",
               "Reading auxiliary binary sector data...");
    readBinaryDatabase(universe, *inputs.auxDatabase.stream, options.database);
    endPhase();
    if (options.showWarpTotals) {
      printWarpsAdded(universe, warpTotal);
    }
  }
  if (inputs.twx.stream != nullptr) {
    setCurrentFile(inputs.twx.path);
    beginPhase("Reading TWX export data for sector: ", "Reading TWX export data...");
    const TwxReadResult result =
        readTwxExport(universe, *inputs.twx.stream, mergeOptionsOf(options.database));
    if (result.warpsOutsideUniverse != 0) {
      const bool one = result.warpsOutsideUniverse == 1;
      queueWarning(inputs.twx.path + ": skipped " + std::to_string(result.warpsOutsideUniverse) +
                   (one ? " warp to a sector" : " warps to sectors") + " outside the universe of " +
                   std::to_string(universe.sectorCount) + " sectors");
    }
    endPhase();
    if (options.showWarpTotals) {
      printWarpsAdded(universe, warpTotal);
    }
  }
  if (inputs.plots.stream != nullptr) {
    setCurrentFile(inputs.plots.path, true);
    beginPhase("Reading zero-turn plot data for path: ", "Reading zero-turn plot data...",
               plotPairBlanks());
    const PlotSummary plots = readPlotFile(universe, *inputs.plots.stream);
    if (plots.stoppedAtLine != 0) {
      queueWarning(inputs.plots.path + ":" + std::to_string(plots.stoppedAtLine) +
                   ": reading stopped: a course's FM line must be followed at once by its TO "
                   "line, so the rest of the file was not read");
    } else if (plots.courses == 0) {
      warnOfNoData(inputs.plots, "a course plot");
    }
    endPhase();
    if (options.showWarpTotals) {
      printWarpsAdded(universe, warpTotal);
    }
  }
  if (inputs.sectors.stream != nullptr) {
    setCurrentFile(inputs.sectors.path, true);
    beginPhase("Reading warp data for sector: ", "Reading sector warp data...");
    if (readSectorFile(universe, *inputs.sectors.stream, options.sectors) == 0) {
      warnOfNoData(inputs.sectors, "a sector listing line");
    }
    endPhase();
    if (options.showWarpTotals) {
      printWarpsAdded(universe, warpTotal);
    }
  }
  clearCurrentFile();
  if (!options.zap.items.empty()) {
    beginPhase("Zapping port for sector: ", "Zapping ports...");
    zapPorts(universe, options.zap);
    endPhase();
  }
  if (inputs.ports.stream != nullptr) {
    setCurrentFile(inputs.ports.path, true);
    beginPhase("Reading port data for sector: ", "Reading port data...");
    if (readPortFile(universe, *inputs.ports.stream) == 0) {
      warnOfNoData(inputs.ports, "a port line");
    }
    endPhase();
  }
  clearCurrentFile();
  markSpecialSectors(universe, options);
  if (options.sortWarps) {
    beginPhase("Sorting outgoing warps for sector: ", "Sorting outgoing warps...");
    sortOutWarps(universe);
    endPhase();
  }
}

}  // namespace covescope
