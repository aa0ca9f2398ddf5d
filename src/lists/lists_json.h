// The lists as JSON: the four lists as the "lists" member of the JSON file,
// where to scout as its "scout" member, written through a JsonWriter. Sector
// and bubble numbers are JSON numbers; null stands for none; keys are in
// alphabetical order. doc/formats.md, "JSON: lists", gives every field.
#pragma once

#include <cstdint>

#include "lists/json_writer.h"
#include "lists/sector_lists.h"
#include "universe/universe.h"

namespace covescope {

// One object: order, bubblesKnown and the four lists in the list file's order.
void writeListsJson(JsonWriter& out, const Universe& universe, const SectorLists& lists);

// One object per sector to scout, in rank order; null when the lists were
// built without the bubbles.
void writeScoutJson(JsonWriter& out, const SectorLists& lists);

// The members every port object of the JSON file has, between its braces:
// `class` (the number held), `confirmed` (not a port that only the database
// knows), `label` (portClassName) and `sector`, in that order; a caller adds
// members whose keys sort after "sector".
void writePortMembers(JsonWriter& out, std::uint16_t sector, unsigned portClass, bool confirmed);

}  // namespace covescope
