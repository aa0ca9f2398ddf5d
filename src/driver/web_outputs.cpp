#include "driver/web_outputs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/diagnostics.h"
#include "base/errors.h"
#include "base/platform.h"
#include "driver/settings.h"
#include "web/html_report.h"
#include "web/json_report.h"
#include "web/list_tables.h"

namespace covescope {

namespace {

// When the run started, in ISO 8601: local time, or UTC when the time is
// fixed by SOURCE_DATE_EPOCH (the same files from the same data).
std::string runDate() {
  bool utc = false;
  const auto now = static_cast<std::time_t>(runTimestamp(&utc));
  std::tm parts{};
  if ((utc ? gmtime_r(&now, &parts) : localtime_r(&now, &parts)) == nullptr) {
    return {};
  }
  char text[40];
  const std::size_t length =
      std::strftime(text, sizeof text, utc ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%dT%H:%M:%S%z", &parts);
  return std::string(text, length);
}

std::unique_ptr<FileReplacement> openReplacement(BuildVariant build, const std::string& path,
                                                 std::string_view what, OptionError errorCode) {
  if (path.empty()) {
    return nullptr;
  }
  auto file = std::make_unique<FileReplacement>();
  openNamedOutput(build, *file, path, what, errorCode, path);
  return file;
}

// The file waits, complete, for the replacement of its group.
void finish(FileReplacement& file, const std::string& path, FileError errorCode) {
  setCurrentFile(path);
  if (!file.finish()) {
    reportFileError(errorCode, std::strerror(errno));
  }
  clearCurrentFile();
}

SearchEnd searchEndOf(ProspectOutcome::End end) {
  switch (end) {
    case ProspectOutcome::End::STORE_FULL: return SearchEnd::STORE_FULL;
    case ProspectOutcome::End::SPACE_BAR: return SearchEnd::SPACE_BAR;
    case ProspectOutcome::End::COMPLETE: break;
  }
  return SearchEnd::COMPLETE;
}

}  // namespace

WebOutputs openWebOutputs(const RunOptions& run) {
  WebOutputs outputs;
  outputs.page = openReplacement(run.build, run.htmlFile, "web page", BAD_HTML_FILE_NAME);
  outputs.json = openReplacement(run.build, run.jsonFile, "JSON file", BAD_JSON_FILE_NAME);
  outputs.run = run.facts;
  outputs.run.date = runDate();
  return outputs;
}

void noteWebInput(WebOutputs& outputs, const char* kind, const std::string& file) {
  outputs.run.inputs.push_back({kind, file});
}

void writeWebOutputs(WebOutputs& outputs, const RunOptions& options, const Universe& universe,
                     const FoundBubbles& search, const std::vector<BubbleDistances>& distances,
                     const SectorLists* lists) {
  if (!outputs.page && !outputs.json) {
    return;
  }
  const BubbleStore& found = search.found;
  RunFacts& run = outputs.run;
  run.universeSize = universe.sectorCount;
  run.knownSectors = countKnownSectors(universe);
  run.potentialBubbles = search.potentialCount;
  run.foundBubbles = found.count();
  run.searchEnd = searchEndOf(search.outcome.end);
  run.lastEntrance = search.outcome.lastEntrance;
  run.entrancesSearched = search.outcome.entrancesSearched;
  run.settings.stardock.reset();
  if (universe.stardockSector != 0) {
    run.settings.stardock = universe.stardockSector;
  }
  run.settings.class0.clear();
  for (std::uint16_t class0 : universe.class0Sectors) {
    if (class0 != 0) {
      run.settings.class0.push_back(class0);
    }
  }
  const std::unique_ptr<TargetTables> targets =
      buildTargetTables(universe, options.distances.fromSector);
  std::vector<BubbleFacts> facts;
  facts.reserve(found.count());
  BubbleFactsMaker maker(universe, run.knownSectors, targets.get());
  for (std::size_t i = 0; i < found.items.size(); ++i) {
    facts.push_back(maker.make(found.items[i], static_cast<std::uint32_t>(i + 1), distances[i]));
  }
  addOverlaps(facts);
  if (outputs.page) {
    const std::vector<ExtraTable> tables =
        lists != nullptr ? listTables(universe, *lists) : std::vector<ExtraTable>{};
    writeHtmlReport(outputs.page->stream(), universe, run, found.items, facts, tables,
                    options.page);
    finish(*outputs.page, options.htmlFile, HTML_WRITE_ERROR);
  }
  if (outputs.json) {
    writeJsonReport(outputs.json->stream(), run, facts, &universe, lists);
    finish(*outputs.json, options.jsonFile, JSON_WRITE_ERROR);
  }
}

}  // namespace covescope
