// The lists as JSON: the lists as the "lists" member of the JSON file,
// where to scout as its "scout" member, written through a JsonWriter. Sector
// and bubble numbers are JSON numbers; null stands for none; keys are in
// alphabetical order. doc/formats.md, "JSON: lists", gives every field.
#pragma once

#include <cstdint>

#include "lists/fact_text.h"
#include "lists/json_writer.h"
#include "lists/sector_lists.h"
#include "universe/universe.h"

namespace covescope {

// One object: order, bubblesKnown and the lists, keys in alphabetical order.
void writeListsJson(JsonWriter& out, const Universe& universe, const SectorLists& lists);

// One object per sector to scout, in rank order; null when the lists were
// built without the bubbles.
void writeScoutJson(JsonWriter& out, const SectorLists& lists);

// The members every port object of the JSON file has, between its braces:
// `class` (the number held), `confirmed` (not a port that only the database
// knows), `equipment`, `fuelOre` (its stock of each commodity:
// {"amount", "percent"}, each null when not known, or null when neither is),
// `label` (portClassName), `organics` and `sector`, in that order; a caller
// adds members whose keys sort after "sector". stock: in COMMODITY_NAMES
// order.
void writePortMembers(JsonWriter& out, std::uint16_t sector, unsigned portClass, bool confirmed,
                      const CommodityStock (&stock)[COMMODITY_COUNT]);

// The stock of sector's port as the universe knows it.
void writePortMembers(JsonWriter& out, const Universe& universe, std::uint16_t sector);

// A number, or null for FACT_UNKNOWN.
JsonWriter& factOrNull(JsonWriter& out, std::int32_t value);

}  // namespace covescope
