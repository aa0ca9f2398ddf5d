#include "lists/list_writer.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "base/console.h"
#include "universe/port_names.h"

namespace covescope {

namespace {

// "Fuel Ore and Equipment", the longest text one port of a pair can carry to
// the other: a pair needs one commodity going each way, so at most two go one
// way.
constexpr std::size_t COMMODITY_COLUMN = 22;
constexpr std::size_t NUMBER_TEXT = 24;

// One line of columns, built in a buffer reused for every line.
class Line {
 public:
  explicit Line(std::string& buffer) : text_(buffer) { text_.clear(); }

  void right(std::string_view cell, std::size_t width) {
    separate();
    pad(cell, width);
    text_.append(cell);
  }
  void left(std::string_view cell, std::size_t width) {
    separate();
    text_.append(cell);
    pad(cell, width);
  }
  // Right-aligned unsigned number, "-" for `none`.
  void number(std::uint64_t value, std::size_t width, bool none = false) {
    if (none) {
      right("-", width);
      return;
    }
    char digits[NUMBER_TEXT];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    right(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)), width);
  }
  // The free text at the end of a line: separated like a column, no padding.
  void tail() { separate(); }
  void append(std::string_view text) { text_.append(text); }
  void appendNumber(std::uint64_t value) {
    char digits[NUMBER_TEXT];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text_.append(digits, static_cast<std::size_t>(result.ptr - digits));
  }

  void writeTo(std::ostream& out) {
    while (!text_.empty() && text_.back() == ' ') {
      text_.pop_back();
    }
    text_.push_back('\n');
    out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  }

 private:
  void separate() {
    if (!text_.empty()) {
      text_.append("  ");
    }
  }
  void pad(std::string_view cell, std::size_t width) {
    if (cell.size() < width) {
      text_.append(width - cell.size(), ' ');
    }
  }

  std::string& text_;
};

std::string_view yesNo(bool value) { return value ? "yes" : "no"; }

// The sectors of a corridor or tunnel, blank-separated, unexplored ones in
// brackets.
void appendSectors(Line& line, const Universe& universe, std::span<const std::uint16_t> sectors) {
  line.tail();
  bool first = true;
  for (std::uint16_t s : sectors) {
    if (!first) {
      line.append(" ");
    }
    first = false;
    const bool explored = sectorAt(universe, s).explored != 0;
    if (!explored) {
      line.append("[");
    }
    line.appendNumber(s);
    if (!explored) {
      line.append("]");
    }
  }
}

std::size_t columnWidth(std::string_view name, std::size_t values) {
  return std::max(name.size(), values);
}

void heading(std::ostream& out, std::string_view title, std::size_t count) {
  out << '\n' << title << ": " << count << "\n\n";
}

void writeDeadEnds(std::ostream& out, const Universe& universe, const SectorLists& lists,
                   std::string& buffer) {
  const unsigned w = sectorNumberWidth(universe);
  const std::size_t endWidth = columnWidth("Dead end", w);
  const std::size_t mouthWidth = columnWidth("Mouth", w);
  heading(out, "Dead ends", lists.deadEnds.size());
  Line names(buffer);
  names.right("Dead end", endWidth);
  names.right("Terra", 5);
  names.right("Length", 6);
  names.right("Mouth", mouthWidth);
  names.left("Two-way", 7);
  names.left("Explored", 8);
  names.left("Corridor", 0);
  names.writeTo(out);
  for (const DeadEnd& deadEnd : lists.deadEnds) {
    Line line(buffer);
    line.number(deadEnd.sector, endWidth);
    line.number(deadEnd.terraWarps, 5, deadEnd.terraWarps == NO_TERRA_COURSE);
    line.number(deadEnd.length, 6);
    line.number(deadEnd.mouth, mouthWidth, deadEnd.mouth == 0);
    line.left(deadEnd.allTwoWay ? "yes" : deadEnd.oneWayLink ? "no" : "?", 7);
    line.left(yesNo(deadEnd.unexplored == 0), 8);
    appendSectors(line, universe, corridorOf(lists, deadEnd));
    line.writeTo(out);
  }
}

void writeTunnels(std::ostream& out, const Universe& universe, const SectorLists& lists,
                  std::string& buffer) {
  const std::size_t mouthWidth = columnWidth("Mouth", sectorNumberWidth(universe));
  heading(out, "Tunnels", lists.tunnels.size());
  Line names(buffer);
  names.right("Mouth", mouthWidth);
  names.right("Mouth", mouthWidth);
  names.right("Terra", 5);
  names.right("Length", 6);
  names.left("Explored", 8);
  names.left("Tunnel", 0);
  names.writeTo(out);
  for (const Tunnel& tunnel : lists.tunnels) {
    Line line(buffer);
    line.number(tunnel.mouths[0], mouthWidth);
    line.number(tunnel.mouths[1], mouthWidth);
    line.number(tunnel.terraWarps, 5, tunnel.terraWarps == NO_TERRA_COURSE);
    line.number(tunnel.length, 6);
    line.left(yesNo(tunnel.unexplored == 0), 8);
    appendSectors(line, universe, chainOf(lists, tunnel));
    line.writeTo(out);
  }
}

void writeOneWayWarps(std::ostream& out, const Universe& universe, const SectorLists& lists,
                      std::string& buffer) {
  const unsigned w = sectorNumberWidth(universe);
  const std::size_t fromWidth = columnWidth("From", w);
  const std::size_t toWidth = columnWidth("To", w);
  // The bubble columns are as wide as their longest cell.
  std::size_t bubbleWidth = 0;
  if (lists.membershipKnown) {
    for (const OneWayWarp& warp : lists.oneWayWarps) {
      bubbleWidth = std::max({bubbleWidth, bubbleCell(warp.fromBubble, warp.fromBubbleCount).size(),
                              bubbleCell(warp.toBubble, warp.toBubbleCount).size(),
                              bubbleCell(warp.backDoorOf, warp.backDoorOf != 0).size()});
    }
  }
  const std::size_t fromBubbleWidth = columnWidth("From bubble", bubbleWidth);
  const std::size_t toBubbleWidth = columnWidth("To bubble", bubbleWidth);
  const std::size_t backDoorWidth = columnWidth("Back door", bubbleWidth);
  heading(out, "One-way warps", lists.oneWayWarps.size());
  Line names(buffer);
  names.right("From", fromWidth);
  names.right("To", toWidth);
  names.right("Terra", 5);
  names.left("Explored", 8);
  if (lists.membershipKnown) {
    names.right("From bubble", fromBubbleWidth);
    names.right("To bubble", toBubbleWidth);
    names.right("Back door", backDoorWidth);
  }
  names.writeTo(out);
  for (const OneWayWarp& warp : lists.oneWayWarps) {
    Line line(buffer);
    line.number(warp.from, fromWidth);
    line.number(warp.to, toWidth);
    line.number(warp.terraWarps, 5, warp.terraWarps == NO_TERRA_COURSE);
    line.left(yesNo(warp.toExplored), 8);
    if (lists.membershipKnown) {
      line.right(bubbleCell(warp.fromBubble, warp.fromBubbleCount), fromBubbleWidth);
      line.right(bubbleCell(warp.toBubble, warp.toBubbleCount), toBubbleWidth);
      line.right(bubbleCell(warp.backDoorOf, warp.backDoorOf != 0), backDoorWidth);
    }
    line.writeTo(out);
  }
}

void writePortPairs(std::ostream& out, const Universe& universe, const SectorLists& lists,
                    std::string& buffer) {
  const std::size_t portWidth = columnWidth("Port", sectorNumberWidth(universe));
  heading(out, "Port pairs", lists.portPairs.size());
  Line names(buffer);
  names.right("Port", portWidth);
  names.left("Class", 5);
  names.right("Port", portWidth);
  names.left("Class", 5);
  names.right("Terra", 5);
  names.left("Confirmed", 9);
  names.left("First sells", COMMODITY_COLUMN);
  names.left("Second sells", 0);
  names.writeTo(out);
  for (const PortPair& pair : lists.portPairs) {
    Line line(buffer);
    line.number(pair.sectors[0], portWidth);
    line.left(classCell(universe, pair.sectors[0], pair.classes[0]), 5);
    line.number(pair.sectors[1], portWidth);
    line.left(classCell(universe, pair.sectors[1], pair.classes[1]), 5);
    line.number(pair.terraWarps, 5, pair.terraWarps == NO_TERRA_COURSE);
    line.left(yesNo(pair.confirmed), 9);
    line.left(commodityText(pair.sells[0]), COMMODITY_COLUMN);
    line.left(commodityText(pair.sells[1]), 0);
    line.writeTo(out);
  }
}

}  // namespace

std::string bubbleCell(std::uint32_t first, std::uint32_t count) {
  if (count == 0) {
    return "-";
  }
  std::string cell = std::to_string(first);
  if (count > 1) {
    cell += '+';
    cell += std::to_string(count - 1);
  }
  return cell;
}

std::string classCell(const Universe& universe, std::uint16_t sector, unsigned portClass) {
  std::string cell = sectorAt(universe, sector).portUnconfirmed != 0 ? "*" : "";
  cell += portClassLetters(portClass);
  return cell;
}

std::string commodityText(unsigned commodities) {
  std::string text = commodityList(commodities);
  return text.empty() ? std::string("-") : text;
}

void writeListFile(std::ostream& out, const Universe& universe, const SectorLists& lists) {
  out << "Dead ends, tunnels, one-way warps and port pairs of a " << universe.sectorCount
      << "-sector universe, sorted by "
      << (lists.order == ListOrder::BY_TERRA_DISTANCE ? "distance from Terra." : "sector number.")
      << '\n';
  out << "Terra: fewest warps from Terra to the item's sector (- none known). [n]: a sector not "
         "explored, which may have warps not yet known.\n";
  std::string buffer;
  writeDeadEnds(out, universe, lists, buffer);
  writeTunnels(out, universe, lists, buffer);
  writeOneWayWarps(out, universe, lists, buffer);
  writePortPairs(out, universe, lists, buffer);
}

}  // namespace covescope
