#include "lists/list_writer.h"

#include <string_view>

#include "lists/list_table.h"

namespace covescope {

namespace {

// One line of columns, built in a buffer reused for every line: each cell
// padded to its column's width on the side away from its alignment, two
// blanks between columns, and the blanks at the end of the line dropped.
class Line {
 public:
  explicit Line(std::string& buffer) : text_(buffer) { text_.clear(); }

  void cell(std::string_view text, const ListColumn& column) {
    if (!text_.empty()) {
      text_.append("  ");
    }
    const std::size_t pad = text.size() < column.width ? column.width - text.size() : 0;
    if (column.align == ColumnAlign::RIGHT) {
      text_.append(pad, ' ');
    }
    text_.append(text);
    if (column.align == ColumnAlign::LEFT) {
      text_.append(pad, ' ');
    }
  }

  void writeTo(std::ostream& out) {
    while (!text_.empty() && text_.back() == ' ') {
      text_.pop_back();
    }
    text_.push_back('\n');
    out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  }

 private:
  std::string& text_;
};

// An empty line, the title with the count, an empty line, the headings and
// one line per row.
void writeTable(std::ostream& out, const ListTable& table, std::string& buffer) {
  out << '\n' << table.title << ": " << table.rows.size() << "\n\n";
  if (!table.note.empty()) {
    out << table.note << '\n';
  }
  Line headings(buffer);
  for (const ListColumn& column : table.columns) {
    headings.cell(column.heading, column);
  }
  headings.writeTo(out);
  for (const ListRow& row : table.rows) {
    Line line(buffer);
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      line.cell(row.cells[i], table.columns[i]);
    }
    line.writeTo(out);
  }
}

}  // namespace

void writeListFile(std::ostream& out, const Universe& universe, const SectorLists& lists) {
  writeListFile(out, universe, lists, buildListTables(universe, lists));
}

void writeListFile(std::ostream& out, const Universe& universe, const SectorLists& lists,
                   const std::vector<ListTable>& tables) {
  out << "Dead ends, tunnels, one-way warps and port pairs of a " << universe.sectorCount
      << "-sector universe, sorted by "
      << (lists.order == ListOrder::BY_TERRA_DISTANCE ? "distance from Terra." : "sector number.")
      << '\n';
  out << "Terra: fewest warps from Terra to the item's sector (- none known). [n]: a sector not "
         "explored, which may have warps not yet known.\n";
  std::string buffer;
  for (const ListTable& table : tables) {
    writeTable(out, table, buffer);
  }
}

}  // namespace covescope
