// The four lists of the list file as tables of the web page: the same items,
// in the same order, with the same cells as the list file, and for each row
// the sectors it holds so that the page's sector filter applies to them.
#pragma once

#include <vector>

#include "lists/sector_lists.h"
#include "universe/universe.h"
#include "web/html_report.h"

namespace covescope {

std::vector<ExtraTable> listTables(const Universe& universe, const SectorLists& lists);

}  // namespace covescope
