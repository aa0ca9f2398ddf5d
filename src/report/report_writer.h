// The bubble report: one entry per found bubble, appended in store order.
//
// An entry holds, in order: the distances line (only when the run measured a
// figure for the bubble), the title with the bubble's size and entrances, the
// member rows, one line per member sector with its port and marked warps, and
// a separator line. Sector numbers in rows and sector lines are right-aligned
// in sectorNumberWidth() columns (one more in entrance rows). Lines end with
// LF; many end with blanks, which belong to the format. Each entry is flushed
// as it ends, so the entries written before a stop are in the file and a
// failed write shows in the entry it cut. An interrupt deferred while entries
// are written (writeBubbleReport defers them) takes effect at the end of the
// current line, after a flush, so the file then ends with a whole line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "report/distances.h"
#include "search/bubble.h"
#include "universe/universe.h"

namespace covescope {

// Column budget of an entrance row and of a member row.
constexpr unsigned REPORT_ROW_LIMIT = 79;
// Length of the line that ends every entry.
constexpr unsigned REPORT_SEPARATOR_WIDTH = 80;

struct ReportOptions {
  bool showPorts = false;  // port classes in the sector lines (/ports)
  bool bogus = false;      // the search looked for bubbles one-way warps lead into
  // Each entry is flushed as it ends, so that a failed write stops the run at
  // the entry it belongs to (where the counter stops) and a reader at the
  // other end of a pipe has each entry as soon as it is done. Without it the
  // entries fill the stream's buffer, written out as it fills and after the
  // last entry, and a failed write stops the run at the end of the entry
  // where it happened: a write of each entry costs more than the entry when
  // there are hundreds, and under /q into a file that is replaced whole
  // nothing shows the difference.
  bool flushEachEntry = true;
};

// The entry of b without its separator line and the blank lines around it:
// every line of it, each ended by LF. Reads the ports, warps and one-way flags
// from the universe; changes neither.
std::string bubbleEntryText(const Universe& universe, const Bubble& b,
                            const BubbleDistances& distances, const ReportOptions& options);

// Appends the entry of b, the text above followed by its separator. Once the
// separator is written (and the stream flushed, with flushEachEntry), a
// stream in a failed or bad state is error 202.
void writeBubbleEntry(std::ostream& out, const Universe& universe, const Bubble& b,
                      const BubbleDistances& distances, const ReportOptions& options);

// Writes the whole report: measures each bubble as distanceOptions ask and
// appends its entry, in store order. The console shows one line for it,
// "Calculating distances and writing bubble: " (without distances "Writing
// bubble: ") and the bubble counter, ended once the last entry is written.
// Interrupts are deferred meanwhile, so that one takes effect at the end of a
// report line (without flushEachEntry, of an entry: the texts of many entries
// are then made side by side on the run's pool and written whole, in order).
// Returns the figures of every bubble, parallel to bubbles.
std::vector<BubbleDistances> writeBubbleReport(std::ostream& out, const Universe& universe,
                                               const std::vector<Bubble>& bubbles,
                                               const DistanceOptions& distanceOptions,
                                               const ReportOptions& options);

}  // namespace covescope
