#include "driver/pipeline.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/errors.h"
#include "base/platform.h"
#include "base/replace_file.h"
#include "driver/run_options.h"
#include "driver/settings.h"
#include "driver/web_outputs.h"
#include "lists/console_lines.h"
#include "lists/list_writer.h"
#include "lists/sector_lists.h"
#include "report/distances.h"
#include "report/report_writer.h"
#include "search/bubble.h"
#include "search/find_bubbles.h"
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

// Opens an input file; a folder counts as a file that cannot be opened. On
// failure errno tells why.
std::unique_ptr<std::ifstream> openInput(const std::string& path, bool binary) {
  if (isFolder(path)) {
    errno = EISDIR;
    return nullptr;
  }
  errno = 0;
  auto file = std::make_unique<std::ifstream>(
      path, binary ? std::ios::in | std::ios::binary : std::ios::in);
  if (!file->is_open()) {
    if (errno == 0) {
      errno = ENOENT;
    }
    return nullptr;
  }
  return file;
}

// "name: cannot open <what>: reason" on standard error, before the option
// error that stops the run.
void explainOpenFailure(const std::string& path, std::string_view what) {
  printDiagnostic(path + ": cannot open " + std::string(what) + ": " + std::strerror(errno));
}

std::unique_ptr<std::ifstream> openNamedInput(const std::string& path, bool binary,
                                              std::string_view what, int errorCode,
                                              std::string_view errorText) {
  auto file = openInput(path, binary);
  if (!file) {
    explainOpenFailure(path, what);
    reportOptionError(errorText, errorCode);
  }
  return file;
}

// An output replaced whole when the run completes; refused at once when it
// cannot be created.
void openNamedOutput(FileReplacement& file, const std::string& path, std::string_view what,
                     int errorCode, std::string_view errorText) {
  if (!file.open(path, SpecialTarget::WRITE_DIRECTLY)) {
    explainOpenFailure(path, what);
    reportOptionError(errorText, errorCode);
  }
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
    setCurrentFile(settings.twxFile);
    reportFileError(
        check.fault == TwxFault::READ_FAILURE ? SECTOR_FILE_READ_ERROR : TWX_FILE_INVALID,
        describeTwxFault(check));
  }
  return check.sectorCount;
}

void printBinaryLabel() {
  beginPhase("Writing binary data for sector: ", "Writing binary sector data...");
}

ListOrder listOrder() {
  return settings.fromTerra ? ListOrder::BY_TERRA_DISTANCE : ListOrder::BY_SECTOR;
}

// An empty line, then the lines.
void printLines(const std::vector<std::string>& lines) {
  consoleNewline();
  for (const std::string& line : lines) {
    consoleWrite(line);
    consoleNewline();
  }
}

// The list file is written whole into its replacement, which takes the
// place of the old file only once complete.
void writeLists(const Universe& universe, const SectorLists& lists, FileReplacement& listFile) {
  setCurrentFile(settings.listFile);
  beginPhase("Writing list file...", "Writing list file...", "");
  writeListFile(listFile.stream(), universe, lists);
  if (!listFile.commit()) {
    reportFileError(LIST_WRITE_ERROR, std::strerror(errno));
  }
  endPhase();
  clearCurrentFile();
}

void searchAndReport(const Universe& universe, std::ostream& report, FileReplacement& listFile,
                     WebOutputs& web) {
  if (buildVariant.wide) {
    setSearchPriority(settings.priorityClass, settings.priorityDelta);
  }
  std::uint64_t searchStart = 0;
  if (settings.bench) {
    searchStart = wallClockMilliseconds();
  }

  FoundBubbles search = findBubbles(universe, searchOptionsFrom(settings), settings.maxBubbles);
  BubbleStore& foundBubbles = search.found;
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

  // Built from the bubbles as found; the distances added below change no
  // member list.
  std::optional<SectorLists> lists;
  if (settings.findSector != 0 || listFile.isOpen() || web.page || web.json) {
    lists = buildSectorLists(universe, &foundBubbles.items, listOrder());
  }
  if (settings.findSector != 0) {
    printLines(findSectorLines(universe, *lists, foundBubbles.items, settings.findSector));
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
  writeWebOutputs(web, universe, search, lists ? &*lists : nullptr);
  if (listFile.isOpen()) {
    writeLists(universe, *lists, listFile);
  }
}

}  // namespace

int runPipeline(int argc, const char* const* argv) {
  installInterruptHandler();
  parseCommandLine(argc, argv);
  setQuietConsole(settings.quiet);

  // Binary databases and the universe size.
  int twxOpenFailure = 0;  // why the TWX export could not be opened, told in its place
  std::unique_ptr<std::ifstream> auxDatabase;
  if (!settings.auxBinaryFile.empty()) {
    auxDatabase = openNamedInput(settings.auxBinaryFile, true, "auxiliary database",
                                 BAD_SECTOR_FILE_NAME, settings.auxBinaryFile);
  }
  const bool auxRead = auxDatabase != nullptr;
  bool writeBinary = false;
  std::unique_ptr<std::ifstream> mainDatabase;
  if (!settings.binaryFile.empty()) {
    writeBinary = true;
    // A database that does not exist yet is not an error: the write creates
    // it. One that exists but cannot be read is: writing over it would lose
    // what it holds.
    mainDatabase = openInput(settings.binaryFile, true);
    if (!mainDatabase && errno != ENOENT && errno != EISDIR) {
      explainOpenFailure(settings.binaryFile, "database");
      reportOptionError(settings.binaryFile, BAD_SECTOR_FILE_NAME);
    }
  }
  const bool binaryRead = mainDatabase != nullptr;
  // A database header replaces the /unisize value: the file knows its universe.
  std::uint16_t universeSize = settings.universeSize;
  std::uint8_t header[DATABASE_HEADER_SIZE];
  if (binaryRead) {
    setCurrentFile(settings.binaryFile);
    std::size_t got = readHeader(*mainDatabase, header);
    universeSize = checkDatabaseHeader(header, got, 0);
  }
  if (auxRead) {
    setCurrentFile(settings.auxBinaryFile);
    std::size_t got = readHeader(*auxDatabase, header);
    universeSize = checkDatabaseHeader(header, got, binaryRead ? universeSize : 0);
  }
  // The TWX export is checked whole with the database headers, since its size
  // may set the universe's; one that cannot be opened is refused later, in
  // its place among the other inputs.
  std::unique_ptr<std::ifstream> twxExport;
  if (!settings.twxFile.empty()) {
    twxExport = openInput(settings.twxFile, true);
    if (!twxExport) {
      twxOpenFailure = errno;
    }
  }
  const bool twxRead = twxExport != nullptr;
  if (twxRead) {
    universeSize = checkTwx(*twxExport, binaryRead || auxRead ? universeSize : 0);
  }
  clearCurrentFile();
  checkSettings(universeSize);
  if ((binaryRead || auxRead) && settings.universeSizeGiven &&
      universeSize != settings.universeSize) {
    queueWarning((binaryRead ? settings.binaryFile : settings.auxBinaryFile) +
                 ": the database holds " + std::to_string(universeSize) +
                 " sectors, which replaces /unisize:" + std::to_string(settings.universeSize));
  }
  if (!settings.binaryFile.empty() && !binaryRead) {
    queueWarning(settings.binaryFile + ": creating new database");
  }

  // Text files and the plan of the run.
  std::unique_ptr<std::ifstream> sectorCapture;
  std::unique_ptr<std::ifstream> portCapture;
  std::unique_ptr<std::ifstream> plotCapture;
  if (!settings.sectorFile.empty()) {
    sectorCapture = openNamedInput(settings.sectorFile, false, "sector capture",
                                   BAD_SECTOR_FILE_NAME, settings.sectorFile);
  }
  if (!settings.portFile.empty()) {
    portCapture = openNamedInput(settings.portFile, false, "port capture", BAD_PORT_FILE, {});
  }
  if (!settings.plotFile.empty()) {
    plotCapture =
        openNamedInput(settings.plotFile, false, "course plot capture", BAD_PLOT_FILE, {});
  }
  if (!settings.twxFile.empty() && !twxRead) {
    errno = twxOpenFailure;
    explainOpenFailure(settings.twxFile, "TWX export file");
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
  // The outputs are created now, so that a name that cannot be written stops
  // the run before any work; each replaces its file only when complete.
  FileReplacement report;
  if (settings.runSearch) {
    openNamedOutput(report, settings.reportFile, "report", BAD_REPORT_FILE_NAME,
                    settings.reportFile);
  }
  FileReplacement cimOutput;
  if (!settings.cimOutFile.empty()) {
    openNamedOutput(cimOutput, settings.cimOutFile, "CIM-style listing", BAD_CIM_OUT_FILE, {});
  }
  FileReplacement twxOutput;
  if (!settings.twxOutFile.empty()) {
    openNamedOutput(twxOutput, settings.twxOutFile, "TWX export file", BAD_TWX_OUT_FILE,
                    settings.twxOutFile);
  }
  // The web page and the JSON file belong to a search: under /update there
  // are no bubbles to show.
  WebOutputs web;
  if (settings.runSearch) {
    web = openWebOutputs(std::vector<std::string>(argv + 1, argv + argc));
    if (binaryRead) noteWebInput(web, "database", settings.binaryFile);
    if (auxRead) noteWebInput(web, "auxiliary database", settings.auxBinaryFile);
    if (plotCapture) noteWebInput(web, "plot capture", settings.plotFile);
    if (sectorCapture) noteWebInput(web, "sector capture", settings.sectorFile);
    if (portCapture) noteWebInput(web, "port capture", settings.portFile);
    if (twxRead) noteWebInput(web, "TWX export", settings.twxFile);
  } else if (!settings.htmlFile.empty() || !settings.jsonFile.empty()) {
    queueWarning("/update runs no search, so no web page or JSON file is written");
  }
  FileReplacement listFile;
  if (!settings.listFile.empty()) {
    openNamedOutput(listFile, settings.listFile, "list file", BAD_LIST_FILE_NAME,
                    settings.listFile);
  }

  // Universe and console.
  Universe universe;
  createUniverse(universe, universeSize);
  prepareSectorCounter(universeSize);
  hideCursor();

  InputStreams inputs;
  inputs.database = {mainDatabase.get(), settings.binaryFile};
  inputs.auxDatabase = {auxDatabase.get(), settings.auxBinaryFile};
  inputs.twx = {twxExport.get(), settings.twxFile};
  inputs.plots = {plotCapture.get(), settings.plotFile};
  inputs.sectors = {sectorCapture.get(), settings.sectorFile};
  inputs.ports = {portCapture.get(), settings.portFile};
  InputOptions inputOptions = inputOptionsFrom(settings, buildVariant.wide);
  inputOptions.sortWarps = sortWarps;
  readInputs(universe, inputs, inputOptions);
  mainDatabase.reset();
  auxDatabase.reset();
  twxExport.reset();
  plotCapture.reset();
  sectorCapture.reset();
  portCapture.reset();

  if (writeBinary) {
    setCurrentFile(settings.binaryFile);
    saveBinaryDatabase(universe, settings.binaryFile, printBinaryLabel);
    endPhase();
    clearCurrentFile();
  }
  if (twxOutput.isOpen()) {
    setCurrentFile(settings.twxOutFile);
    beginPhase("Writing TWX export data for sector: ", "Writing TWX export data...");
    writeTwxExport(universe, twxOutput.stream(), runTimestamp());
    if (!twxOutput.commit()) {
      reportFileError(TWX_WRITE_ERROR, std::strerror(errno));
    }
    endPhase();
    clearCurrentFile();
  }
  if (cimOutput.isOpen()) {
    setCurrentFile(settings.cimOutFile);
    beginPhase("Writing CIM-style output for sector: ", "Writing CIM-style sector output...");
    CimListingOptions listing;
    listing.skipUnexplored = settings.avoidUnexplored;
    writeCimFile(universe, cimOutput.stream(), listing);
    if (!cimOutput.commit()) {
      reportFileError(CIM_WRITE_ERROR, std::strerror(errno));
    }
    endPhase();
    clearCurrentFile();
  }
  // Without a search the lists know no bubbles: built once, from the warps.
  if (settings.showInfo || (!settings.runSearch && listFile.isOpen())) {
    const SectorLists lists = buildSectorLists(universe, nullptr, listOrder());
    if (settings.showInfo) {
      printLines(universeInfoLines(universe, lists));
    }
    if (!settings.runSearch && listFile.isOpen()) {
      writeLists(universe, lists, listFile);
    }
  }
  if (settings.runSearch) {
    beginPhase("Setting one-way warp status for sector: ", "Setting sector one-way warp status...");
    setOneWayStatus(universe);
    endPhase();
    if (settings.fromStardock && universe.stardockSector == 0) {
      queueWarning("/fromsd: no Stardock is known, so no distance to it is shown");
    }
    if (settings.fromClass0 && universe.class0Sectors[0] == 0 && universe.class0Sectors[1] == 0) {
      queueWarning("/fromc0: no Class 0 port is known, so no distance to one is shown");
    }
    printWaitingWarnings();
    searchAndReport(universe, report.stream(), listFile, web);
    setCurrentFile(settings.reportFile);
    if (!report.commit()) {
      reportFileError(REPORT_WRITE_ERROR, std::strerror(errno));
    }
    clearCurrentFile();
  }
  return EXIT_NORMAL;
}
