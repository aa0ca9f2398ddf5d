// The web page (/htmlfile) and the JSON file (/jsonfile) of a search run.
//
// Both are opened right after the CIM-style output, the page first, so that
// a name that cannot be written stops the run before any work with the
// option error of its kind; both are written after the report, from the
// found bubbles and the distances the report computed, and replace their
// files together with the report and the list file (driver/pipeline.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/replace_file.h"
#include "driver/run_options.h"
#include "lists/sector_lists.h"
#include "report/distances.h"
#include "search/find_bubbles.h"
#include "universe/universe.h"
#include "web/bubble_facts.h"
#include "web/html_report.h"
#include "web/map_workers.h"

namespace covescope {

struct WebOutputs {
  std::unique_ptr<FileReplacement> page;   // null when /htmlfile is not given
  std::unique_ptr<FileReplacement> json;   // null when /jsonfile is not given
  RunFacts run;                            // filled as the run goes on
  std::unique_ptr<MapWorkers> mapWorkers;  // null: the page's maps are drawn in this process
  // Made once the search ends (beginWebOutputs): the facts of every found
  // bubble, in report order, the targets they measure to, and the page's
  // maps, started from the facts (ended before the facts and the workers).
  std::vector<BubbleFacts> facts;
  std::unique_ptr<TargetTables> targets;
  std::unique_ptr<StartedMaps> maps;
};

// The processes that lay out the page's maps, one per processor the run may
// use, forked before any input is read, while the process is small; none
// without a page, or on one processor.
std::unique_ptr<MapWorkers> startMapWorkers(const RunOptions& run);

// Opens the files the run names; one that cannot be written is an option
// error. The run's facts start from those of the command line.
WebOutputs openWebOutputs(const RunOptions& run);

// Records an input the run read.
void noteWebInput(WebOutputs& outputs, const char* kind, const std::string& file);

// Once the search ends, before the report: the run's facts, the facts of
// every found bubble but the report's figures, and the page's maps started,
// so that the workers lay the maps out while the report is written. The
// true distances and courses of every bubble are measured here, to Terra,
// the Stardock and Class 0 sectors the universe ended with and the /from
// sector. Nothing without either file.
// Requires: the universe's one-way flags set.
void beginWebOutputs(WebOutputs& outputs, const RunOptions& run, const Universe& universe,
                     const FoundBubbles& search);

// What became of the list file given to writeWebOutputs: its text written
// beside the page and the JSON file and the file finished, or left to the
// caller.
struct ListFileAside {
  bool written = false;
  int failure = 0;  // the cause (errno) of the file's failure; 0 when none
};

// Writes and finishes both files, if any, which then wait for their group's
// replacement; a failed write is a file error. distances are the report's
// own figures, parallel to the found bubbles, for the report text the page
// shows. lists() gives the lists built
// with the found bubbles, or null: it is called once, when the facts are
// made, so that the lists may be built meanwhile. The page shows them as
// tables and the JSON file holds them and where to scout. listFile, when
// given (open), gets the list file's text from the same tables as the page,
// written beside the page and the JSON file, and is finished; its failure is
// for the caller to report, in the list file's phase. With neither file or
// without lists, listFile is left to the caller.
// Requires: beginWebOutputs with the same search, the report written.
ListFileAside writeWebOutputs(WebOutputs& outputs, const RunOptions& run, const Universe& universe,
                              const FoundBubbles& search,
                              const std::vector<BubbleDistances>& distances,
                              const std::function<const SectorLists*()>& lists,
                              FileReplacement* listFile = nullptr);

}  // namespace covescope
