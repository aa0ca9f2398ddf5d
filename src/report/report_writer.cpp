#include "report/report_writer.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/errors.h"
#include "base/parallel.h"
#include "base/platform.h"
#include "universe/port_names.h"

namespace covescope {

namespace {

// A bubble's entrances and one-way exits, sorted for lookups: a bubble may hold
// thousands of members, each looked up once or more.
struct EntryLookups {
  std::vector<std::uint16_t> entrances;
  std::vector<std::uint16_t> oneWayExits;

  bool isEntrance(std::uint16_t s) const {
    return std::binary_search(entrances.begin(), entrances.end(), s);
  }
  bool isOneWayExit(std::uint16_t s) const {
    return std::binary_search(oneWayExits.begin(), oneWayExits.end(), s);
  }
};

EntryLookups makeLookups(const Bubble& b) {
  EntryLookups lookups{b.entrances, b.oneWayExits};
  std::sort(lookups.entrances.begin(), lookups.entrances.end());
  std::sort(lookups.oneWayExits.begin(), lookups.oneWayExits.end());
  return lookups;
}

// n in decimal, right-aligned in width columns (wider when it needs more), as
// "%*u" prints it. A report holds hundreds of thousands of numbers: the digits
// are made here rather than by a formatted print for each.
void appendNumber(std::string& line, unsigned n, unsigned width) {
  char digits[16];
  unsigned length = 0;
  do {
    digits[length++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (width > length) {
    line.append(width - length, ' ');
  }
  while (length > 0) {
    line.push_back(digits[--length]);
  }
}

// Where an entry's lines go: the report's stream, or a text that the stream
// takes whole later (made on another thread, which must not stop the run).
struct LineOut {
  std::ostream* stream = nullptr;
  std::string* text = nullptr;
};

// Writes line and its line end and leaves line empty for the next. Only the
// end of an entry flushes the stream, so that a failed write shows in the
// entry it belongs to. An interrupt deferred by the caller takes effect here,
// the stream flushed first: every line ended before it is in the file. Into
// a text, the line is only appended.
void endLine(const LineOut& out, std::string& line) {
  line.push_back('\n');
  if (out.text != nullptr) {
    out.text->append(line);
    line.clear();
    return;
  }
  out.stream->write(line.data(), static_cast<std::streamsize>(line.size()));
  line.clear();
  if (interruptNoted()) {
    out.stream->flush();
    stopForInterrupt();
  }
}

void appendDistance(std::string& line, std::string_view label, const TargetCourse& course) {
  line.append(label);
  line.append(courseFigureText(course.figure));
}

void writeDistances(const LineOut& out, const BubbleDistances& d, std::string& line) {
  if (!d.any()) {
    return;
  }
  line.append("Distances:");
  if (d.terra) {
    appendDistance(line, "  Terra=", *d.terra);
  }
  if (d.stardock) {
    appendDistance(line, "  Stardock(" + std::to_string(d.stardock->target) + ")=", *d.stardock);
  }
  for (const std::optional<TargetCourse>& class0 : d.class0) {
    if (class0) {
      appendDistance(line, "  Class 0(" + std::to_string(class0->target) + ")=", *class0);
    }
  }
  if (d.fromSector) {
    appendDistance(line, "  " + std::to_string(d.fromSector->target) + "=", *d.fromSector);
  }
  endLine(out, line);
  endLine(out, line);
}

void writeTitle(const LineOut& out, const Bubble& b, bool bogus, unsigned width,
                std::string& line) {
  line.append(std::to_string(b.memberCount() - b.entranceCount()));
  line.append("-sector ");
  if (bogus) {
    line.append("bogus ");
  }
  line.append("bubble with ");
  if (b.entranceCount() == 1) {
    line.append("entrance at ");
    line.append(std::to_string(b.members[0]));
    line.append(".");
    endLine(out, line);
    endLine(out, line);
    return;
  }
  line.append(std::to_string(b.entranceCount()));
  line.append(" entrances at:");
  endLine(out, line);
  const unsigned column = width + 1;
  unsigned onRow = 0;
  for (std::size_t i = 0; i < b.entrances.size(); ++i) {
    appendNumber(line, b.entrances[i], column);
    ++onRow;
    // The row ends when one more entrance would pass the limit.
    if (column * (onRow + 1) > REPORT_ROW_LIMIT || i + 1 == b.entrances.size()) {
      endLine(out, line);
      onRow = 0;
    }
  }
  endLine(out, line);
}

// Every member but the primary entrance and the other entrances.
void writeMemberRows(const LineOut& out, const Bubble& b, const EntryLookups& lookups,
                     unsigned width, std::string& line) {
  line.append("Sectors in bubble:");
  endLine(out, line);
  const unsigned column = width + 3;
  unsigned onRow = 0;
  for (std::size_t i = 1; i < b.members.size(); ++i) {
    const std::uint16_t s = b.members[i];
    const bool last = i + 1 == b.members.size();
    if (lookups.isEntrance(s)) {
      if (last && onRow > 0) {
        endLine(out, line);
        onRow = 0;
      }
      continue;
    }
    const bool oneWayExit = lookups.isOneWayExit(s);
    line.append(oneWayExit ? "(" : " ");
    appendNumber(line, s, width);
    line.append(oneWayExit ? ") " : "  ");
    ++onRow;
    if (column * (onRow + 1) > REPORT_ROW_LIMIT || last) {
      endLine(out, line);
      onRow = 0;
    }
  }
  endLine(out, line);
}

void writeSectorLine(const LineOut& out, const Universe& universe, const EntryLookups& lookups,
                     bool showPorts, std::uint16_t s, unsigned width, std::string& line) {
  const Sector& sector = sectorAt(universe, s);
  line.append("Sector ");
  appendNumber(line, s, width);
  if (showPorts) {
    line.append(sector.portUnconfirmed != 0 ? " *" : "  ");
    line.append(portClassText(sector.portClass));
  }
  line.append("  -  ");
  // Only the one-way in-warps are shown: a warp in with a warp back says
  // nothing the out-warps do not.
  for (const Warp& warp : inWarpsOf(universe, s)) {
    if (warp.oneWay != 0) {
      line.append("<");
      appendNumber(line, warp.sector, width);
      line.append("> ");
    }
  }
  for (const Warp& warp : outWarpsOf(universe, s)) {
    // The marks are tested in this order: a one-way warp to an entrance is
    // shown as one-way, a two-way warp to an unexplored entrance as an entrance.
    const char* open = " ";
    const char* close = "  ";
    if (warp.oneWay != 0) {
      open = "(";
      close = ") ";
    } else if (lookups.isEntrance(warp.sector)) {
      open = "{";
      close = "} ";
    } else if (sectorAt(universe, warp.sector).explored == 0) {
      open = "[";
      close = "] ";
    }
    line.append(open);
    appendNumber(line, warp.sector, width);
    line.append(close);
  }
  endLine(out, line);
}

// Every line of the entry but the separator and the blank lines around it.
void writeEntryLines(const LineOut& out, const Universe& universe, const Bubble& b,
                     const BubbleDistances& distances, const ReportOptions& options,
                     std::string& line) {
  const unsigned width = sectorNumberWidth(universe);
  const EntryLookups lookups = makeLookups(b);
  writeDistances(out, distances, line);
  writeTitle(out, b, options.bogus, width, line);
  writeMemberRows(out, b, lookups, width, line);
  for (std::uint16_t s : b.members) {
    writeSectorLine(out, universe, lookups, options.showPorts, s, width, line);
  }
}

// An interrupt waits for the end of a report line (see endLine) while one of
// these lives. Any other stop ends the deferral as it unwinds and goes its
// own way.
struct InterruptDeferral {
  InterruptDeferral() { deferInterrupts(true); }
  ~InterruptDeferral() { deferInterrupts(false); }
  InterruptDeferral(const InterruptDeferral&) = delete;
  InterruptDeferral& operator=(const InterruptDeferral&) = delete;
};

}  // namespace

std::string bubbleEntryText(const Universe& universe, const Bubble& b,
                            const BubbleDistances& distances, const ReportOptions& options) {
  std::string text;
  std::string line;
  writeEntryLines(LineOut{nullptr, &text}, universe, b, distances, options, line);
  return text;
}

namespace {

// The entry's lines and its separator with the blank lines around it.
void writeEntryAndSeparator(const LineOut& out, const Universe& universe, const Bubble& b,
                            const BubbleDistances& distances, const ReportOptions& options,
                            std::string& line) {
  writeEntryLines(out, universe, b, distances, options, line);
  endLine(out, line);
  line.assign(REPORT_SEPARATOR_WIDTH, '-');
  endLine(out, line);
  endLine(out, line);
}

void writeEntry(std::ostream& out, const Universe& universe, const Bubble& b,
                const BubbleDistances& distances, const ReportOptions& options, bool flush,
                std::string& line) {
  writeEntryAndSeparator(LineOut{&out, nullptr}, universe, b, distances, options, line);
  if (flush) {
    out.flush();
  }
  if (out.fail()) {
    reportFileError(REPORT_WRITE_ERROR);
  }
}

}  // namespace

void writeBubbleEntry(std::ostream& out, const Universe& universe, const Bubble& b,
                      const BubbleDistances& distances, const ReportOptions& options) {
  std::string line;
  writeEntry(out, universe, b, distances, options, options.flushEachEntry, line);
}

namespace {

// Below this many entries the report is made in the calling thread alone:
// waking the pool would cost more than it saves.
constexpr std::size_t SHARED_REPORT_MINIMUM = 32;
// Entries made side by side at a time: their texts wait, in order, for the
// stream, so the report's memory never holds more than a batch of them.
constexpr std::size_t ENTRIES_PER_BATCH = 512;

// The report when it is not flushed entry by entry (see ReportOptions): the
// texts of a batch of entries are made on the pool, then written in store
// order, each entry checked for a failed write and for an interrupt as it
// is written whole, as the other way checks at its end. Only the calling
// thread measures distances (its tables are the one set) and touches the
// console and the stream, so both show what they show the other way.
void writeSharedReport(std::ostream& out, const Universe& universe,
                       const std::vector<Bubble>& bubbles, const DistanceOptions& distanceOptions,
                       const ReportOptions& options, unsigned threads,
                       std::vector<BubbleDistances>& figures) {
  DistanceTables tables = createDistanceTables(universe);
  std::vector<std::string> texts;
  std::uint64_t number = 0;
  for (std::size_t first = 0; first < bubbles.size(); first += ENTRIES_PER_BATCH) {
    const std::size_t last = std::min(first + ENTRIES_PER_BATCH, bubbles.size());
    for (std::size_t i = first; i < last; ++i) {
      figures.push_back(measureDistances(universe, tables, distanceOptions, bubbles[i]));
    }
    texts.assign(last - first, std::string());
    std::atomic<std::size_t> next{first};
    std::atomic<bool> outOfMemory{false};
    runSharedWork(threads, [&] {
      try {
        std::string line;
        for (std::size_t i = next.fetch_add(1); i < last; i = next.fetch_add(1)) {
          writeEntryAndSeparator(LineOut{nullptr, &texts[i - first]}, universe, bubbles[i],
                                 figures[i], options, line);
        }
      } catch (const std::bad_alloc&) {
        // Pool threads must not throw: the calling thread throws for them.
        outOfMemory = true;
        next = last;
      }
    });
    if (outOfMemory) {
      throw std::bad_alloc();
    }
    for (std::size_t i = first; i < last; ++i) {
      showBubbleCount(++number);
      std::string& text = texts[i - first];
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text = std::string();
      if (number == bubbles.size()) {
        out.flush();
      }
      if (out.fail()) {
        reportFileError(REPORT_WRITE_ERROR);
      }
      if (interruptNoted()) {
        out.flush();
        stopForInterrupt();
      }
    }
  }
}

}  // namespace

std::vector<BubbleDistances> writeBubbleReport(std::ostream& out, const Universe& universe,
                                               const std::vector<Bubble>& bubbles,
                                               const DistanceOptions& distanceOptions,
                                               const ReportOptions& options) {
  const bool measuring = distanceOptions.any();
  prepareBubbleCounter(bubbles.size());
  beginPhase(measuring ? "Calculating distances and writing bubble: " : "Writing bubble: ",
             measuring ? "Calculating distances and writing bubbles..." : "Writing bubbles...",
             bubbleCounter.blanks);
  std::vector<BubbleDistances> figures;
  figures.reserve(bubbles.size());
  const unsigned threads = availableProcessors();
  if (!options.flushEachEntry && threads > 1 && bubbles.size() >= SHARED_REPORT_MINIMUM) {
    {
      const InterruptDeferral deferral;
      writeSharedReport(out, universe, bubbles, distanceOptions, options, threads, figures);
    }
    if (interruptNoted()) {
      stopForInterrupt();
    }
    consoleNewline();
    return figures;
  }
  DistanceTables tables = createDistanceTables(universe);
  std::uint64_t number = 0;
  {
    const InterruptDeferral deferral;
    std::string line;  // its room kept from line to line
    for (const Bubble& bubble : bubbles) {
      showBubbleCount(++number);
      figures.push_back(measureDistances(universe, tables, distanceOptions, bubble));
      // The last entry is always flushed: a failed write stops the run
      // before the counter's line ends, as it does with every entry flushed.
      writeEntry(out, universe, bubble, figures.back(), options,
                 options.flushEachEntry || number == bubbles.size(), line);
    }
  }
  // One noted after the last line end: the deferral has ended, so that none
  // is lost between the test and the end.
  if (interruptNoted()) {
    stopForInterrupt();
  }
  consoleNewline();
  return figures;
}

}  // namespace covescope
