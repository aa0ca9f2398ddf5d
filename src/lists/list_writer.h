// The list file: dead ends, tunnels, one-way warps and port pairs as plain
// text for a player to read and a script to cut into columns.
//
// Layout (doc/formats.md, "List file", has it column by column): two lines
// that say what the file holds and how it is sorted, then four sections, each
// an empty line, a heading with the count ("Dead ends: 12"), an empty line, a
// line of column names and one line per item in the order of the lists. Every
// column but the last has a fixed width in a file: sector columns are as wide
// as the universe's largest sector number (or their name), words and numbers
// are padded, two blanks separate columns; the last column (a corridor, a
// tunnel, the second port's commodities) runs to the end of the line, and no
// line ends in a blank. "-" stands for none. A sector in brackets, [n], is not
// explored and may have warps not yet known, and the item's "Explored" column
// says "no". The one-way section has its bubble columns only when the lists
// were built with the found bubbles. LF line ends.
#pragma once

#include <ostream>
#include <string>

#include "lists/sector_lists.h"
#include "universe/universe.h"

namespace covescope {

// commodityList (universe/port_names.h), "-" for none.
std::string commodityText(unsigned commodities);

// A bubble column's cell: "-" for none, "7" for bubble 7, "7+2" when two more
// bubbles hold the sector as well.
std::string bubbleCell(std::uint32_t first, std::uint32_t count);

// "BBS", or "*BBS" for a port that the port capture has not confirmed.
std::string classCell(const Universe& universe, std::uint16_t sector, unsigned portClass);

// Writes the whole file to out; the caller owns the stream and checks it.
void writeListFile(std::ostream& out, const Universe& universe, const SectorLists& lists);

}  // namespace covescope
