// The four lists as JSON: the "lists" member of the JSON file. Sector and
// bubble numbers are JSON numbers; null stands for none. doc/formats.md,
// "JSON: lists", gives every field.
#pragma once

#include <nlohmann/json.hpp>

#include "lists/sector_lists.h"
#include "universe/universe.h"

namespace covescope {

nlohmann::json listsJson(const Universe& universe, const SectorLists& lists);

}  // namespace covescope
