// The bubbles of a run as one JSON object, for players' scripts.
//
// The object holds "format" and "version" (raised whenever a field changes
// meaning or goes away; new fields may appear without it), "run" (what was
// searched, with which settings, and how the search ended), "bubbles" (one
// object per found bubble, in report order), "lists" (the sector lists,
// null when there are none) and "scout" (the sectors to scout, likewise).
// Sector numbers are JSON numbers; distances are warps. doc/formats.md
// describes every field and doc/covescope-bubbles.schema.json is its JSON
// Schema.
//
// The file is written as it is made, each bubble's object as its facts are
// read, so that no document of all bubbles is built; its bytes are those one
// dump() of the whole document would give (json_writer.h): one line, keys in
// alphabetical order.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "lists/json_writer.h"
#include "lists/sector_lists.h"
#include "universe/universe.h"
#include "web/bubble_facts.h"

namespace covescope {

// 2: true distances from every entrance, port classes as numbers everywhere,
// `confirmed` in place of `unconfirmed`.
// 3: the facts of the player's proxy and the port capture: each port's
// stock, each bubble's `facts` and two marks, the port pairs' kind, lowest
// percentage and bubble, the dead ends' and tunnels' ports and fighters, the
// tunnels not confirmed and the one-way tunnels.
constexpr int JSON_REPORT_VERSION = 3;

nlohmann::json runJson(const RunFacts& run);
void writeBubbleJson(JsonWriter& out, const BubbleFacts& facts);

// Writes the whole file, with a line end (texts that are not UTF-8 get
// U+FFFD for their bad bytes); the caller checks the stream. lists, when
// given, are the lists of universe, built with the found bubbles or not.
void writeJsonReport(std::ostream& out, const RunFacts& run,
                     const std::vector<BubbleFacts>& bubbles, const Universe* universe = nullptr,
                     const SectorLists* lists = nullptr);

}  // namespace covescope
