#include "universe/sector_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "base/errors.h"
#include "universe/text_capture.h"

namespace covescope {

namespace {

// The counter shows the sector of every 50th accepted line, often enough to
// see progress without flooding the console.
constexpr std::uint64_t SECTOR_PROGRESS_STEP = 50;

// The in-warps a capture adds, gathered in reading order and given to their
// sectors in one pass at the end. Adding each at once would touch the record
// and the list of a sector anywhere in the universe for every warp read; the
// pass touches each list once, with its final size known.
struct PendingInWarps {
  std::vector<std::uint32_t> warps;  // target << 16 | source

  // Appends the gathered warps to their targets' lists, each list in reading
  // order (a counting sort by target keeps that order).
  void addTo(Universe& universe) {
    std::vector<std::uint32_t> counts(std::size_t{universe.sectorCount} + 1, 0);
    for (const std::uint32_t w : warps) {
      ++counts[w >> 16];
    }
    for (std::uint32_t s = 1; s <= universe.sectorCount; ++s) {
      if (counts[s] != 0) {
        std::vector<Warp>& list = sectorAt(universe, s).inWarps;
        list.reserve(list.size() + counts[s]);
      }
    }
    for (const std::uint32_t w : warps) {
      sectorAt(universe, w >> 16).inWarps.push_back(Warp{static_cast<std::uint16_t>(w), 0});
    }
    warps.clear();
  }
};

std::uint64_t readLines(Universe& universe, std::istream& in, const SectorReadOptions& options,
                        PendingInWarps& pending) {
  const std::uint32_t sectorCount = universe.sectorCount;
  std::uint64_t acceptedLines = 0;
  const std::uint32_t lastFirstNumber =
      readListing(in, SECTOR_FILE_READ_ERROR, [&](ListingLine& listing) {
        if (listing.sector > sectorCount) {
          reportSectorDataError(listing.first, listing.number, EXCEEDS_UNIVERSE,
                                universe.sectorCount);
        }
        const auto sector = static_cast<std::uint16_t>(listing.sector);
        ++acceptedLines;
        if (acceptedLines % SECTOR_PROGRESS_STEP == 0) {
          showCount(sector);
        }
        Sector& source = sectorAt(universe, sector);
        source.knownFrom |= KNOWN_FROM_SECTOR_CAPTURE;
        if (options.markExplored) {
          source.explored = 1;
        }
        // Every further token is one more warp, however many the line holds; a
        // seventh distinct one stops the run inside addOutWarp.
        for (NumberToken warp = nextNumberToken(listing.cursor, SPACE_SEPARATORS);
             !warp.text.empty(); warp = nextNumberToken(listing.cursor, SPACE_SEPARATORS)) {
          const std::string_view token = warp.text;
          const std::uint32_t number = warp.number;
          if (number == 0) {
            reportSectorDataError(token, listing.number, NOT_AN_INTEGER);
          }
          if (number > sectorCount) {
            reportSectorDataError(token, listing.number, EXCEEDS_UNIVERSE, universe.sectorCount);
          }
          const auto target = static_cast<std::uint16_t>(number);
          // A known out-warp has its in-warp already, pending or added.
          if (!hasOutWarp(source, target)) {
            addOutWarp(source, Warp{target, 0});
            pending.warps.push_back(std::uint32_t{target} << 16 | sector);
          }
        }
      });
  showCount(lastFirstNumber);
  return acceptedLines;
}

}  // namespace

std::uint64_t readSectorFile(Universe& universe, std::istream& in,
                             const SectorReadOptions& options) {
  PendingInWarps pending;
  std::uint64_t accepted = 0;
  try {
    accepted = readLines(universe, in, options, pending);
  } catch (const FatalStop&) {
    // A stopped reading leaves the universe whole: every out-warp read so
    // far has its in-warp.
    pending.addTo(universe);
    throw;
  }
  pending.addTo(universe);
  return accepted;
}

}  // namespace covescope
