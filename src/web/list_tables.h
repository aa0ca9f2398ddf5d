// The lists as tables of the web page: the tables of lists/list_table.h,
// the ones the list file lays out, with the sectors of each row for the
// page's sector filter. The page escapes every cell.
#pragma once

#include <vector>

#include "lists/list_table.h"
#include "lists/sector_lists.h"
#include "universe/universe.h"
#include "web/html_report.h"

namespace covescope {

std::vector<ExtraTable> listTables(const Universe& universe, const SectorLists& lists);

// The same from the tables built already, whose texts it takes.
std::vector<ExtraTable> listTables(std::vector<ListTable> lists);

}  // namespace covescope
