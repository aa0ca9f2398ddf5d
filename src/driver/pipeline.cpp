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

namespace covescope {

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

// What a run reads, opened before any work: a name that cannot be read
// stops the run at once. Null streams are inputs not given.
struct RunInputs {
  std::unique_ptr<std::ifstream> mainDatabase;  // null also for a database not created yet
  std::unique_ptr<std::ifstream> auxDatabase;
  std::unique_ptr<std::ifstream> twxExport;
  std::unique_ptr<std::ifstream> plots;
  std::unique_ptr<std::ifstream> sectors;
  std::unique_ptr<std::ifstream> ports;
  std::uint16_t universeSize = 0;  // settled by the headers, else /unisize
  bool writeBinary = false;        // /binfile given, and the run adds to it
  bool sortWarps = true;
};

// What a run writes besides the database, created before any work; each
// replaces its file only when complete.
struct RunOutputs {
  FileReplacement report;
  FileReplacement cimOutput;
  FileReplacement twxOutput;
  FileReplacement listFile;
  WebOutputs web;
};

// Writes one output whole in its own phase (label, and room for its counter):
// write(stream), then the file replaces the old one; a failure is the file
// error `code`.
template <class Write>
void writeWholeFile(FileReplacement& file, const std::string& path, std::string_view label,
                    std::string_view quietLabel, std::string_view room, int code,
                    const Write& write) {
  setCurrentFile(path);
  beginPhase(label, quietLabel, room);
  write(file.stream());
  if (!file.commit()) {
    reportFileError(code, std::strerror(errno));
  }
  endPhase();
  clearCurrentFile();
}

void writeLists(const Universe& universe, const SectorLists& lists, FileReplacement& listFile) {
  writeWholeFile(listFile, settings.listFile, "Writing list file...", "Writing list file...", "",
                 LIST_WRITE_ERROR,
                 [&](std::ostream& stream) { writeListFile(stream, universe, lists); });
}

void searchAndReport(const Universe& universe, RunOutputs& outputs) {
  FileReplacement& listFile = outputs.listFile;
  WebOutputs& web = outputs.web;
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

  std::optional<SectorLists> lists;
  if (settings.findSector != 0 || listFile.isOpen() || web.page || web.json) {
    lists = buildSectorLists(universe, &foundBubbles.items, listOrder());
  }
  if (settings.findSector != 0) {
    printLines(findSectorLines(universe, *lists, foundBubbles.items, settings.findSector));
  }

  const std::vector<BubbleDistances> distances =
      writeBubbleReport(outputs.report.stream(), universe, foundBubbles.items,
                        distanceOptionsFrom(settings), reportOptionsFrom(settings));
  writeWebOutputs(web, universe, search, distances, lists ? &*lists : nullptr);
  if (listFile.isOpen()) {
    writeLists(universe, *lists, listFile);
  }
  setCurrentFile(settings.reportFile);
  if (!outputs.report.commit()) {
    reportFileError(REPORT_WRITE_ERROR, std::strerror(errno));
  }
  clearCurrentFile();
}

// The databases and the TWX export with their headers (which settle the
// universe size), the cross checks of the options, then the captures.
void openInputs(RunInputs& in) {
  int twxOpenFailure = 0;  // why the TWX export could not be opened, told in its place
  if (!settings.auxBinaryFile.empty()) {
    in.auxDatabase = openNamedInput(settings.auxBinaryFile, true, "auxiliary database",
                                    BAD_SECTOR_FILE_NAME, settings.auxBinaryFile);
  }
  if (!settings.binaryFile.empty()) {
    in.writeBinary = true;
    // A database that does not exist yet is not an error: the write creates
    // it. One that exists but cannot be read is: writing over it would lose
    // what it holds.
    in.mainDatabase = openInput(settings.binaryFile, true);
    if (!in.mainDatabase && errno != ENOENT && errno != EISDIR) {
      explainOpenFailure(settings.binaryFile, "database");
      reportOptionError(settings.binaryFile, BAD_SECTOR_FILE_NAME);
    }
  }
  const bool binaryRead = in.mainDatabase != nullptr;
  const bool auxRead = in.auxDatabase != nullptr;
  // A database header replaces the /unisize value: the file knows its universe.
  in.universeSize = settings.universeSize;
  std::uint8_t header[DATABASE_HEADER_SIZE];
  if (binaryRead) {
    setCurrentFile(settings.binaryFile);
    std::size_t got = readHeader(*in.mainDatabase, header);
    in.universeSize = checkDatabaseHeader(header, got, 0);
  }
  if (auxRead) {
    setCurrentFile(settings.auxBinaryFile);
    std::size_t got = readHeader(*in.auxDatabase, header);
    in.universeSize = checkDatabaseHeader(header, got, binaryRead ? in.universeSize : 0);
  }
  // The TWX export is checked whole with the database headers, since its size
  // may set the universe's; one that cannot be opened is refused later, in
  // its place among the other inputs.
  if (!settings.twxFile.empty()) {
    in.twxExport = openInput(settings.twxFile, true);
    if (!in.twxExport) {
      twxOpenFailure = errno;
    }
  }
  const bool twxRead = in.twxExport != nullptr;
  if (twxRead) {
    in.universeSize = checkTwx(*in.twxExport, binaryRead || auxRead ? in.universeSize : 0);
  }
  clearCurrentFile();
  checkSettings(in.universeSize);
  if ((binaryRead || auxRead) && settings.universeSizeGiven &&
      in.universeSize != settings.universeSize) {
    queueWarning((binaryRead ? settings.binaryFile : settings.auxBinaryFile) +
                 ": the database holds " + std::to_string(in.universeSize) +
                 " sectors, which replaces /unisize:" + std::to_string(settings.universeSize));
  }
  if (!settings.binaryFile.empty() && !binaryRead) {
    queueWarning(settings.binaryFile + ": creating new database");
  }

  if (!settings.sectorFile.empty()) {
    in.sectors = openNamedInput(settings.sectorFile, false, "sector capture", BAD_SECTOR_FILE_NAME,
                                settings.sectorFile);
  }
  if (!settings.portFile.empty()) {
    in.ports = openNamedInput(settings.portFile, false, "port capture", BAD_PORT_FILE, {});
  }
  if (!settings.plotFile.empty()) {
    in.plots = openNamedInput(settings.plotFile, false, "course plot capture", BAD_PLOT_FILE, {});
  }
  if (!settings.twxFile.empty() && !twxRead) {
    errno = twxOpenFailure;
    explainOpenFailure(settings.twxFile, "TWX export file");
    reportOptionError(settings.twxFile, BAD_TWX_FILE);
  }
  if (!in.plots && !in.sectors && !binaryRead && !auxRead && !twxRead) {
    reportOptionError({}, NO_SECTOR_DATA);
  }
  // A database read alone is written back only under /update without /warps.
  if (binaryRead && !in.plots && !in.sectors && !auxRead && !twxRead &&
      (settings.runSearch || settings.showWarpTotals)) {
    in.writeBinary = false;
    in.sortWarps = false;
  }
}

// In the fixed order: the report, the CIM-style listing, the TWX export, the
// web page and the JSON file, the list file.
void openOutputs(RunOutputs& out, const RunInputs& in, int argc, const char* const* argv) {
  if (settings.runSearch) {
    openNamedOutput(out.report, settings.reportFile, "report", BAD_REPORT_FILE_NAME,
                    settings.reportFile);
  }
  if (!settings.cimOutFile.empty()) {
    openNamedOutput(out.cimOutput, settings.cimOutFile, "CIM-style listing", BAD_CIM_OUT_FILE, {});
  }
  if (!settings.twxOutFile.empty()) {
    openNamedOutput(out.twxOutput, settings.twxOutFile, "TWX export file", BAD_TWX_OUT_FILE,
                    settings.twxOutFile);
  }
  // The web page and the JSON file belong to a search: under /update there
  // are no bubbles to show.
  if (settings.runSearch) {
    WebOutputs& web = out.web;
    web = openWebOutputs(std::vector<std::string>(argv + 1, argv + argc));
    if (in.mainDatabase) noteWebInput(web, "database", settings.binaryFile);
    if (in.auxDatabase) noteWebInput(web, "auxiliary database", settings.auxBinaryFile);
    if (in.plots) noteWebInput(web, "plot capture", settings.plotFile);
    if (in.sectors) noteWebInput(web, "sector capture", settings.sectorFile);
    if (in.ports) noteWebInput(web, "port capture", settings.portFile);
    if (in.twxExport) noteWebInput(web, "TWX export", settings.twxFile);
  } else if (!settings.htmlFile.empty() || !settings.jsonFile.empty()) {
    queueWarning("/update runs no search, so no web page or JSON file is written");
  }
  if (!settings.listFile.empty()) {
    openNamedOutput(out.listFile, settings.listFile, "list file", BAD_LIST_FILE_NAME,
                    settings.listFile);
  }
}

void readUniverse(Universe& universe, RunInputs& in) {
  InputStreams inputs;
  inputs.database = {in.mainDatabase.get(), settings.binaryFile};
  inputs.auxDatabase = {in.auxDatabase.get(), settings.auxBinaryFile};
  inputs.twx = {in.twxExport.get(), settings.twxFile};
  inputs.plots = {in.plots.get(), settings.plotFile};
  inputs.sectors = {in.sectors.get(), settings.sectorFile};
  inputs.ports = {in.ports.get(), settings.portFile};
  InputOptions options = inputOptionsFrom(settings, buildVariant.wide);
  options.sortWarps = in.sortWarps;
  readInputs(universe, inputs, options);
  in = RunInputs{};  // every input closed
}

// What a run writes before its search: the database, the TWX export, the
// CIM-style listing; then /info and, without a search, the list file.
void writeUpdates(const Universe& universe, RunOutputs& out, bool writeBinary) {
  if (writeBinary) {
    setCurrentFile(settings.binaryFile);
    saveBinaryDatabase(universe, settings.binaryFile, printBinaryLabel);
    endPhase();
    clearCurrentFile();
  }
  if (out.twxOutput.isOpen()) {
    writeWholeFile(out.twxOutput, settings.twxOutFile,
                   "Writing TWX export data for sector: ", "Writing TWX export data...",
                   sectorCounter.blanks, TWX_WRITE_ERROR,
                   [&](std::ostream& stream) { writeTwxExport(universe, stream, runTimestamp()); });
  }
  if (out.cimOutput.isOpen()) {
    CimListingOptions listing;
    listing.skipUnexplored = settings.avoidUnexplored;
    writeWholeFile(out.cimOutput, settings.cimOutFile,
                   "Writing CIM-style output for sector: ", "Writing CIM-style sector output...",
                   sectorCounter.blanks, CIM_WRITE_ERROR,
                   [&](std::ostream& stream) { writeCimFile(universe, stream, listing); });
  }
  // Without a search the lists know no bubbles: built once, from the warps.
  if (settings.showInfo || (!settings.runSearch && out.listFile.isOpen())) {
    const SectorLists lists = buildSectorLists(universe, nullptr, listOrder());
    if (settings.showInfo) {
      printLines(universeInfoLines(universe, lists));
    }
    if (!settings.runSearch && out.listFile.isOpen()) {
      writeLists(universe, lists, out.listFile);
    }
  }
}

}  // namespace

int runPipeline(int argc, const char* const* argv) {
  installInterruptHandler();
  parseCommandLine(argc, argv);
  setQuietConsole(settings.quiet);

  RunInputs inputs;
  openInputs(inputs);
  RunOutputs outputs;
  openOutputs(outputs, inputs, argc, argv);

  Universe universe;
  createUniverse(universe, inputs.universeSize);
  prepareSectorCounter(inputs.universeSize);
  hideCursor();
  const bool writeBinary = inputs.writeBinary;
  readUniverse(universe, inputs);
  writeUpdates(universe, outputs, writeBinary);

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
    searchAndReport(universe, outputs);
  }
  return EXIT_NORMAL;
}

}  // namespace covescope
