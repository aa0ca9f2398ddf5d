#include "driver/web_outputs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <utility>

#include "base/diagnostics.h"
#include "base/errors.h"
#include "base/parallel.h"
#include "base/platform.h"
#include "driver/settings.h"
#include "driver/side_work.h"
#include "lists/list_table.h"
#include "lists/list_writer.h"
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

// The file waits, complete, for the replacement of its group; the result
// is the cause (errno) of a failure, 0 when none. Called on the thread that
// wrote the file.
int finishCause(FileReplacement& file) { return file.finish() ? 0 : errno; }

// A failure of finishCause, as a file error naming the file.
void reportFailure(int cause, const std::string& path, FileError errorCode) {
  if (cause != 0) {
    setCurrentFile(path);
    reportFileError(errorCode, std::strerror(cause));
  }
}

SearchEnd searchEndOf(ProspectOutcome::End end) {
  switch (end) {
    case ProspectOutcome::End::STORE_FULL: return SearchEnd::STORE_FULL;
    case ProspectOutcome::End::SPACE_BAR: return SearchEnd::SPACE_BAR;
    case ProspectOutcome::End::COMPLETE: break;
  }
  return SearchEnd::COMPLETE;
}

// Below this many bubbles per thread, making the facts on more threads costs
// more than it saves: each thread's maker starts with arrays the size of the
// universe.
constexpr std::size_t FACTS_PER_THREAD = 64;

// The facts of every found bubble, in report order, but the report's
// figures (added once the report has measured them), made side by side on
// the run's pool (each thread with a maker of its own: a maker's working
// arrays are its own, and what it makes of a bubble does not depend on the
// bubbles it made before), then the overlaps among them.
std::vector<BubbleFacts> makeFacts(const Universe& universe, const RunFacts& run,
                                   const std::vector<Bubble>& bubbles,
                                   const TargetTables* targets) {
  std::vector<BubbleFacts> facts(bubbles.size());
  const std::size_t most = std::max<std::size_t>(1, bubbles.size() / FACTS_PER_THREAD);
  const auto threads = static_cast<unsigned>(std::min<std::size_t>(availableProcessors(), most));
  std::atomic<std::size_t> next{0};
  runSharedWork(threads, [&] {
    BubbleFactsMaker maker(universe, run.knownSectors, targets);
    for (std::size_t i = next++; i < bubbles.size(); i = next++) {
      facts[i] = maker.make(bubbles[i], static_cast<std::uint32_t>(i + 1));
    }
  });
  addOverlaps(facts);
  return facts;
}

}  // namespace

std::unique_ptr<MapWorkers> startMapWorkers(const RunOptions& run) {
  // More would only wait: the page is written by one process.
  constexpr unsigned MOST_WORKERS = 64;
  const unsigned processors = availableProcessors();
  if (!run.search || run.htmlFile.empty() || processors <= 1) {
    return nullptr;
  }
  return std::make_unique<MapWorkers>(std::min(processors, MOST_WORKERS));
}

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

void beginWebOutputs(WebOutputs& outputs, const RunOptions& options, const Universe& universe,
                     const FoundBubbles& search) {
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
  outputs.targets = buildTargetTables(universe, options.distances.fromSector);
  outputs.facts = makeFacts(universe, run, found.items, outputs.targets.get());
  if (outputs.page) {
    HtmlOptions page = options.page;
    page.mapWorkers = outputs.mapWorkers.get();
    outputs.maps = std::make_unique<StartedMaps>(universe, outputs.facts, page);
  }
}

ListFileAside writeWebOutputs(WebOutputs& outputs, const RunOptions& options,
                              const Universe& universe, const FoundBubbles& search,
                              const std::vector<BubbleDistances>& distances,
                              const std::function<const SectorLists*()>& listsOf,
                              FileReplacement* listFile) {
  if (!outputs.page && !outputs.json) {
    return {};
  }
  // The maps, drawn meanwhile, read none of the figures added here.
  std::vector<BubbleFacts>& facts = outputs.facts;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    addReportDistances(facts[i], distances[i]);
  }
  const RunFacts& run = outputs.run;
  const SectorLists* lists = listsOf();

  // From here the page, the JSON file and the list file are written side by
  // side, from the same facts and lists: the page on this thread (its maps
  // on the map workers), the JSON file on a thread of its own, and on
  // another the lists' tables, built once for the list file and the page,
  // with the list file and the tables' markup for the page. Each file on a
  // thread is finished there too; failures are reported once all are
  // written, the page's first, then the JSON file's, then the list file's,
  // as when they were written one after the other.
  ListFileAside aside;
  aside.written = lists != nullptr && listFile != nullptr;
  std::vector<std::string> tableMarkup;
  std::unique_ptr<SideWork> tableWriter;
  if (lists != nullptr && (outputs.page || aside.written)) {
    tableWriter = std::make_unique<SideWork>([&] {
      std::vector<ListTable> tables = buildListTables(universe, *lists);
      if (aside.written) {
        writeListFile(listFile->stream(), universe, *lists, tables);
        aside.failure = finishCause(*listFile);
      }
      if (outputs.page) {
        for (const ExtraTable& table : listTables(std::move(tables))) {
          tableMarkup.push_back(extraTableMarkup(table));
        }
      }
    });
  }
  int jsonFailure = 0;
  std::unique_ptr<SideWork> jsonWriter;
  if (outputs.json) {
    jsonWriter = std::make_unique<SideWork>([&] {
      writeJsonReport(outputs.json->stream(), run, facts, &universe, lists);
      jsonFailure = finishCause(*outputs.json);
    });
  }
  if (outputs.page) {
    HtmlOptions page = options.page;
    page.mapWorkers = outputs.mapWorkers.get();
    page.startedMaps = outputs.maps.get();
    writeHtmlReportWithMarkup(
        outputs.page->stream(), universe, run, search.found.items, facts,
        [&]() -> const std::vector<std::string>& {
          if (tableWriter) {
            tableWriter->join();
          }
          return tableMarkup;
        },
        page);
    outputs.maps.reset();
    outputs.mapWorkers.reset();
  }
  if (tableWriter) {
    tableWriter->join();
  }
  if (jsonWriter) {
    jsonWriter->join();
  }
  if (outputs.page) {
    reportFailure(finishCause(*outputs.page), options.htmlFile, HTML_WRITE_ERROR);
  }
  if (outputs.json) {
    reportFailure(jsonFailure, options.jsonFile, JSON_WRITE_ERROR);
  }
  return aside;
}

}  // namespace covescope
