#include "universe/universe.h"

#include <utility>

#include "base/console.h"
#include "base/errors.h"
#include "base/platform.h"

namespace covescope {

void createUniverse(Universe& universe, std::uint16_t count) {
  universe.sectors.clear();
  universe.sectors.shrink_to_fit();
  universe.sectors.reserve(count);
  prepareForWriting(universe.sectors.data(), std::size_t{count} * sizeof(Sector));
  universe.sectors.resize(count);
  universe.sectorCount = count;
  universe.inBegin = {};
  universe.inList = {};
  universe.inLog = {};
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

void addWarp(Universe& universe, std::uint16_t from, std::uint16_t to) {
  // Both sides are always added together, so a known out-warp implies the
  // matching in-warp and the in-warp list need not be scanned.
  Sector& source = sectorAt(universe, from);
  if (hasOutWarp(source, to)) {
    return;
  }
  addOutWarp(source, Warp{to, 0});
  noteInWarp(universe, from, to);
}

void sealInWarps(const Universe& universe) {
  const std::uint32_t n = universe.sectorCount;
  std::vector<std::uint32_t>& log = universe.inLog;
  if (log.empty()) {
    return;
  }
  // The lists already built keep their place at the front of each list; the
  // logged warps follow them in the order they were added.
  std::vector<std::uint32_t> begin(std::size_t{n} + 2, 0);
  const bool built = !universe.inBegin.empty();
  if (built) {
    for (std::uint32_t s = 1; s <= n; ++s) {
      begin[s + 1] = universe.inBegin[s + 1] - universe.inBegin[s];
    }
  }
  for (const std::uint32_t w : log) {
    ++begin[(w >> 16) + 1];
  }
  for (std::uint32_t s = 1; s <= n + 1; ++s) {
    begin[s] += begin[s - 1];
  }
  std::vector<Warp> list(begin[n + 1]);
  // fill[s]: where s's next source goes; begin is kept as the result.
  std::vector<std::uint32_t> fill(begin.begin(), begin.end() - 1);
  if (built) {
    for (std::uint32_t s = 1; s <= n; ++s) {
      for (std::uint32_t k = universe.inBegin[s]; k < universe.inBegin[s + 1]; ++k) {
        list[fill[s]++] = universe.inList[k];
      }
    }
  }
  for (const std::uint32_t w : log) {
    list[fill[w >> 16]++] = Warp{static_cast<std::uint16_t>(w), 0};
  }
  universe.inBegin = std::move(begin);
  universe.inList = std::move(list);
  log = std::vector<std::uint32_t>();  // its memory goes back for later arrays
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
