// Merging what one more source (a database, an export file) says of each
// sector into a Universe that may already hold what earlier sources said.
//
// Knowledge only grows, so that merging a source that knows less never loses
// what is known:
// - explored flags are united: a sector explored in either is explored;
// - a sector the source gives no port (after the Stardock and Class 0 rules
//   below) keeps the port already known, with its portUnconfirmed mark; a
//   port the source gives replaces the known one;
// - a universe has one Stardock. Of the sectors a source marks as the
//   Stardock (when none was named on the command line), the last one read is
//   the Stardock, unless the source names one apart from its records (an
//   export's header), which is then the one; every other sector it marks
//   loses the Stardock class and has no port, and the source's summary names
//   them. If the source's Stardock stands elsewhere than the earlier one, the
//   earlier sector loses its Stardock class at the end of the source unless
//   the source marks it too;
// - Class 0 ports (when none was named on the command line) fill the two
//   Class 0 slots in the order the source names them; one beyond both slots
//   brings no port. A source fills at most one slot with a sector, but a
//   sector an earlier source slotted may take the other slot as well.
// Warps are not handled here: each reader adds them with its own checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "universe/universe.h"

namespace covescope {

struct MergeOptions {
  // A Stardock or Class 0 sector named on the command line overrides every one
  // a source holds.
  bool stardockGiven = false;
  bool class0Given = false;
  // A port capture is read later in the run: the ports a source brings are
  // marked unconfirmed until it lists them.
  bool markPortsUnconfirmed = false;
};

// The state of merging one source, from beginSourceMerge to endSourceMerge.
// Borrows the universe.
struct SourceMerge {
  Universe* universe = nullptr;
  MergeOptions options;
  std::uint16_t earlierStardock = 0;          // the Stardock before this source, 0 = none
  bool earlierStardockMarked = false;         // this source marks it too
  std::uint16_t stardock = 0;                 // this source's Stardock so far, 0 = none
  bool stardockClaimed = false;               // named apart from the records: it stays
  std::vector<std::uint16_t> otherStardocks;  // the others it marked, in reading order
  std::uint16_t slotted[2] = {0, 0};          // sectors this source put into Class 0 slots
};

// What a source said of the Stardock, for a warning when it marked several.
struct StardockSummary {
  std::uint16_t stardock = 0;                 // the one kept, 0 = none
  std::vector<std::uint16_t> otherStardocks;  // the others it marked, which have no port now
};

SourceMerge beginSourceMerge(Universe& universe, const MergeOptions& options);

// Merges what the source says of sector k: its explored flag (nonzero =
// explored) and its port class (PORT_NONE when it names none). Returns the
// port class the source brings after the Stardock and Class 0 rules.
// Requires: 1 <= k <= sectorCount.
std::uint8_t mergeSectorReport(SourceMerge& merge, std::uint16_t k, std::uint8_t explored,
                               std::uint8_t portClass);

// A Class 0 port the source names apart from its records (an export's
// header): claims a slot for k now, so that it comes before the Class 0
// ports of the records. False when k gets no slot. A header that ties its
// word to a slot (ownSlot 0 or 1) gets that slot while it is free, else the
// first free one: a header naming only the second would otherwise move it
// to the first, and the export written next would name another sector
// there, so that each write and read swapped the two.
bool claimClass0Slot(SourceMerge& merge, std::uint16_t k, int ownSlot = -1);

// The Stardock the source names apart from its records (an export's header):
// k is its Stardock whatever the records say, and its own record brings the
// Stardock class. Requires: 1 <= k <= sectorCount.
void claimStardock(SourceMerge& merge, std::uint16_t k);

// Ends the source: applies the rule of the earlier Stardock above, and tells
// what the source said of the Stardock.
StardockSummary endSourceMerge(SourceMerge& merge);

// The warning on a source that marked more than one Stardock, without the
// file's name: which one was kept and which lost the class. Empty when it
// marked one or none.
std::string describeOtherStardocks(const StardockSummary& summary);

}  // namespace covescope
