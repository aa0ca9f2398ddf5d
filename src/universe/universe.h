// The universe in memory: one Sector per sector number 1..sectorCount.
//
// Invariants kept by the operations below:
// - no warp list holds the same sector twice;
// - outCount never exceeds MAX_OUT_WARPS;
// - every warp is added through addWarp (or noteInWarp beside addOutWarp), so
//   a sector's in-warps list exactly the sectors whose out-warps hold it;
// - every sector number in a list is in 1..sectorCount (the readers check this
//   before adding);
// - lists keep insertion order until sortOutWarps puts every out-warp list in
//   ascending order; in-warp lists are never sorted.
//
// Out-warps live in their sector (at most six, added and tested while the
// inputs are read). In-warps live in two flat arrays, every sector's list one
// after another: the warps added are logged in order and given to their
// targets by one counting sort when the lists are next read (a stable sort
// by target keeps each list in the order its warps were added). A universe
// that is being changed is read by one thread; the passes that share the
// reading out over threads seal it first (sealInWarps).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "universe/sector_facts.h"

namespace covescope {

constexpr unsigned MAX_OUT_WARPS = 6;

enum PortClass : std::uint8_t {
  PORT_NONE = 0,  // 1..8: BBS BSB SBB SSB SBS BSS SSS BBB
  PORT_STARDOCK = 9,
  PORT_CLASS0 = 10,
};

struct Warp {
  std::uint16_t sector = 0;  // the other end of the warp, 1..sectorCount
  // Out-warp S->T: 1 when T has no warp back to S. In-warp R->S: 1 when S has
  // out-warps and none leads back to R. Readers add 0; only the one-way pass
  // sets it.
  std::uint8_t oneWay = 0;
};

// Which inputs told of a sector's own record (its listing line, plot step,
// database record or port line), as bits of Sector::knownFrom. A sector seen
// only as the target of another's warp has none. Not stored in the database:
// a sector read from one counts as known from the database.
enum KnownFrom : std::uint8_t {
  KNOWN_FROM_DATABASE = 1,
  KNOWN_FROM_SECTOR_CAPTURE = 2,
  KNOWN_FROM_PLOT = 4,
  KNOWN_FROM_PORT_CAPTURE = 8,
  KNOWN_FROM_TWX = 16,
};

struct Sector {
  Warp outWarps[MAX_OUT_WARPS];  // the first outCount entries are used
  std::uint8_t outCount = 0;
  std::uint8_t explored = 0;         // nonzero = explored
  std::uint8_t portClass = 0;        // PortClass; a damaged database may hold more
  std::uint8_t portUnconfirmed = 0;  // port from a database, not yet listed by the port file
  std::uint8_t knownFrom = 0;        // KnownFrom bits
};

struct Universe {
  std::vector<Sector> sectors;  // index = sector number - 1
  std::uint16_t sectorCount = 0;
  std::uint16_t stardockSector = 0;         // 0 = none known
  std::uint16_t class0Sectors[2] = {0, 0};  // 0 = empty slot
  // Fighters, mines, port stock and the like, beside the sectors so that the
  // search never meets them; empty unless an input brought some.
  UniverseFacts facts;

  // The in-warps, read through inWarpsOf. Built from the log on the first read
  // after a change, hence mutable: the lists are a view of the warps added.
  // inBegin[s] .. inBegin[s + 1] index sector s's sources in inList (n + 2
  // entries once built, empty for a universe without warps).
  mutable std::vector<std::uint32_t> inBegin;
  mutable std::vector<Warp> inList;
  // The warps added since the lists were last built: target << 16 | source.
  mutable std::vector<std::uint32_t> inLog;
};

// Requires: 1 <= n <= universe.sectorCount.
inline Sector& sectorAt(Universe& universe, std::uint32_t n) { return universe.sectors[n - 1]; }
inline const Sector& sectorAt(const Universe& universe, std::uint32_t n) {
  return universe.sectors[n - 1];
}

// A sector's warps once the inputs are read: its out-warps in stored order and
// its in-warps (the sources of the warps into it) in the order they were
// added. Everything that reads warps after the readers goes through these, so
// that how the universe stores them is its own affair. Requires: 1 <= s <=
// sectorCount.
inline std::span<const Warp> outWarpsOf(const Universe& universe, std::uint32_t s) {
  const Sector& sector = sectorAt(universe, s);
  return {sector.outWarps, sector.outCount};
}
// Builds the in-warp lists from the log (nothing to do when it is empty).
void sealInWarps(const Universe& universe);
namespace detail {
// The in-warp lists are built on first read, so they are mutable; this one
// lookup serves both the readers and the passes that change the warps.
inline std::span<Warp> inWarpList(const Universe& universe, std::uint32_t s) {
  if (!universe.inLog.empty()) {
    sealInWarps(universe);
  }
  if (universe.inBegin.empty()) {
    return {};
  }
  const std::uint32_t first = universe.inBegin[s];
  return {universe.inList.data() + first, universe.inBegin[s + 1] - first};
}
}  // namespace detail
inline std::span<const Warp> inWarpsOf(const Universe& universe, std::uint32_t s) {
  return detail::inWarpList(universe, s);
}
// The same, for the passes that put the warps in order and mark them one-way.
inline std::span<Warp> outWarpsOf(Universe& universe, std::uint32_t s) {
  Sector& sector = sectorAt(universe, s);
  return {sector.outWarps, sector.outCount};
}
inline std::span<Warp> inWarpsOf(Universe& universe, std::uint32_t s) {
  return detail::inWarpList(universe, s);
}

// True when sector k fills one of the two Class 0 slots (k nonzero).
inline bool holdsClass0Slot(const Universe& universe, std::uint16_t k) {
  return universe.class0Sectors[0] == k || universe.class0Sectors[1] == k;
}

// Replaces whatever the universe held by count fresh, empty sectors.
void createUniverse(Universe& universe, std::uint16_t count);

// Adds w to S's out-warps only (the caller notes the in-warp); a warp already
// present is kept as it is. A seventh distinct out-warp is error 205 (the
// duplicate test comes first).
void addOutWarp(Sector& sector, Warp warp);
// Notes the in-warp of a new out-warp from -> to: to's list gains from.
inline void noteInWarp(Universe& universe, std::uint16_t from, std::uint16_t to) {
  universe.inLog.push_back(std::uint32_t{to} << 16 | from);
}
inline bool hasOutWarp(const Sector& sector, std::uint16_t n) {
  for (unsigned i = 0; i < sector.outCount; ++i) {
    if (sector.outWarps[i].sector == n) {
      return true;
    }
  }
  return false;
}

// Adds the warp from -> to on both sides. Requires both numbers in range.
void addWarp(Universe& universe, std::uint16_t from, std::uint16_t to);

// The column width of a sector number in every listing: the digits of the
// universe's size (the console's counters use the same width).
unsigned sectorNumberWidth(const Universe& universe);

// Sum of outCount over all sectors.
std::uint32_t totalWarps(const Universe& universe);

void clearPort(Sector& sector);

}  // namespace covescope
