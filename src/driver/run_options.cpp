#include "driver/run_options.h"

#include <charconv>
#include <cstdlib>
#include <iterator>

namespace covescope {

namespace {

InputOptions inputOptionsFrom(const Settings& settings) {
  InputOptions options;
  options.database.stardockGiven = settings.stardockGiven;
  options.database.class0Given = settings.class0Given;
  options.database.markPortsUnconfirmed = !settings.inputFiles[InputKind::PORTS].empty();
  options.database.narrowFields = !settings.build.wide;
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

// The time-critical class (3) of the 32-bit build makes the search yield now
// and then.
SearchOptions searchOptionsFrom(const Settings& s) {
  constexpr std::uint32_t TIME_CRITICAL_CLASS = 3;
  SearchOptions o;
  o.minSectors = s.minSectors;
  o.maxSectors = s.maxSectors;
  o.maxEntrances = s.maxEntrances;
  o.entranceMultiplier = s.entranceMultiplier;
  o.tunnel = s.tunnel;
  o.bogus = s.bogus;
  o.avoidUnexplored = s.avoidUnexplored;
  o.eatMemory = s.eatMemory;
  o.quiet = s.quiet;
  o.sleepEvery100 = s.build.wide && s.priorityClass == TIME_CRITICAL_CLASS;
  return o;
}

// A float as the shortest decimal that reads back as it (2.5, not
// 2.5000000001), and that decimal as a double, so that the JSON file shows
// the value the user typed.
double shortestDecimal(float value) {
  char text[32];
  const std::to_chars_result end = std::to_chars(std::begin(text), std::end(text), value);
  *end.ptr = '\0';
  return std::strtod(text, nullptr);
}

// The settings the web page and the JSON file show; the Stardock and the
// Class 0 sectors come from the universe once the inputs are read.
RunSettings runSettingsFrom(const Settings& s) {
  RunSettings settings;
  settings.min = s.minSectors;
  settings.max = s.maxSectors;
  settings.maxEntrances = s.maxEntrances;
  settings.entranceMultiplier = shortestDecimal(s.entranceMultiplier);
  settings.bogus = s.bogus;
  settings.tunnel = s.tunnel;
  settings.avoidUnexplored = s.avoidUnexplored;
  if (s.fromSector != 0) {
    settings.fromSector = s.fromSector;
  }
  settings.maxBubbles = s.maxBubbles;
  return settings;
}

}  // namespace

RunOptions runOptionsFrom(const Settings& settings) {
  RunOptions run;
  run.build = settings.build;
  run.quiet = settings.quiet;
  run.search = settings.runSearch;

  run.inputFiles = settings.inputFiles;
  run.unisize = settings.universeSize;
  run.unisizeGiven = settings.universeSizeGiven;
  run.reading = inputOptionsFrom(settings);

  run.reportFile = settings.reportFile;
  // The web page and the JSON file belong to a search: under /update there
  // are no bubbles to show.
  if (settings.runSearch) {
    run.htmlFile = settings.htmlFile;
    run.jsonFile = settings.jsonFile;
  } else if (!settings.htmlFile.empty() || !settings.jsonFile.empty()) {
    run.outputWarnings.emplace_back(
        "/update runs no search, so no web page or JSON file is written");
  }
  run.cimOutFile = settings.cimOutFile;
  run.twxOutFile = settings.twxOutFile;
  run.listFile = settings.listFile;
  run.cimListing.skipUnexplored = settings.avoidUnexplored;
  run.listOrder = settings.fromTerra ? ListOrder::BY_TERRA_DISTANCE : ListOrder::BY_SECTOR;

  run.showInfo = settings.showInfo;
  run.findSector = settings.findSector;

  run.searchOptions = searchOptionsFrom(settings);
  run.maxBubbles = settings.maxBubbles;
  if (settings.build.wide) {
    run.priority = SearchPriority{settings.priorityClass, settings.priorityDelta};
  }
  run.timeSearch = settings.bench;
  run.distances = distanceOptionsFrom(settings);
  run.report = reportOptionsFrom(settings);
  run.page.report = run.report;
  run.page.pageName = settings.htmlFile;

  run.facts.program = settings.build.programName();
  run.facts.options = settings.arguments;
  run.facts.bogus = settings.bogus;
  run.facts.settings = runSettingsFrom(settings);
  return run;
}

}  // namespace covescope
