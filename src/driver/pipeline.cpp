#include "driver/pipeline.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/errors.h"
#include "base/platform.h"
#include "base/replace_file.h"
#include "driver/run_options.h"
#include "driver/same_file.h"
#include "driver/settings.h"
#include "driver/side_work.h"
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
#include "universe/sector_facts.h"
#include "universe/twx_export.h"
#include "universe/universe.h"
#include "universe/universe_size.h"
#include "universe/warp_passes.h"

namespace covescope {

namespace {

bool isFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isPlainFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The most a database or a TWX export of the largest universe holds: what is
// read of one that comes from a pipe (bytes after the last record are never
// read).
constexpr std::size_t MAX_SECTOR_COUNT = 65535;
constexpr std::size_t DATABASE_MAX_BYTES =
    DATABASE_HEADER_SIZE + DATABASE_RECORD_SIZE * MAX_SECTOR_COUNT;
constexpr std::size_t TWX_MAX_BYTES = TWX_HEADER_SIZE + TWX_RECORD_SIZE * MAX_SECTOR_COUNT;

// A binary input that is no plain file (a pipe, standard input, a device) is
// read whole at once, up to the most its format holds, and then read from
// memory: the readers look at a database and a TWX export more than once.
std::unique_ptr<std::istream> takeWhole(std::ifstream& file, const std::string& path,
                                        std::size_t limit) {
  std::string bytes(limit, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(limit));
  if (file.bad()) {
    const int reason = errno;
    setCurrentFile(path);
    reportFileError(SECTOR_FILE_READ_ERROR, std::strerror(reason));
  }
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return std::make_unique<std::istringstream>(std::move(bytes), std::ios::in | std::ios::binary);
}

// Opens an input file, in binary mode or as text as its kind is read; a
// folder counts as a file that cannot be opened. On failure errno tells why.
std::unique_ptr<std::istream> openInput(const std::string& path, InputKind kind) {
  if (isFolder(path)) {
    errno = EISDIR;
    return nullptr;
  }
  errno = 0;
  const bool binary = describeInput(kind).binary;
  auto file = std::make_unique<std::ifstream>(
      path, binary ? std::ios::in | std::ios::binary : std::ios::in);
  if (!file->is_open()) {
    if (errno == 0) {
      errno = ENOENT;
    }
    return nullptr;
  }
  if (binary && !isPlainFile(path)) {
    return takeWhole(*file, path,
                     kind == InputKind::TWX_EXPORT ? TWX_MAX_BYTES : DATABASE_MAX_BYTES);
  }
  return file;
}

// Explains on standard error why the input could not be opened (errno), then
// refuses it with its option error.
[[noreturn]] void refuseInput(const RunOptions& run, InputKind kind) {
  const InputDescription& input = describeInput(kind);
  const std::string& path = run.inputFiles[kind];
  explainOpenFailure(path, input.name);
  reportOptionError(run.build, path, input.refusal);
}

// Reads up to the 16 header bytes; a short file yields fewer.
std::size_t readHeader(std::istream& in, std::uint8_t (&header)[DATABASE_HEADER_SIZE]) {
  in.read(reinterpret_cast<char*>(header), DATABASE_HEADER_SIZE);
  auto got = static_cast<std::size_t>(in.gcount());
  in.clear();
  return got;
}

void printBinaryLabel() {
  beginPhase("Writing binary data for sector: ", "Writing binary sector data...");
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
// stops the run at once.
struct RunInputs {
  // By kind; null for an input not given, and for a database not created yet.
  ByInput<std::unique_ptr<std::istream>> files;
  std::uint16_t universeSize = 0;  // settled by the headers, else /unisize
  bool writeBinary = false;        // /binfile given, and the run adds to it
  bool sortWarps = true;
};

// What a run writes, in two groups whose files each replace theirs together
// once the last of the group is complete. What the run keeps (the database,
// the TWX export, the CIM-style listing; the list file under /update) is
// replaced before the search, so that a search that fails or is interrupted
// never loses what the inputs brought; the views of the search (the report,
// the web page, the JSON file, the list file) after it. A failure or an
// interrupt before a group is replaced leaves every file of the group as it
// was. All but the database are created before any work, so that a name
// that cannot be written stops the run before any input is read.
struct RunOutputs {
  FileReplacement database;
  FileReplacement report;
  FileReplacement cimOutput;
  FileReplacement twxOutput;
  FileReplacement listFile;
  WebOutputs web;
};

// Ends the writing of an output; a failure is the file error `code`, naming
// the file and the cause.
void finishOutput(FileReplacement& file, const std::string& path, FileError code) {
  setCurrentFile(path);
  if (!file.finish()) {
    reportFileError(code, std::strerror(errno));
  }
  clearCurrentFile();
}

// Writes one output whole in its own phase (label, and room for its counter):
// write(stream), then the file waits, complete, for its group's replacement.
template <class Write>
void writeWholeFile(FileReplacement& file, const std::string& path, std::string_view label,
                    std::string_view quietLabel, std::string_view room, FileError code,
                    const Write& write) {
  setCurrentFile(path);
  beginPhase(label, quietLabel, room);
  write(file.stream());
  finishOutput(file, path, code);
  endPhase();
}

// One file of a group: what it is, and how its failure is reported.
struct GroupFile {
  FileReplacement* file;
  const std::string* path;
  FileError code;
};

// The files of a group (each finished, or not open) replace theirs together;
// when one cannot, none does, and the run stops with that file's error.
void replaceGroup(std::initializer_list<GroupFile> group) {
  std::vector<FileReplacement*> files;
  for (const GroupFile& member : group) {
    files.push_back(member.file->isOpen() ? member.file : nullptr);
  }
  const int failed = FileReplacement::replaceTogether(files);
  if (failed >= 0) {
    const int reason = errno;
    const GroupFile& member = group.begin()[failed];
    setCurrentFile(*member.path);
    reportFileError(member.code, std::strerror(reason));
  }
}

constexpr std::string_view LIST_FILE_LABEL = "Writing list file...";

void writeLists(const RunOptions& run, const Universe& universe, const SectorLists& lists,
                FileReplacement& listFile) {
  writeWholeFile(listFile, run.listFile, LIST_FILE_LABEL, LIST_FILE_LABEL, "", LIST_WRITE_ERROR,
                 [&](std::ostream& stream) { writeListFile(stream, universe, lists); });
}

// The list file's phase when its text was written, and the file finished,
// beside the web page: the console and a failure show as they would have.
void endListsWrittenAside(const RunOptions& run, const ListFileAside& aside) {
  setCurrentFile(run.listFile);
  beginPhase(LIST_FILE_LABEL, LIST_FILE_LABEL, "");
  if (aside.failure != 0) {
    reportFileError(LIST_WRITE_ERROR, std::strerror(aside.failure));
  }
  clearCurrentFile();
  endPhase();
}

void searchAndReport(const RunOptions& run, const Universe& universe, RunOutputs& outputs) {
  FileReplacement& listFile = outputs.listFile;
  WebOutputs& web = outputs.web;
  if (run.priority) {
    setSearchPriority(run.priority->priorityClass, run.priority->priorityDelta);
  }
  std::uint64_t searchStart = 0;
  if (run.timeSearch) {
    searchStart = wallClockMilliseconds();
  }

  FoundBubbles search = findBubbles(universe, run.searchOptions, run.maxBubbles);
  markPhaseTime("trimming");
  BubbleStore& foundBubbles = search.found;
  consoleNewline();
  consoleWrite("Number of bubbles found: " + std::to_string(foundBubbles.count()));
  consoleNewline();

  if (run.timeSearch) {
    std::uint64_t searchEnd = wallClockMilliseconds();
    double elapsed = static_cast<double>(searchEnd - searchStart) / 1000.0;
    char text[64];
    std::snprintf(text, sizeof text, "Search time = %.3f seconds.", elapsed);
    consoleNewline();
    consoleWrite(text);
    consoleNewline();
  }

  std::optional<SectorLists> lists;
  std::unique_ptr<SideWork> listsBuilding;
  if (run.findSector != 0) {
    lists = buildSectorLists(universe, &foundBubbles.items, run.listOrder);
    printLines(findSectorLines(universe, *lists, foundBubbles.items, run.findSector));
  } else if (listFile.isOpen() || web.page || web.json) {
    // Nothing shows them before the report: built beside it.
    listsBuilding = std::make_unique<SideWork>(
        [&] { lists = buildSectorLists(universe, &foundBubbles.items, run.listOrder); });
  }
  // The page's maps are laid out from here on, while the report is written.
  beginWebOutputs(web, run, universe, search);
  markPhaseTime("bubble facts");
  const auto builtLists = [&]() -> const SectorLists* {
    if (listsBuilding) {
      listsBuilding->join();
    }
    return lists ? &*lists : nullptr;
  };

  setCurrentFile(run.reportFile);
  ReportOptions report = run.report;
  // Without the counter, into a file that is replaced whole, where a failed
  // write at one entry or the next shows the same (see ReportOptions).
  report.flushEachEntry = !run.quiet || outputs.report.writesDirectly();
  const std::vector<BubbleDistances> distances = writeBubbleReport(
      outputs.report.stream(), universe, foundBubbles.items, run.distances, report);
  finishOutput(outputs.report, run.reportFile, REPORT_WRITE_ERROR);
  markPhaseTime("report entries");
  const ListFileAside aside = writeWebOutputs(web, run, universe, search, distances, builtLists,
                                              listFile.isOpen() ? &listFile : nullptr);
  if (aside.written) {
    endListsWrittenAside(run, aside);
  } else if (listFile.isOpen()) {
    writeLists(run, universe, *builtLists(), listFile);
  }
  markPhaseTime("web page, JSON, list file");
  FileReplacement none;
  replaceGroup({{&outputs.report, &run.reportFile, REPORT_WRITE_ERROR},
                {web.page ? web.page.get() : &none, &run.htmlFile, HTML_WRITE_ERROR},
                {web.json ? web.json.get() : &none, &run.jsonFile, JSON_WRITE_ERROR},
                {&listFile, &run.listFile, LIST_WRITE_ERROR}});
  markPhaseTime("report commit");
}

// The steps of opening the inputs, in their order.

// The databases, the auxiliary one first. A database that does not exist yet
// is not an error: the write creates it. One that exists but cannot be read
// is: writing over it would lose what it holds.
void openDatabases(const RunOptions& run, RunInputs& in) {
  if (!run.inputFiles[InputKind::AUX_DATABASE].empty()) {
    in.files[InputKind::AUX_DATABASE] =
        openInput(run.inputFiles[InputKind::AUX_DATABASE], InputKind::AUX_DATABASE);
    if (!in.files[InputKind::AUX_DATABASE]) {
      refuseInput(run, InputKind::AUX_DATABASE);
    }
  }
  if (!run.inputFiles[InputKind::DATABASE].empty()) {
    in.writeBinary = true;
    in.files[InputKind::DATABASE] =
        openInput(run.inputFiles[InputKind::DATABASE], InputKind::DATABASE);
    if (!in.files[InputKind::DATABASE] && errno != ENOENT && errno != EISDIR) {
      refuseInput(run, InputKind::DATABASE);
    }
  }
}

// Checks the header of each database read, the main one first, against the
// size of those before it, and notes the sizes they hold.
void checkDatabaseHeaders(const RunInputs& in, UniverseSizeSources& sizes) {
  for (const InputKind kind : {InputKind::DATABASE, InputKind::AUX_DATABASE}) {
    std::istream* database = in.files[kind].get();
    if (database == nullptr) {
      continue;
    }
    SizeHeader& header = kind == InputKind::DATABASE ? sizes.database : sizes.auxDatabase;
    setCurrentFile(header.path);
    std::uint8_t bytes[DATABASE_HEADER_SIZE];
    const std::size_t got = readHeader(*database, bytes);
    header.sectors = checkDatabaseHeader(bytes, got, requiredSectors(sizes, kind));
  }
}

// The TWX export is checked whole with the database headers, since its size
// may set the universe's; a file that is not one stops the run, saying on
// standard error which test it failed. One that cannot be opened is refused
// later, in its place among the other inputs: the result is why (errno), 0
// when it was opened or not given.
int openTwxExport(const RunOptions& run, RunInputs& in, UniverseSizeSources& sizes) {
  const std::string& path = run.inputFiles[InputKind::TWX_EXPORT];
  if (path.empty()) {
    return 0;
  }
  in.files[InputKind::TWX_EXPORT] = openInput(path, InputKind::TWX_EXPORT);
  std::istream* twx = in.files[InputKind::TWX_EXPORT].get();
  if (twx == nullptr) {
    return errno;
  }
  const TwxCheck check = checkTwxExport(*twx, requiredSectors(sizes, InputKind::TWX_EXPORT));
  if (check.fault != TwxFault::NONE) {
    setCurrentFile(path);
    reportFileError(
        check.fault == TwxFault::READ_FAILURE ? SECTOR_FILE_READ_ERROR : TWX_FILE_INVALID,
        describeTwxFault(check));
  }
  sizes.twxExport.sectors = check.sectorCount;
  return 0;
}

// The captures, refused in the order sector, port, plot capture.
void openCaptures(const RunOptions& run, RunInputs& in) {
  for (const InputKind kind : {InputKind::SECTORS, InputKind::PORTS, InputKind::PLOTS}) {
    if (!run.inputFiles[kind].empty()) {
      in.files[kind] = openInput(run.inputFiles[kind], kind);
      if (!in.files[kind]) {
        refuseInput(run, kind);
      }
    }
  }
}

// What the command line says of the universe size; the headers add theirs.
UniverseSizeSources sizeSourcesOf(const RunOptions& run) {
  UniverseSizeSources sizes;
  sizes.database.path = run.inputFiles[InputKind::DATABASE];
  sizes.auxDatabase.path = run.inputFiles[InputKind::AUX_DATABASE];
  sizes.twxExport.path = run.inputFiles[InputKind::TWX_EXPORT];
  sizes.unisize = run.unisize;
  sizes.unisizeGiven = run.unisizeGiven;
  return sizes;
}

// The universe size once every header is read, then the cross checks of the
// options, which depend on it, and the warnings of the databases.
std::uint16_t settleSize(const Settings& settings, const RunOptions& run, const RunInputs& in,
                         const UniverseSizeSources& sizes) {
  const UniverseSize size = settleUniverseSize(sizes);
  checkSettings(settings, size.sectors);
  if (!size.warning.empty()) {
    queueWarning(size.warning);
  }
  if (!run.inputFiles[InputKind::DATABASE].empty() && !in.files[InputKind::DATABASE]) {
    queueWarning(run.inputFiles[InputKind::DATABASE] + ": creating new database");
  }
  return size.sectors;
}

// Warps from an input besides the main database (a port capture has none).
bool otherWarps(const RunInputs& in) {
  for (const InputDescription& input : INPUTS) {
    if (input.kind != InputKind::DATABASE && input.warps && in.files[input.kind]) {
      return true;
    }
  }
  return false;
}

// A run needs warps from somewhere. A database read alone, or with a port
// capture only, is written back only under /update without /warps, and its
// warps stay in their order.
void requireSectorData(const RunOptions& run, RunInputs& in) {
  const bool databaseRead = in.files[InputKind::DATABASE] != nullptr;
  if (!databaseRead && !otherWarps(in)) {
    reportOptionError(run.build, {}, NO_SECTOR_DATA);
  }
  if (databaseRead && !otherWarps(in) && (run.search || run.reading.showWarpTotals)) {
    in.writeBinary = false;
    in.sortWarps = false;
  }
}

// The databases and the TWX export with their headers (which settle the
// universe size), the cross checks of the options, then the captures.
RunInputs openInputs(const Settings& settings, const RunOptions& run) {
  RunInputs in;
  openDatabases(run, in);
  UniverseSizeSources sizes = sizeSourcesOf(run);
  checkDatabaseHeaders(in, sizes);
  const int twxOpenFailure = openTwxExport(run, in, sizes);
  clearCurrentFile();
  in.universeSize = settleSize(settings, run, in, sizes);
  openCaptures(run, in);
  if (twxOpenFailure != 0) {
    errno = twxOpenFailure;
    refuseInput(run, InputKind::TWX_EXPORT);
  }
  requireSectorData(run, in);
  return in;
}

// In the fixed order: the report, the CIM-style listing, the TWX export, the
// web page and the JSON file, the list file.
void openOutputs(const RunOptions& run, const RunInputs& in, RunOutputs& out) {
  if (run.search) {
    openNamedOutput(run.build, out.report, run.reportFile, "report", BAD_REPORT_FILE_NAME,
                    run.reportFile);
  }
  if (!run.cimOutFile.empty()) {
    openNamedOutput(run.build, out.cimOutput, run.cimOutFile, "CIM-style listing", BAD_CIM_OUT_FILE,
                    {});
  }
  if (!run.twxOutFile.empty()) {
    openNamedOutput(run.build, out.twxOutput, run.twxOutFile, "TWX export file", BAD_TWX_OUT_FILE,
                    run.twxOutFile);
  }
  if (run.search) {
    out.web = openWebOutputs(run);
    // The page lists the inputs read in its own order.
    for (unsigned place = 0; place < INPUT_KINDS; ++place) {
      for (const InputDescription& input : INPUTS) {
        if (input.listedAt == place && in.files[input.kind]) {
          noteWebInput(out.web, input.listedAs, run.inputFiles[input.kind]);
        }
      }
    }
  }
  for (const std::string& warning : run.outputWarnings) {
    queueWarning(warning);
  }
  if (!run.listFile.empty()) {
    openNamedOutput(run.build, out.listFile, run.listFile, "list file", BAD_LIST_FILE_NAME,
                    run.listFile);
  }
}

// When what a capture says held at the latest: the file's modification time;
// for a pipe or a device, which may be delivering it now, the time of the run.
// With SOURCE_DATE_EPOCH set, no later than that time, so that the same data
// give the same files.
std::int64_t captureTime(const std::string& path) {
  bool fixed = false;
  const std::int64_t now = runTimestamp(&fixed);
  struct stat info;
  std::int64_t time = now;
  if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    time = static_cast<std::int64_t>(info.st_mtime);
  }
  return fixed ? std::min(time, now) : time;
}

void readUniverse(const RunOptions& run, Universe& universe, RunInputs& in) {
  InputStreams streams;
  for (const InputDescription& input : INPUTS) {
    streams[input.kind] = {in.files[input.kind].get(), run.inputFiles[input.kind]};
    if (!input.binary && in.files[input.kind]) {
      streams[input.kind].modifiedAt = captureTime(run.inputFiles[input.kind]);
      streams[input.kind].plainFile = isPlainFile(run.inputFiles[input.kind]);
    }
  }
  InputOptions options = run.reading;
  options.sortWarps = in.sortWarps;
  readInputs(universe, streams, options);
  in = RunInputs{};  // every input closed
}

// The database has no room for the facts: said once, when the inputs brought
// some, as the database is written, naming the kinds it leaves out.
void warnOfFactsNotStored(const Universe& universe, const std::string& path) {
  if (!holdsSectorFacts(universe)) {
    return;
  }
  const FactSummary facts = summarizeFacts(universe);
  if (facts.sectors == 0) {
    return;
  }
  std::vector<std::string> kinds;
  const std::pair<bool, const char*> named[] = {
      {facts.fighters + facts.fighterTypes > 0, "fighters"},
      {facts.armidMines + facts.limpetMines > 0, "mines"},
      {facts.density > 0, "density"},
      {facts.anomaly > 0, "anomalies"},
      {facts.navHaz > 0, "navigation hazards"},
      {facts.portAmounts > 0, "port amounts"},
      {facts.portPercents > 0, "port percentages"},
      {facts.newestSectorUpdate != 0 || facts.newestPortUpdate != 0, "update times"},
  };
  for (const auto& [held, kind] : named) {
    if (held) {
      kinds.emplace_back(kind);
    }
  }
  std::string list;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == kinds.size() ? " and " : ", ") + kinds[i];
  }
  queueWarning(
      path + ": the database keeps warps, ports and explored sectors only, not the " + list +
      " that the inputs gave of " +
      (facts.sectors == 1 ? std::string("1 sector") : std::to_string(facts.sectors) + " sectors") +
      "; a TWX export (/twxoutfile) keeps them");
}

// The database in its phase: its temporary file is made before the label (a
// name that cannot be written is error 203 then), and waits, complete, for
// its group.
void writeDatabase(const std::string& path, const Universe& universe, FileReplacement& file) {
  setCurrentFile(path);
  // Only a plain file is replaced: renaming over a folder, a device or a pipe
  // would destroy it rather than update a database.
  if (!file.open(path, SpecialTarget::REFUSE)) {
    reportFileError(BINARY_WRITE_ERROR, std::strerror(errno));
  }
  printBinaryLabel();
  writeBinaryDatabase(universe, file.stream());
  finishOutput(file, path, BINARY_WRITE_ERROR);
  endPhase();
}

// /find without a search: the lines that need none, and a word that the
// bubbles would.
void printFindWithoutSearch(const RunOptions& run, const Universe& universe,
                            const SectorLists& lists) {
  printLines(findSectorPlaceLines(universe, lists, run.findSector));
  queueWarning("/find:" + std::to_string(run.findSector) +
               ": which bubbles hold the sector needs a search, and /update runs none");
  printWaitingWarnings();
}

// What a run writes before its search: the database, the TWX export, the
// CIM-style listing; then /info, and without a search /find and the list
// file. Together they replace their files at the end.
void writeUpdates(const RunOptions& run, const Universe& universe, RunOutputs& out,
                  bool writeBinary) {
  const std::string& databasePath = run.inputFiles[InputKind::DATABASE];
  if (writeBinary) {
    warnOfFactsNotStored(universe, databasePath);
    writeDatabase(databasePath, universe, out.database);
  }
  if (out.twxOutput.isOpen()) {
    writeWholeFile(out.twxOutput, run.twxOutFile,
                   "Writing TWX export data for sector: ", "Writing TWX export data...",
                   sectorCounter.blanks, TWX_WRITE_ERROR,
                   [&](std::ostream& stream) { writeTwxExport(universe, stream, runTimestamp()); });
  }
  if (out.cimOutput.isOpen()) {
    writeWholeFile(out.cimOutput, run.cimOutFile,
                   "Writing CIM-style output for sector: ", "Writing CIM-style sector output...",
                   sectorCounter.blanks, CIM_WRITE_ERROR,
                   [&](std::ostream& stream) { writeCimFile(universe, stream, run.cimListing); });
  }
  // Without a search the lists know no bubbles: built once, from the warps.
  const bool listsWithoutSearch = !run.search && out.listFile.isOpen();
  const bool findWithoutSearch = !run.search && run.findSector != 0;
  if (run.showInfo || listsWithoutSearch || findWithoutSearch) {
    const SectorLists lists = buildSectorLists(universe, nullptr, run.listOrder);
    if (run.showInfo) {
      printLines(universeInfoLines(universe, lists));
    }
    if (findWithoutSearch) {
      printFindWithoutSearch(run, universe, lists);
    }
    if (listsWithoutSearch) {
      writeLists(run, universe, lists, out.listFile);
    }
  }
  FileReplacement none;
  replaceGroup({{&out.database, &databasePath, BINARY_WRITE_ERROR},
                {&out.twxOutput, &run.twxOutFile, TWX_WRITE_ERROR},
                {&out.cimOutput, &run.cimOutFile, CIM_WRITE_ERROR},
                {run.search ? &none : &out.listFile, &run.listFile, LIST_WRITE_ERROR}});
}

// Before the search: the one-way flags the search and the report need, and
// the distances asked for that have nothing to measure to.
void prepareSearch(const RunOptions& run, Universe& universe) {
  beginPhase("Setting one-way warp status for sector: ", "Setting sector one-way warp status...");
  setOneWayStatus(universe);
  endPhase();
  if (run.distances.fromStardock && universe.stardockSector == 0) {
    queueWarning("/fromsd: no Stardock is known, so no distance to it is shown");
  }
  if (run.distances.fromClass0 && universe.class0Sectors[0] == 0 &&
      universe.class0Sectors[1] == 0) {
    queueWarning("/fromc0: no Class 0 port is known, so no distance to one is shown");
  }
  printWaitingWarnings();
}

// One run at a time updates a database: the lock is taken before the
// database is read, so that a second run reads what the first one wrote.
void lockDatabase(const RunOptions& run, ReplacementLock& lock) {
  const std::string& path = run.inputFiles[InputKind::DATABASE];
  if (!path.empty()) {
    lock.acquire(path, [&] {
      printDiagnostic(path + ": waiting for another run that is updating this database");
    });
  }
}

}  // namespace

int runPipeline(int argc, const char* const* argv, BuildVariant build) {
  installInterruptHandler();
  const Settings settings = parseCommandLine(argc, argv, build);
  const RunOptions run = runOptionsFrom(settings);
  if (run.search) {
    offerHugePages();
  }
  setQuietConsole(run.quiet);
  refuseFilesNamedTwice(run);
  std::unique_ptr<MapWorkers> mapWorkers = startMapWorkers(run);
  markPhaseTime("command line, map workers");

  ReplacementLock databaseLock;
  lockDatabase(run, databaseLock);
  RunInputs inputs = openInputs(settings, run);
  if (!inputs.writeBinary) {
    databaseLock.release();  // read only: it changes nothing
  }
  // Declared before the outputs, so that it outlives them: the page's maps
  // are made from it on threads the outputs own, which a failed write ends
  // only as the outputs go.
  Universe universe;
  RunOutputs outputs;
  openOutputs(run, inputs, outputs);
  outputs.web.mapWorkers = std::move(mapWorkers);
  markPhaseTime("opening inputs and outputs");

  createUniverse(universe, inputs.universeSize);
  prepareSectorCounter(inputs.universeSize);
  markPhaseTime("creating the universe");
  hideCursor();
  const bool writeBinary = inputs.writeBinary;
  readUniverse(run, universe, inputs);
  writeUpdates(run, universe, outputs, writeBinary);
  markPhaseTime("writing the updates");
  databaseLock.release();

  if (run.search) {
    prepareSearch(run, universe);
    markPhaseTime("in-warp lists, one-way pass");
    searchAndReport(run, universe, outputs);
  }
  return EXIT_NORMAL;
}

}  // namespace covescope
