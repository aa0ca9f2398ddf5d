#include "universe/sector_merge.h"

namespace covescope {

namespace {

bool isOrdinaryPort(std::uint8_t portClass) {
  return portClass != PORT_NONE && portClass != PORT_STARDOCK && portClass != PORT_CLASS0;
}

// The port class a source brings for k after the Stardock and Class 0 rules.
std::uint8_t acceptPortClass(SourceMerge& merge, std::uint16_t k, std::uint8_t portClass) {
  Universe& universe = *merge.universe;
  if (portClass == PORT_STARDOCK) {
    if (merge.options.stardockGiven) {
      return PORT_NONE;
    }
    universe.stardockSector = k;
    if (k == merge.earlierStardock) {
      merge.earlierStardockMarked = true;
    }
  } else if (portClass == PORT_CLASS0) {
    if (!claimClass0Slot(merge, k)) {
      return PORT_NONE;
    }
  }
  return portClass;
}

}  // namespace

SourceMerge beginSourceMerge(Universe& universe, const MergeOptions& options) {
  SourceMerge merge;
  merge.universe = &universe;
  merge.options = options;
  merge.earlierStardock = universe.stardockSector;
  return merge;
}

bool claimClass0Slot(SourceMerge& merge, std::uint16_t k) {
  if (merge.options.class0Given) {
    return false;
  }
  if (merge.slotted[0] == k || merge.slotted[1] == k) {
    return true;  // already claimed by this source
  }
  Universe& universe = *merge.universe;
  for (int slot = 0; slot < 2; ++slot) {
    if (universe.class0Sectors[slot] == 0) {
      universe.class0Sectors[slot] = k;
      merge.slotted[slot] = k;
      return true;
    }
  }
  // No slot is free. A sector that already holds one (an earlier source
  // marking the same port) keeps its port: dropping it would leave the slot
  // naming a sector without the port, and the next write would lose the port
  // for good.
  return holdsClass0Slot(universe, k);
}

std::uint8_t mergeSectorReport(SourceMerge& merge, std::uint16_t k, std::uint8_t explored,
                               std::uint8_t portClass) {
  const std::uint8_t accepted = acceptPortClass(merge, k, portClass);
  Sector& sector = sectorAt(*merge.universe, k);
  if (explored != 0) {
    sector.explored = explored;
  }
  if (accepted != PORT_NONE) {
    sector.portClass = accepted;
    // The mark follows the class it describes: a source that replaces the
    // port also replaces the mark.
    sector.portUnconfirmed = merge.options.markPortsUnconfirmed && isOrdinaryPort(accepted) ? 1 : 0;
  }
  return accepted;
}

void endSourceMerge(SourceMerge& merge) {
  Universe& universe = *merge.universe;
  const std::uint16_t earlier = merge.earlierStardock;
  if (earlier == 0 || universe.stardockSector == earlier || merge.earlierStardockMarked) {
    return;
  }
  // The source named the Stardock elsewhere and said nothing of a port at the
  // earlier sector; a port it did give there has replaced the class already.
  Sector& sector = sectorAt(universe, earlier);
  if (sector.portClass == PORT_STARDOCK) {
    clearPort(sector);
  }
}

}  // namespace covescope
