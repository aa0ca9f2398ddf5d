// The list file: dead ends, tunnels, one-way warps and port pairs as plain
// text for a player to read and a script to cut into columns.
//
// Layout (doc/formats.md, "List file", has it column by column): two lines
// that say what the file holds and how it is sorted, then the four tables of
// list_table.h, each an empty line, its title with the count ("Dead ends:
// 12"), an empty line, a line of headings and one line per row. Each cell is
// padded to its column's width, two blanks separate columns, the free text at
// the end of a line runs to its end, and no line ends in a blank. A sector in
// brackets, [n], is not explored and may have warps not yet known, and the
// item's "Explored" column says "no". LF line ends.
#pragma once

#include <ostream>
#include <vector>

#include "lists/list_table.h"
#include "lists/sector_lists.h"
#include "universe/universe.h"

namespace covescope {

// Writes the whole file to out; the caller owns the stream and checks it.
void writeListFile(std::ostream& out, const Universe& universe, const SectorLists& lists);

// The same from the tables of those lists, built already (buildListTables):
// a run that shows them on its page as well builds them once.
void writeListFile(std::ostream& out, const Universe& universe, const SectorLists& lists,
                   const std::vector<ListTable>& tables);

}  // namespace covescope
