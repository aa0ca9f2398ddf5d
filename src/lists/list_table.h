// The lists as tables: for each its title, its columns and one row of
// cell texts per item, in the order of the lists. The one statement of what
// the lists show and how each value reads: the list file pads the cells into
// columns, the web page escapes them into its tables.
//
// Cells: numbers in decimal; "-" for none (no course from Terra, no mouth, no
// bubble); "yes", "no" and, for a dead end whose links are not all known,
// "?"; a corridor or a tunnel as its sectors blank-separated, each unexplored
// one in brackets ([n]); a bubble column as "7" for bubble 7, "7+2" when two
// more bubbles hold the sector as well; a port class as its letters ("BBS"),
// "*BBS" for a port the port capture has not confirmed; the commodities one
// port of a pair sells the other as commodityList (universe/port_names.h)
// words; a list of bubbles as their numbers blank-separated. The one-way
// list has its bubble columns, and the scout list is there at all, only when
// the lists were built with the found bubbles.
//
// Widths: a sector column is as wide as the universe's largest sector number
// or its heading, a bubble column as its longest cell or its heading; a word
// or number column has a fixed width, that of its heading or of its widest
// possible value. The free text at the end of a line (a corridor, a tunnel,
// the second port's commodities) has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lists/sector_lists.h"
#include "universe/universe.h"

namespace covescope {

enum class ListKind {
  DEAD_ENDS,
  TUNNELS,
  ONE_WAY_WARPS,
  PORT_PAIRS,
  SCOUT,
  UNCONFIRMED_TUNNELS,
  ONE_WAY_TUNNELS,
  PAIR_STOCK,
  PASSAGE_SECTORS,
};

enum class ColumnAlign { LEFT, RIGHT };

struct ListColumn {
  std::string heading;
  ColumnAlign align = ColumnAlign::LEFT;
  // The characters a cell of the column takes in the list file, padded with
  // blanks on the side away from its alignment; a longer cell is written
  // whole. 0 for free text.
  std::size_t width = 0;
};

struct ListRow {
  std::vector<std::string> cells;      // one per column
  std::vector<std::uint16_t> sectors;  // every sector the item names, for a sector filter
  // What the page's filters of the table read (name, value), the list file
  // nothing: a pair's "kind" (0..2, PairKind) and "lowest" (its lowest
  // percentage, absent when not known).
  std::vector<std::pair<std::string, std::string>> filterValues;
};

struct ListTable {
  ListKind kind = ListKind::DEAD_ENDS;
  std::string title;  // "Dead ends"
  // What the table holds and how it is ranked, when the file's opening lines
  // do not say it; empty for the four lists they describe.
  std::string note;
  std::vector<ListColumn> columns;
  std::vector<ListRow> rows;  // one per item, in the list's order
};

// The tables in the order of the list file: dead ends, tunnels, one-way
// warps, port pairs, where to scout when the lists know the bubbles, tunnels
// not confirmed, one-way tunnels, port pairs by stock, dead-end and tunnel
// sectors. A row's sectors are: a dead end's corridor and its mouth; a
// tunnel's chain and its two mouths; a one-way warp's two sectors; a port
// pair's two ports; the sector to scout or of the dead end or tunnel.
std::vector<ListTable> buildListTables(const Universe& universe, const SectorLists& lists);

}  // namespace covescope
