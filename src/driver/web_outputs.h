// The web page (/htmlfile) and the JSON file (/jsonfile) of a search run.
//
// Both are opened right after the CIM-style output, the page first, so that
// a name that cannot be written stops the run before any work with the
// option error of its kind; both are written after the report, from the
// found bubbles and the distances the report computed, and replace their
// files together with the report and the list file (driver/pipeline.cpp).
#pragma once

#include <cstdint>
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

namespace covescope {

struct WebOutputs {
  std::unique_ptr<FileReplacement> page;  // null when /htmlfile is not given
  std::unique_ptr<FileReplacement> json;  // null when /jsonfile is not given
  RunFacts run;                           // filled as the run goes on
};

// Opens the files the run names; one that cannot be written is an option
// error. The run's facts start from those of the command line.
WebOutputs openWebOutputs(const RunOptions& run);

// Records an input the run read.
void noteWebInput(WebOutputs& outputs, const char* kind, const std::string& file);

// Writes and finishes both files, if any, which then wait for their group's
// replacement; a failed write is a file error.
// The true distances and courses of every bubble are measured here, to Terra,
// the Stardock and Class 0 sectors the universe ended with and the /from
// sector; distances are the report's own figures, parallel to the found
// bubbles, for the report text the page shows. lists, when given, are the
// lists built with the found bubbles: the page shows them as tables and the
// JSON file holds them and where to scout.
// Requires: the universe's one-way flags set, the report written.
void writeWebOutputs(WebOutputs& outputs, const RunOptions& run, const Universe& universe,
                     const FoundBubbles& search, const std::vector<BubbleDistances>& distances,
                     const SectorLists* lists);

}  // namespace covescope
