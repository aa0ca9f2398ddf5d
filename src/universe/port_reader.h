// Port zapping (/zap:#) and the reader of the CIM port capture.
#pragma once

#include <cstdint>
#include <istream>
#include <stop_token>
#include <string>
#include <vector>

#include "universe/sector_facts.h"
#include "universe/text_capture.h"
#include "universe/universe.h"

namespace covescope {

// The sectors named by /zap:#, in command-line order, repeats kept.
struct ZapList {
  std::vector<std::uint16_t> items;
};
void appendZap(ZapList& list, std::uint16_t sector);

// Removes the port of every sector in the list, with its port facts.
void zapPorts(Universe& universe, const ZapList& list);

struct PortFileSummary {
  std::uint64_t accepted = 0;  // lines taken as port lines
  // Port lines with an amount or a percentage that did not read (left
  // unknown), and the number of the first of them (0: none).
  std::uint64_t unreadFigureLines = 0;
  std::uint64_t firstUnreadFigureLine = 0;
};

// Reads the capture: the port class of each line, and the amount and the
// percentage of each of its three commodities into the universe's facts
// (sector_facts.h), with capturedAt (seconds since 1970, kept to the 32 bits
// of the facts' times) as their time. An amount is a run of decimal digits
// up to 2^31 - 1, a percentage one up to 100; each field holds its sign, the
// amount and the percentage, separated by blanks. Anything else there leaves
// both figures of that field unknown, never an error. A line that gives its
// sector another port class than it held drops the port facts of the old
// port first; a line whose figures all fail to read gives no facts.
PortFileSummary readPortFile(Universe& universe, std::istream& in, std::int64_t capturedAt);

// readPortFile in two steps. The first reads the capture and prints nothing
// and touches no universe, so that it can run on a thread of its own while
// the inputs before it are read; the second merges what it read into the
// universe in the capture's place, printing the progress and the error the
// reading met where readPortFile would have printed them.
struct PortLineRead {
  std::int32_t portAmount[COMMODITY_COUNT] = {FACT_UNKNOWN, FACT_UNKNOWN, FACT_UNKNOWN};
  std::int8_t portPercent[COMMODITY_COUNT] = {FACT_UNKNOWN, FACT_UNKNOWN, FACT_UNKNOWN};
  std::uint8_t portClass = 0;
  std::uint8_t figuresRead = 0;  // fields whose amount and percentage read
  std::uint16_t sector = 0;
};

enum class PortReadStop : std::uint8_t {
  END,              // the whole capture was read
  BEYOND_UNIVERSE,  // a line's sector lies beyond the universe
  REPEATED_SECTOR,  // a line's sector does not follow the one before
  MALFORMED_LINE,   // a line has fewer than three commodity fields
  READ_FAILURE,     // the input failed, or a line was too long
  CANCELLED,        // stopped from outside: never merged
};

struct PortCaptureRead {
  std::vector<PortLineRead> lines;  // every accepted line before the stop
  PortFileSummary summary;
  std::uint32_t lastFirstNumber = 0;  // as readListing returns it
  PortReadStop stop = PortReadStop::END;
  std::string stopText;          // the text the stop's message quotes
  std::uint64_t stopLine = 0;    // its line (READ_FAILURE: the lines read before it)
  std::uint16_t stopSector = 0;  // MALFORMED_LINE: the line's sector, counted first
  LineRead failure = LineRead::LINE;
};

// Reads the capture for a universe of sectorCount sectors; stops early (as
// CANCELLED) once stop is requested.
PortCaptureRead readPortCapture(std::istream& in, std::uint32_t sectorCount,
                                const std::stop_token& stop = {});
PortFileSummary mergePortCapture(Universe& universe, const PortCaptureRead& read,
                                 std::int64_t capturedAt);

}  // namespace covescope
