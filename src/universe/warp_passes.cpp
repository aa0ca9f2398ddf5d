#include "universe/warp_passes.h"

#include <cstdio>

#include "base/console.h"
#include "base/parallel.h"
#include "base/platform.h"

namespace covescope {

namespace {

// Progress is shown every this many sectors.
constexpr std::uint32_t PROGRESS_STEP = 100;
// Room for one CIM line: at most 7 numbers of " %*d" with 5-digit sectors.
constexpr std::size_t CIM_LINE_SIZE = 80;

}  // namespace

void sortOutWarps(Universe& universe) {
  // One thread: the pass costs about a millisecond, less than starting more.
  const std::uint32_t count = universe.sectorCount;
  for (std::uint32_t s = 1; s <= count; ++s) {
    if (s % PROGRESS_STEP == 0 || s == count) {
      showCount(s);
    }
    const std::span<Warp> warps = outWarpsOf(universe, s);
    // At most six entries and no two keys equal: an insertion sort is the
    // whole job.
    for (std::size_t i = 1; i < warps.size(); ++i) {
      const Warp moving = warps[i];
      std::size_t j = i;
      for (; j > 0 && warps[j - 1].sector > moving.sector; --j) {
        warps[j] = warps[j - 1];
      }
      warps[j] = moving;
    }
  }
  showCount(count);
}

void writeCimFile(const Universe& universe, std::ostream& out, const CimListingOptions& options) {
  const std::uint32_t count = universe.sectorCount;
  const int width = static_cast<int>(sectorNumberWidth(universe));
  char line[CIM_LINE_SIZE];
  for (std::uint32_t s = 1; s <= count; ++s) {
    if (s % PROGRESS_STEP == 0) {
      showCount(s);
    }
    const Sector& sector = sectorAt(universe, s);
    if (sector.outCount == 0 || (options.skipUnexplored && sector.explored == 0)) {
      continue;
    }
    int length = std::snprintf(line, sizeof line, " %*d", width, static_cast<int>(s));
    for (const Warp& warp : outWarpsOf(universe, s)) {
      length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length), " %*d",
                              width, static_cast<int>(warp.sector));
    }
    line[length++] = '\n';
    out.write(line, length);
  }
  showCount(count);
}

void setOneWayStatus(Universe& universe) { setOneWayStatus(universe, availableProcessors()); }

void setOneWayStatus(Universe& universe, unsigned threads) {
  const std::uint32_t count = universe.sectorCount;
  sealInWarps(universe);  // before any thread reads the lists
  // A sector's flags follow from the warp lists, which the pass does not
  // change (it writes only oneWay, never a sector number), so ranges of
  // sectors are marked side by side.
  forSectorRanges(count, threads, [&universe](std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t s = first; s <= last; ++s) {
      Sector& sector = sectorAt(universe, s);
      const std::span<Warp> outs = outWarpsOf(universe, s);
      // S->T is two-way when T warps back to S, that is when T is among S's
      // in-warps: both flags follow from S's own lists, without a look at
      // any other sector (which would be a fetch from anywhere in memory).
      for (Warp& out : outs) {
        out.oneWay = 1;
      }
      for (Warp& in : inWarpsOf(universe, s)) {
        bool back = false;
        for (Warp& out : outs) {
          if (out.sector == in.sector) {
            out.oneWay = 0;
            back = true;
          }
        }
        // An in-warp into a sector whose own warps are unknown is left
        // two-way: nothing says the way back is missing.
        in.oneWay = sector.outCount > 0 && !back ? 1 : 0;
      }
    }
  });
  // The counter shows what a pass sector by sector shows.
  for (std::uint32_t s = PROGRESS_STEP; s <= count; s += PROGRESS_STEP) {
    showCount(s);
  }
  showCount(count);
}

}  // namespace covescope
