// The bubbles of a run as one JSON object, for players' scripts.
//
// The object holds "format" and "version" (raised whenever a field changes
// meaning or goes away; new fields may appear without it), "run" (what was
// searched, with which settings, and how the search ended), "bubbles" (one
// object per found bubble, in report order), "lists" (the sector lists a
// caller adds, null when there are none) and "scout" (the sectors to scout,
// likewise). Sector numbers are JSON numbers; distances are warps. Object
// keys are in alphabetical order. doc/formats.md describes every field and
// doc/covescope-bubbles.schema.json is its JSON Schema.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "web/bubble_facts.h"

namespace covescope {

// 2: true distances from every entrance, port classes as numbers everywhere,
// `confirmed` in place of `unconfirmed`.
constexpr int JSON_REPORT_VERSION = 2;

nlohmann::json runJson(const RunFacts& run);
nlohmann::json bubbleJson(const BubbleFacts& facts);
// The whole document as one value, as writeJsonReport writes it.
nlohmann::json jsonReport(const RunFacts& run, const std::vector<BubbleFacts>& bubbles,
                          const nlohmann::json& lists = nlohmann::json(),
                          const nlohmann::json& scout = nlohmann::json());

// Writes jsonReport(...) on one line with a line end (texts that are not
// UTF-8 get U+FFFD for their bad bytes); the caller checks the stream. Each
// bubble's object is made and written on its own, so that no document of all
// bubbles is built; the bytes are those of one dump of the whole document.
void writeJsonReport(std::ostream& out, const RunFacts& run,
                     const std::vector<BubbleFacts>& bubbles,
                     const nlohmann::json& lists = nlohmann::json(),
                     const nlohmann::json& scout = nlohmann::json());

}  // namespace covescope
