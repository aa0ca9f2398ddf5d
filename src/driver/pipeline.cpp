#include "driver/pipeline.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "base/console.h"
#include "base/errors.h"
#include "base/platform.h"
#include "driver/settings.h"
#include "driver/web_outputs.h"
#include "report/distances.h"
#include "report/report_writer.h"
#include "search/bubble.h"
#include "search/bubble_search.h"
#include "search/trimming.h"
#include "universe/binary_database.h"
#include "universe/plot_reader.h"
#include "universe/port_reader.h"
#include "universe/sector_reader.h"
#include "universe/universe.h"
#include "universe/warp_passes.h"

namespace {

bool isFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Opens an input file; a folder counts as a file that cannot be opened.
std::unique_ptr<std::ifstream> openInput(const std::string& path, bool binary) {
  if (isFolder(path)) {
    return nullptr;
  }
  auto file = std::make_unique<std::ifstream>(
      path, binary ? std::ios::in | std::ios::binary : std::ios::in);
  if (!file->is_open()) {
    return nullptr;
  }
  return file;
}

std::unique_ptr<std::ofstream> openOutput(const std::string& path) {
  if (path.empty() || isFolder(path)) {
    return nullptr;
  }
  auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
  if (!file->is_open()) {
    return nullptr;
  }
  return file;
}

// Reads up to the 16 header bytes; a short file yields fewer.
std::size_t readHeader(std::istream& in, std::uint8_t (&header)[DATABASE_HEADER_SIZE]) {
  in.read(reinterpret_cast<char*>(header), DATABASE_HEADER_SIZE);
  auto got = static_cast<std::size_t>(in.gcount());
  in.clear();
  return got;
}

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

void markSpecialSectors(Universe& universe) {
  if (settings.stardockOption != 0) {
    sectorAt(universe, settings.stardockOption).portClass = PORT_STARDOCK;
    universe.stardockSector = settings.stardockOption;
  }
  for (int slot = 0; slot < 2; ++slot) {
    if (settings.class0Options[slot] != 0) {
      sectorAt(universe, settings.class0Options[slot]).portClass = PORT_CLASS0;
      universe.class0Sectors[slot] = settings.class0Options[slot];
    }
  }
}

void printBinaryLabel() {
  beginPhase("Writing binary data for sector: ", "Writing binary sector data...");
}

bool anyDistanceOption() {
  return settings.fromStardock || settings.fromClass0 || settings.fromTerra ||
         settings.fromSector != 0;
}

void searchAndReport(const Universe& universe, std::ostream& report, WebOutputs& web) {
  if (buildVariant.wide) {
    setSearchPriority(settings.priorityClass, settings.priorityDelta);
  }
  std::uint64_t searchStart = 0;
  if (settings.bench) {
    searchStart = wallClockMilliseconds();
  }

  BubbleStore potentialBubbles = createBubbleStore(settings.maxBubbles);
  BubbleStore foundBubbles = createBubbleStore(settings.maxBubbles);

  beginPhase("Prospecting potential bubbles with entrance : ",
             "Prospecting for potential bubbles...");
  prospectBubbles(universe, potentialBubbles);
  endPhase();

  if (potentialBubbles.count() >= 2) {
    consoleNewline();
    consoleWrite("Trimming " + std::to_string(potentialBubbles.count()) + " potential bubbles...");
    consoleNewline();
  }
  if (potentialBubbles.count() >= 1) {
    trimBubbles(potentialBubbles, foundBubbles);
  }
  consoleNewline();
  consoleWrite("Number of bubbles found: " + std::to_string(foundBubbles.count()));
  consoleNewline();

  if (settings.bench) {
    std::uint64_t searchEnd = wallClockMilliseconds();
    double elapsed = static_cast<double>(searchEnd - searchStart) / 1000.0;
    char text[64];
    std::snprintf(text, sizeof text, "Search time = %.3f seconds.", elapsed);
    consoleNewline();
    consoleWrite(text);
    consoleNewline();
  }

  const bool distances = anyDistanceOption();
  consoleNewline();
  if (settings.quiet) {
    consoleWrite(distances ? "Calculating distances and writing bubbles..." : "Writing bubbles...");
  } else {
    consoleWrite(distances ? "Calculating distances and writing bubble: " : "Writing bubble: ");
    prepareBubbleCounter(foundBubbles.count());
    consoleWrite(bubbleCounter.blanks);
  }
  consoleFlush();

  DistanceTables tables = createDistanceTables(universe);
  std::uint64_t number = 0;
  // An interrupt waits for the end of a report line (see writeBubbleEntry).
  // Any other stop ends the deferral as it unwinds and goes its own way.
  struct InterruptDeferral {
    InterruptDeferral() { deferInterrupts(true); }
    ~InterruptDeferral() { deferInterrupts(false); }
    InterruptDeferral(const InterruptDeferral&) = delete;
    InterruptDeferral& operator=(const InterruptDeferral&) = delete;
  } deferral;
  for (Bubble& bubble : foundBubbles.items) {
    showBubbleCount(++number);
    if (settings.fromStardock) {
      calcStardockDistance(universe, tables, bubble);
    }
    if (settings.fromClass0) {
      calcClass0Distances(universe, tables, bubble);
    }
    if (settings.fromTerra) {
      calcTerraDistance(universe, tables, bubble);
    }
    if (settings.fromSector != 0) {
      calcFromSectorDistance(universe, tables, bubble, settings.fromSector);
    }
    writeBubbleEntry(report, universe, bubble);
  }
  // One noted after the last line end: the deferral ends first, so that none
  // is lost between the test and the end.
  deferInterrupts(false);
  if (interruptNoted()) {
    stopForInterrupt();
  }
  consoleNewline();
  writeWebOutputs(web, universe, potentialBubbles.count(), foundBubbles);
}

}  // namespace

int runPipeline(int argc, const char* const* argv) {
  installInterruptHandler();
  parseCommandLine(argc, argv);
  setQuietConsole(settings.quiet);

  // Binary databases and the universe size.
  std::unique_ptr<std::ifstream> auxDatabase;
  if (!settings.auxBinaryFile.empty()) {
    auxDatabase = openInput(settings.auxBinaryFile, true);
    if (!auxDatabase) {
      reportOptionError(settings.auxBinaryFile, BAD_SECTOR_FILE_NAME);
    }
  }
  const bool auxRead = auxDatabase != nullptr;
  bool writeBinary = false;
  std::unique_ptr<std::ifstream> mainDatabase;
  if (!settings.binaryFile.empty()) {
    writeBinary = true;
    // A database that does not exist yet is not an error: the write creates it.
    mainDatabase = openInput(settings.binaryFile, true);
  }
  const bool binaryRead = mainDatabase != nullptr;
  std::uint8_t header[DATABASE_HEADER_SIZE];
  if (binaryRead) {
    std::size_t got = readHeader(*mainDatabase, header);
    checkDatabaseHeader(header, got, false, false);
  }
  if (auxRead) {
    std::size_t got = readHeader(*auxDatabase, header);
    checkDatabaseHeader(header, got, true, binaryRead);
  }
  checkSettings();

  // Text files and the plan of the run.
  std::unique_ptr<std::ifstream> sectorCapture;
  std::unique_ptr<std::ifstream> portCapture;
  std::unique_ptr<std::ifstream> plotCapture;
  if (!settings.sectorFile.empty()) {
    sectorCapture = openInput(settings.sectorFile, false);
    if (!sectorCapture) {
      reportOptionError(settings.sectorFile, BAD_SECTOR_FILE_NAME);
    }
  }
  if (!settings.portFile.empty()) {
    settings.portFileGiven = true;
    portCapture = openInput(settings.portFile, false);
    if (!portCapture) {
      reportOptionError({}, BAD_PORT_FILE);
    }
  }
  if (!settings.plotFile.empty()) {
    plotCapture = openInput(settings.plotFile, false);
    if (!plotCapture) {
      reportOptionError({}, BAD_PLOT_FILE);
    }
  }
  if (!plotCapture && !sectorCapture && !binaryRead && !auxRead) {
    reportOptionError({}, NO_SECTOR_DATA);
  }
  bool sortWarps = true;
  // A database read alone is written back only under /update without /warps.
  if (binaryRead && !plotCapture && !sectorCapture && !auxRead &&
      (settings.runSearch || settings.showWarpTotals)) {
    writeBinary = false;
    sortWarps = false;
  }
  std::unique_ptr<std::ofstream> report;
  if (settings.runSearch) {
    report = openOutput(settings.reportFile);
    if (!report) {
      reportOptionError(settings.reportFile, BAD_REPORT_FILE_NAME);
    }
  }
  std::unique_ptr<std::ofstream> cimOutput;
  if (!settings.cimOutFile.empty()) {
    cimOutput = openOutput(settings.cimOutFile);
    if (!cimOutput) {
      reportOptionError({}, BAD_CIM_OUT_FILE);
    }
  }
  WebOutputs web;
  if (settings.runSearch) {
    web = openWebOutputs(std::vector<std::string>(argv + 1, argv + argc));
    if (binaryRead) noteWebInput(web, "database", settings.binaryFile);
    if (auxRead) noteWebInput(web, "auxiliary database", settings.auxBinaryFile);
    if (plotCapture) noteWebInput(web, "plot capture", settings.plotFile);
    if (sectorCapture) noteWebInput(web, "sector capture", settings.sectorFile);
    if (portCapture) noteWebInput(web, "port capture", settings.portFile);
  }

  // Universe and console.
  Universe universe;
  createUniverse(universe, settings.universeSize);
  prepareSectorCounter(settings.universeSize);
  hideCursor();

  std::uint32_t warpTotal = 0;  // the total printed last under /warps
  if (binaryRead) {
    beginPhase("Reading binary data for sector: ", "Reading binary sector data...");
    readBinaryDatabase(universe, *mainDatabase);
    endPhase();
    mainDatabase.reset();
    if (settings.showWarpTotals) {
      warpTotal = totalWarps(universe);
      printWarpTotal(warpTotal);
    }
  }
  if (auxRead) {
    beginPhase("Reading auxiliary binary data for sector: ",
               "Reading auxiliary binary sector data...");
    readBinaryDatabase(universe, *auxDatabase);
    endPhase();
    auxDatabase.reset();
    if (settings.showWarpTotals) {
      printWarpsAdded(universe, warpTotal);
    }
  }
  if (plotCapture) {
    beginPhase("Reading zero-turn plot data for path: ", "Reading zero-turn plot data...",
               plotPairBlanks());
    readPlotFile(universe, *plotCapture);
    endPhase();
    plotCapture.reset();
    if (settings.showWarpTotals) {
      printWarpsAdded(universe, warpTotal);
    }
  }
  if (sectorCapture) {
    beginPhase("Reading warp data for sector: ", "Reading sector warp data...");
    readSectorFile(universe, *sectorCapture);
    endPhase();
    sectorCapture.reset();
    if (settings.showWarpTotals) {
      printWarpsAdded(universe, warpTotal);
    }
  }
  if (!settings.zapSectors.items.empty()) {
    beginPhase("Zapping port for sector: ", "Zapping ports...");
    zapPorts(universe, settings.zapSectors);
    endPhase();
  }
  if (portCapture) {
    beginPhase("Reading port data for sector: ", "Reading port data...");
    readPortFile(universe, *portCapture);
    endPhase();
    portCapture.reset();
  }
  markSpecialSectors(universe);
  if (sortWarps) {
    beginPhase("Sorting outgoing warps for sector: ", "Sorting outgoing warps...");
    sortOutWarps(universe);
    endPhase();
  }
  if (writeBinary) {
    saveBinaryDatabase(universe, settings.binaryFile, printBinaryLabel);
    endPhase();
  }
  if (cimOutput) {
    beginPhase("Writing CIM-style output for sector: ", "Writing CIM-style sector output...");
    writeCimFile(universe, *cimOutput);
    endPhase();
    cimOutput.reset();
  }
  if (settings.runSearch) {
    beginPhase("Setting one-way warp status for sector: ", "Setting sector one-way warp status...");
    setOneWayStatus(universe);
    endPhase();
    searchAndReport(universe, *report, web);
    report->close();
  }
  return EXIT_NORMAL;
}
