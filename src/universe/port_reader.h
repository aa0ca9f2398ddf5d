// Port zapping (/zap:#) and the reader of the CIM port capture.
#pragma once

#include <cstdint>
#include <istream>
#include <vector>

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

}  // namespace covescope
