#include "driver/run_options.h"

namespace covescope {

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

// The search's options from the command line. The time-critical class (3) of
// the 32-bit build makes the search yield now and then.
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
  o.sleepEvery100 = buildVariant.wide && s.priorityClass == TIME_CRITICAL_CLASS;
  return o;
}

}  // namespace covescope
