// What a run does, made from the command line's settings: each subsystem's
// options record, the files to read and write, and the steps asked for. The
// one place that knows which option feeds which subsystem; the pipeline only
// puts the steps in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "lists/sector_lists.h"
#include "report/distances.h"
#include "report/report_writer.h"
#include "search/search_options.h"
#include "universe/inputs.h"
#include "universe/warp_passes.h"
#include "web/bubble_facts.h"
#include "web/html_report.h"

namespace covescope {

// /pclass and /pdelta, handed to the scheduler before the search.
struct SearchPriority {
  std::uint32_t priorityClass = 2;
  std::int32_t priorityDelta = 0;
};

struct RunOptions {
  BuildVariant build;  // for the usage text of an option error raised later
  bool quiet = false;  // /q
  bool search = true;  // false under /update: the run only updates its files

  // The inputs and the universe size asked for, which their headers may
  // replace.
  ByInput<std::string> inputFiles;  // empty: not given
  std::uint16_t unisize = 1000;
  bool unisizeGiven = false;
  InputOptions reading;  // sortWarps: the driver decides once the inputs are open

  // The outputs besides the database; empty: not asked for, except the
  // report, which every search writes (and refuses an empty name for).
  std::string reportFile;
  std::string cimOutFile;
  std::string twxOutFile;
  std::string listFile;
  std::string htmlFile;
  std::string jsonFile;
  std::vector<std::string> outputWarnings;  // of outputs asked for in vain
  CimListingOptions cimListing;
  ListOrder listOrder = ListOrder::BY_SECTOR;

  bool showInfo = false;         // /info
  std::uint16_t findSector = 0;  // /find:#; 0 = not asked

  SearchOptions searchOptions;
  std::uint32_t maxBubbles = 1024;
  std::optional<SearchPriority> priority;  // the 32-bit build only
  bool timeSearch = false;                 // /bench
  DistanceOptions distances;
  ReportOptions report;
  HtmlOptions page;
  RunFacts facts;  // of the web page and the JSON file: what the command line tells
};

RunOptions runOptionsFrom(const Settings& settings);

}  // namespace covescope
