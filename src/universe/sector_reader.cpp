#include "universe/sector_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/console.h"
#include "base/errors.h"
#include "universe/text_capture.h"

namespace covescope {

namespace {

// The counter shows the sector of every 50th accepted line, often enough to
// see progress without flooding the console.
constexpr std::uint64_t SECTOR_PROGRESS_STEP = 50;

// The in-warps a capture adds, gathered in reading order and handed to the
// universe's log at the end (moved whole when the log is empty, as it is for
// the capture read first), which builds the lists from it in one pass.
struct PendingInWarps {
  std::vector<std::uint32_t> warps;  // target << 16 | source

  void addTo(Universe& universe) {
    if (universe.inLog.empty()) {
      universe.inLog = std::move(warps);
    } else {
      universe.inLog.insert(universe.inLog.end(), warps.begin(), warps.end());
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
        for (NumberToken warp = nextNumberToken(listing.cursor, SPACE_SEPARATORS); warp.size != 0;
             warp = nextNumberToken(listing.cursor, SPACE_SEPARATORS)) {
          const std::string_view token = warp.text();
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
