#include "universe/universe.h"

#include "base/console.h"
#include "base/errors.h"

namespace covescope {

void createUniverse(Universe& universe, std::uint16_t count) {
  universe.sectors.clear();
  universe.sectors.shrink_to_fit();
  universe.sectors.resize(count);
  universe.sectorCount = count;
  universe.stardockSector = 0;
  universe.class0Sectors[0] = 0;
  universe.class0Sectors[1] = 0;
  universe.facts = UniverseFacts{};
}

void addOutWarp(Sector& sector, Warp warp) {
  if (hasOutWarp(sector, warp.sector)) {
    return;
  }
  if (sector.outCount >= MAX_OUT_WARPS) {
    reportFileError(TOO_MANY_WARPS);
  }
  sector.outWarps[sector.outCount++] = warp;
}

bool hasOutWarp(const Sector& sector, std::uint16_t n) {
  for (unsigned i = 0; i < sector.outCount; ++i) {
    if (sector.outWarps[i].sector == n) {
      return true;
    }
  }
  return false;
}

void addWarp(Universe& universe, std::uint16_t from, std::uint16_t to) {
  // Both sides are always added together, so a known out-warp implies the
  // matching in-warp and the in-warp list need not be scanned.
  Sector& source = sectorAt(universe, from);
  if (hasOutWarp(source, to)) {
    return;
  }
  addOutWarp(source, Warp{to, 0});
  sectorAt(universe, to).inWarps.push_back(Warp{from, 0});
}

std::uint32_t totalWarps(const Universe& universe) {
  std::uint32_t total = 0;
  for (const Sector& s : universe.sectors) {
    total += s.outCount;
  }
  return total;
}

void clearPort(Sector& sector) {
  sector.portClass = 0;
  sector.portUnconfirmed = 0;
}

unsigned sectorNumberWidth(const Universe& universe) { return decimalWidth(universe.sectorCount); }

}  // namespace covescope
