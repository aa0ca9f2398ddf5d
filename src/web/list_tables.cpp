/*
 * Converts the built list tables into the page's ExtraTable form, one for one and in the same
 * order. The two-argument overload builds the tables and passes them to the other, which moves
 * their texts out.
 */
#include "web/list_tables.h"

#include "lists/list_table.h"

namespace covescope {

namespace {

const char* tableId(ListKind kind) {
  switch (kind) {
    case ListKind::DEAD_ENDS: return "dead-ends";
    case ListKind::TUNNELS: return "tunnels";
    case ListKind::ONE_WAY_WARPS: return "one-way-warps";
    case ListKind::SCOUT: return "scout";
    case ListKind::UNCONFIRMED_TUNNELS: return "tunnels-not-confirmed";
    case ListKind::ONE_WAY_TUNNELS: return "one-way-tunnels";
    case ListKind::PAIR_STOCK: return "port-pairs-by-stock";
    case ListKind::PASSAGE_SECTORS: return "passage-sectors";
    // Leaves the switch for the shared return below, which also serves a value outside the
    // enumerators.
    case ListKind::PORT_PAIRS: break;
  }
  return "port-pairs";
}

}  // namespace

std::vector<ExtraTable> listTables(const Universe& universe, const SectorLists& lists) {
  return listTables(buildListTables(universe, lists));
}

// Taken by value and emptied: a caller that still needs its tables passes a copy, one that doesn't
// moves them in.
std::vector<ExtraTable> listTables(std::vector<ListTable> lists) {
  std::vector<ExtraTable> tables;
  tables.reserve(lists.size());
  for (ListTable& list : lists) {
    ExtraTable& table = tables.emplace_back();
    table.id = tableId(list.kind);
    table.title = std::move(list.title);
    table.note = std::move(list.note);
    table.pairFilters = list.kind == ListKind::PAIR_STOCK;
    for (ListColumn& column : list.columns) {
      table.headings.push_back(std::move(column.heading));
    }
    table.rows.reserve(list.rows.size());
    table.rowSectors.reserve(list.rows.size());
    table.rowData.reserve(list.rows.size());
    // rows, rowSectors and rowData stay parallel: index i in each belongs to the same row.
    for (ListRow& row : list.rows) {
      table.rows.push_back(std::move(row.cells));
      table.rowSectors.push_back(std::move(row.sectors));
      table.rowData.push_back(std::move(row.filterValues));
    }
  }
  return tables;
}

}  // namespace covescope
