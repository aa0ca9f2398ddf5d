#include "universe/sector_reader.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/console.h"
#include "driver/errors.h"
#include "driver/settings.h"
#include "universe/text_capture.h"

namespace {

// The counter shows the sector of every 50th accepted line, often enough to
// see progress without flooding the console.
constexpr std::uint64_t SECTOR_PROGRESS_STEP = 50;

}  // namespace

void readSectorFile(Universe& universe, std::istream& in) {
  const std::uint32_t sectorCount = universe.sectorCount;
  std::uint64_t acceptedLines = 0;
  const std::uint16_t lastFirstNumber =
      readListing(in, SECTOR_FILE_READ_ERROR, [&](ListingLine& listing) {
        const std::uint16_t sector = listing.sector;
        if (sector > sectorCount) {
          reportSectorDataError(listing.first, listing.number, EXCEEDS_UNIVERSE);
        }
        ++acceptedLines;
        if (acceptedLines % SECTOR_PROGRESS_STEP == 0) {
          showCount(sector);
        }
        if (!settings.noExploredSet) {
          sectorAt(universe, sector).explored = 1;
        }
        // The targets of a line lie anywhere in the universe: asking for all
        // of their records at once lets the memory fetch them side by side
        // instead of one after the other. Only a hint; the loop below does
        // the work and keeps its order of errors.
        TokenCursor ahead = listing.cursor;
        for (std::string_view token = nextToken(ahead, SPACE_SEPARATORS); !token.empty();
             token = nextToken(ahead, SPACE_SEPARATORS)) {
          const std::uint16_t target = tokenNumber(token);
          if (target != 0 && target <= sectorCount) {
            __builtin_prefetch(&sectorAt(universe, target));
          }
        }
        // Every further token is one more warp, however many the line holds; a
        // seventh distinct one stops the run inside addOutWarp.
        for (std::string_view token = nextToken(listing.cursor, SPACE_SEPARATORS); !token.empty();
             token = nextToken(listing.cursor, SPACE_SEPARATORS)) {
          const std::uint16_t target = tokenNumber(token);
          if (target == 0) {
            reportSectorDataError(token, listing.number, NOT_AN_INTEGER);
          }
          if (target > sectorCount) {
            reportSectorDataError(token, listing.number, EXCEEDS_UNIVERSE);
          }
          addWarp(universe, sector, target);
        }
      });
  showCount(lastFirstNumber);
}
