#include "driver/pipeline.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "base/console.h"
#include "base/errors.h"
#include "base/platform.h"
#include "base/replace_file.h"
#include "base/warning.h"
#include "driver/settings.h"
#include "report/distances.h"
#include "report/report_writer.h"
#include "search/bubble.h"
#include "search/bubble_search.h"
#include "search/trimming.h"
#include "universe/binary_database.h"
#include "universe/inputs.h"
#include "universe/twx_export.h"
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

// Checks the whole TWX export and returns its sector count; a file that is
// not one stops the run, saying on standard error which test it failed.
std::uint16_t checkTwx(std::istream& in, std::uint16_t requiredCount) {
  const TwxCheck check = checkTwxExport(in, requiredCount);
  if (check.fault != TwxFault::NONE) {
    warn(settings.twxFile + ": " + describeTwxFault(check));
    reportFileError(check.fault == TwxFault::READ_FAILURE ? SECTOR_FILE_READ_ERROR
                                                          : TWX_FILE_INVALID);
  }
  return check.sectorCount;
}

// The time written into a TWX export: now, or SOURCE_DATE_EPOCH (seconds since
// 1970, decimal) when it is set, so that a build or a test can make runs on
// the same data give the same file.
std::int64_t timeOfWriting() {
  if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH"); fixed != nullptr && *fixed != '\0') {
    char* end = nullptr;
    errno = 0;
    const long long seconds = std::strtoll(fixed, &end, 10);
    if (*end == '\0' && errno == 0 && seconds >= 0) {
      return seconds;
    }
  }
  return static_cast<std::int64_t>(std::time(nullptr));
}

void printBinaryLabel() {
  beginPhase("Writing binary data for sector: ", "Writing binary sector data...");
}

InputOptions inputOptionsFrom(const Settings& settings, bool wideBuild) {
  InputOptions options;
  options.database.stardockGiven = settings.stardockGiven;
  options.database.class0Given = settings.class0Given;
  options.database.markPortsUnconfirmed = !settings.portFile.empty();
  options.database.narrowFields = !wideBuild;
  options.sectors.markExplored = !settings.noExploredSet;
  options.zap = settings.zapSectors;
  options.stardock = settings.stardockOption;
  options.class0[0] = settings.class0Options[0];
  options.class0[1] = settings.class0Options[1];
  options.showWarpTotals = settings.showWarpTotals;
  return options;
}

DistanceOptions distanceOptionsFrom(const Settings& settings) {
  DistanceOptions options;
  options.fromStardock = settings.fromStardock;
  options.fromClass0 = settings.fromClass0;
  options.fromTerra = settings.fromTerra;
  options.fromSector = settings.fromSector;
  return options;
}

ReportOptions reportOptionsFrom(const Settings& settings) {
  ReportOptions options;
  options.showPorts = settings.showPorts;
  options.bogus = settings.bogus;
  return options;
}

void searchAndReport(const Universe& universe, std::ostream& report) {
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

  const DistanceOptions distanceOptions = distanceOptionsFrom(settings);
  const ReportOptions reportOptions = reportOptionsFrom(settings);
  const bool distances = distanceOptions.any();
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
    measureDistances(universe, tables, distanceOptions, bubble);
    writeBubbleEntry(report, universe, bubble, reportOptions);
  }
  // One noted after the last line end: the deferral ends first, so that none
  // is lost between the test and the end.
  deferInterrupts(false);
  if (interruptNoted()) {
    stopForInterrupt();
  }
  consoleNewline();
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
  // A database header replaces the /unisize value: the file knows its universe.
  std::uint16_t universeSize = settings.universeSize;
  std::uint8_t header[DATABASE_HEADER_SIZE];
  if (binaryRead) {
    std::size_t got = readHeader(*mainDatabase, header);
    universeSize = checkDatabaseHeader(header, got, 0);
  }
  if (auxRead) {
    std::size_t got = readHeader(*auxDatabase, header);
    universeSize = checkDatabaseHeader(header, got, binaryRead ? universeSize : 0);
  }
  // The TWX export is checked whole with the database headers, since its size
  // may set the universe's; one that cannot be opened is refused later, in
  // its place among the other inputs.
  std::unique_ptr<std::ifstream> twxExport;
  if (!settings.twxFile.empty()) {
    twxExport = openInput(settings.twxFile, true);
  }
  const bool twxRead = twxExport != nullptr;
  if (twxRead) {
    universeSize = checkTwx(*twxExport, binaryRead || auxRead ? universeSize : 0);
  }
  checkSettings(universeSize);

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
  if (!settings.twxFile.empty() && !twxRead) {
    reportOptionError(settings.twxFile, BAD_TWX_FILE);
  }
  if (!plotCapture && !sectorCapture && !binaryRead && !auxRead && !twxRead) {
    reportOptionError({}, NO_SECTOR_DATA);
  }
  bool sortWarps = true;
  // A database read alone is written back only under /update without /warps.
  if (binaryRead && !plotCapture && !sectorCapture && !auxRead && !twxRead &&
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
  // Replaced whole like the database; a device or a pipe is written as it is.
  FileReplacement twxOutput;
  if (!settings.twxOutFile.empty() &&
      !twxOutput.open(settings.twxOutFile, SpecialTarget::WRITE_DIRECTLY)) {
    reportOptionError(settings.twxOutFile, BAD_TWX_OUT_FILE);
  }

  // Universe and console.
  Universe universe;
  createUniverse(universe, universeSize);
  prepareSectorCounter(universeSize);
  hideCursor();

  InputStreams inputs;
  inputs.database = mainDatabase.get();
  inputs.auxDatabase = auxDatabase.get();
  inputs.twx = twxExport.get();
  inputs.plots = plotCapture.get();
  inputs.sectors = sectorCapture.get();
  inputs.ports = portCapture.get();
  InputOptions inputOptions = inputOptionsFrom(settings, buildVariant.wide);
  inputOptions.sortWarps = sortWarps;
  inputOptions.twxName = settings.twxFile;
  readInputs(universe, inputs, inputOptions);
  mainDatabase.reset();
  auxDatabase.reset();
  twxExport.reset();
  plotCapture.reset();
  sectorCapture.reset();
  portCapture.reset();

  if (writeBinary) {
    saveBinaryDatabase(universe, settings.binaryFile, printBinaryLabel);
    endPhase();
  }
  if (twxOutput.isOpen()) {
    beginPhase("Writing TWX export data for sector: ", "Writing TWX export data...");
    writeTwxExport(universe, twxOutput.stream(), timeOfWriting());
    if (!twxOutput.commit()) {
      reportFileError(TWX_WRITE_ERROR);
    }
    endPhase();
  }
  if (cimOutput) {
    beginPhase("Writing CIM-style output for sector: ", "Writing CIM-style sector output...");
    CimListingOptions listing;
    listing.skipUnexplored = settings.avoidUnexplored;
    writeCimFile(universe, *cimOutput, listing);
    endPhase();
    cimOutput.reset();
  }
  if (settings.runSearch) {
    beginPhase("Setting one-way warp status for sector: ", "Setting sector one-way warp status...");
    setOneWayStatus(universe);
    endPhase();
    searchAndReport(universe, *report);
    report->close();
  }
  return EXIT_NORMAL;
}
