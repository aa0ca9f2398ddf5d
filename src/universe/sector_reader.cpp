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
  std::uint64_t lineNumber = 0;
  std::uint64_t acceptedLines = 0;
  // The number of the first token of the last line that had a token, shown
  // once more at the end (0 for a heading, or for an empty file).
  std::uint16_t lastFirstNumber = 0;
  std::string line;

  rewindCapture(in);
  for (;;) {
    const LineRead read = readCaptureLine(in, line);
    if (read == LineRead::END_OF_INPUT) {
      break;
    }
    if (read == LineRead::READ_FAILURE) {
      reportFileError(SECTOR_FILE_READ_ERROR);
    }
    ++lineNumber;

    TokenCursor cursor{line};
    const std::string_view first = nextToken(cursor, SPACE_SEPARATORS);
    if (first.empty()) {
      continue;
    }
    const std::uint16_t sector = tokenNumber(first);
    lastFirstNumber = sector;
    // Headings, prompts and other text of the capture read as sector 0.
    if (sector == 0) {
      continue;
    }
    if (sector > sectorCount) {
      reportSectorDataError(first, lineNumber, EXCEEDS_UNIVERSE);
    }

    ++acceptedLines;
    if (acceptedLines % SECTOR_PROGRESS_STEP == 0) {
      showCount(sector);
    }
    if (!settings.noExploredSet) {
      sectorAt(universe, sector).explored = 1;
    }

    // Every further token is one more warp, however many the line holds; a
    // seventh distinct one stops the run inside addOutWarp.
    for (std::string_view token = nextToken(cursor, SPACE_SEPARATORS); !token.empty();
         token = nextToken(cursor, SPACE_SEPARATORS)) {
      const std::uint16_t target = tokenNumber(token);
      if (target == 0) {
        reportSectorDataError(token, lineNumber, NOT_AN_INTEGER);
      }
      if (target > sectorCount) {
        reportSectorDataError(token, lineNumber, EXCEEDS_UNIVERSE);
      }
      addWarp(universe, sector, target);
    }
  }
  showCount(lastFirstNumber);
}
