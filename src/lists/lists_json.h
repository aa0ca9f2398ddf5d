// The lists as JSON: the four lists as the "lists" member of the JSON file,
// where to scout as its "scout" member. Sector and bubble numbers are JSON
// numbers; null stands for none. doc/formats.md, "JSON: lists", gives every
// field.
#pragma once

#include <nlohmann/json.hpp>

#include "lists/sector_lists.h"
#include "universe/universe.h"

namespace covescope {

nlohmann::json listsJson(const Universe& universe, const SectorLists& lists);

// One object per sector to scout, in rank order; null when the lists were
// built without the bubbles.
nlohmann::json scoutJson(const SectorLists& lists);

// A port as every port object of the JSON file shows it: its sector, `class`
// (the number held), `label` (portClassName) and `confirmed` (not a port
// that only the database knows).
nlohmann::json portJson(std::uint16_t sector, unsigned portClass, bool confirmed);

}  // namespace covescope
