// The bubbles of a run as one JSON object, for players' scripts.
//
// The object holds "format" and "version" (raised whenever a field changes
// meaning or goes away; new fields may appear without it), "run" (what was
// searched and how the search ended), "bubbles" (one object per found bubble,
// in report order) and "lists" (the sector lists a caller adds, null when
// there are none). Sector numbers are JSON numbers. doc/formats.md describes
// every field.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "web/bubble_facts.h"

namespace covescope {

constexpr int JSON_REPORT_VERSION = 1;

nlohmann::json runJson(const RunFacts& run);
nlohmann::json bubbleJson(const BubbleFacts& facts);
nlohmann::json jsonReport(const RunFacts& run, const std::vector<BubbleFacts>& bubbles,
                          const nlohmann::json& lists = nlohmann::json());

// Writes jsonReport(...) on one line with a line end (texts that are not
// UTF-8 get U+FFFD for their bad bytes); the caller checks the stream.
void writeJsonReport(std::ostream& out, const RunFacts& run,
                     const std::vector<BubbleFacts>& bubbles,
                     const nlohmann::json& lists = nlohmann::json());

}  // namespace covescope
