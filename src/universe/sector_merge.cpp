#include "universe/sector_merge.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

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
    if (merge.stardock != 0 && merge.stardock != k) {
      // One Stardock: the one claimed stays, else the one read last.
      const std::uint16_t loser = merge.stardockClaimed ? k : merge.stardock;
      Sector& sector = sectorAt(universe, loser);
      if (sector.portClass == PORT_STARDOCK || loser == k) {
        clearPort(sector);
      }
      merge.otherStardocks.push_back(loser);
      if (merge.stardockClaimed) {
        return PORT_NONE;
      }
    }
    merge.stardock = k;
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

bool claimClass0Slot(SourceMerge& merge, std::uint16_t k, int ownSlot) {
  if (merge.options.class0Given) {
    return false;
  }
  if (merge.slotted[0] == k || merge.slotted[1] == k) {
    return true;  // already claimed by this source
  }
  Universe& universe = *merge.universe;
  // The slot of its own first, then the first free one.
  for (const int slot : {ownSlot, 0, 1}) {
    if (slot >= 0 && universe.class0Sectors[slot] == 0) {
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

void claimStardock(SourceMerge& merge, std::uint16_t k) {
  if (merge.options.stardockGiven) {
    return;
  }
  merge.stardock = k;
  merge.stardockClaimed = true;
  merge.universe->stardockSector = k;
  if (k == merge.earlierStardock) {
    merge.earlierStardockMarked = true;
  }
}

StardockSummary endSourceMerge(SourceMerge& merge) {
  Universe& universe = *merge.universe;
  StardockSummary summary{merge.stardock, std::move(merge.otherStardocks)};
  const std::uint16_t earlier = merge.earlierStardock;
  if (earlier == 0 || universe.stardockSector == earlier || merge.earlierStardockMarked) {
    return summary;
  }
  // The source named the Stardock elsewhere and said nothing of a port at the
  // earlier sector; a port it did give there has replaced the class already.
  Sector& sector = sectorAt(universe, earlier);
  if (sector.portClass == PORT_STARDOCK) {
    clearPort(sector);
  }
  return summary;
}

std::string describeOtherStardocks(const StardockSummary& summary) {
  const std::vector<std::uint16_t>& others = summary.otherStardocks;
  if (others.empty()) {
    return {};
  }
  // A damaged file may mark hundreds: the first few say enough.
  constexpr std::size_t NAMED = 10;
  const std::size_t named = std::min(others.size(), NAMED);
  std::string list;
  for (std::size_t i = 0; i < named; ++i) {
    if (i != 0) {
      list += i + 1 == named && named == others.size() ? " and " : ", ";
    }
    list += std::to_string(others[i]);
  }
  if (named < others.size()) {
    list += " and " + std::to_string(others.size() - named) + " more";
  }
  const bool one = others.size() == 1;
  return "sector " + std::to_string(summary.stardock) + " is kept as the Stardock; " +
         (one ? "sector " : "sectors ") + list + ", also marked as the Stardock, " +
         (one ? "has" : "have") + " no port now";
}

}  // namespace covescope
