// The lists as tables of the web page: the tables of lists/list_table.h,
// the ones the list file lays out, with the sectors of each row for the
// page's sector filter. The page escapes every cell.
#pragma once

#include <vector>

#include "lists/sector_lists.h"
#include "universe/universe.h"
#include "web/html_report.h"

namespace covescope {

std::vector<ExtraTable> listTables(const Universe& universe, const SectorLists& lists);

}  // namespace covescope
