#include "universe/port_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>

#include "base/console.h"
#include "base/errors.h"
#include "universe/sector_facts.h"
#include "universe/text_capture.h"

namespace covescope {

namespace {

// The counter shows the sector of every 50th accepted line.
constexpr unsigned PORT_PROGRESS_STEP = 50;

// A port line holds three commodity fields, each ended by "%".
constexpr unsigned COMMODITY_FIELDS = 3;
constexpr std::string_view FIELD_SEPARATORS = "%";

// The sign that marks a commodity the port buys; anything else (a blank, or
// nothing because the field is too short) means it sells.
constexpr char BUY_SIGN = '-';

// Port class by the three commodities, bit 2 = the first one bought, bit 1 =
// the second, bit 0 = the third.
constexpr std::uint8_t PORT_CLASS_BY_SIGNS[8] = {
    7,  // SSS
    4,  // SSB
    5,  // SBS
    3,  // SBB
    6,  // BSS
    2,  // BSB
    1,  // BBS
    8,  // BBB
};
constexpr std::uint8_t PORT_BBB = 8;

// The sign of a field is its first character in the first field (which starts
// right after the blank ending the sector number) and its second character in
// the others (the first being the blank after the preceding "%").
std::size_t signPosition(unsigned index) { return index == 0 ? 0 : 1; }

bool fieldBuys(std::string_view field, unsigned index) {
  const std::size_t at = signPosition(index);
  return at < field.size() && field[at] == BUY_SIGN;
}

constexpr std::int64_t LARGEST_AMOUNT = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t LARGEST_PERCENT = 100;

// The next blank-separated token from `at` on, as a figure: true, with its
// value, when it is decimal digits only and at most `largest`; false for
// anything else (no token, a sign or any other character, a value above
// largest however many digits it has). `at` is left after what was looked
// at, which on success is the token's end. Read in one pass over the
// characters, stopping at the first that rules the token out.
[[gnu::always_inline]] inline bool nextFigure(const char*& at, const char* end,
                                              std::int64_t largest, std::int64_t& value) {
  at = skipRunOf(' ', at, end);
  const char* const start = at;
  std::int64_t read = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // The first eight digits at once (every figure of a listing has fewer),
    // while the line holds eight more characters.
    if (end - at >= 8) {
      std::uint32_t first = 0;
      at += leadingDigitsOfEight(at, first);
      read = first;
      if (read > largest) {
        return false;
      }
    }
  }
  for (; at != end; ++at) {
    const auto digit = static_cast<std::int64_t>(static_cast<unsigned char>(*at)) - '0';
    if (digit < 0 || digit > 9) {
      break;
    }
    read = read * 10 + digit;
    if (read > largest) {
      return false;
    }
  }
  if (at == start || (at != end && *at != ' ')) {
    return false;
  }
  value = read;
  return true;
}

// The amount and the percentage after the sign of a field: exactly two
// blank-separated numbers, after a sign that is a blank or BUY_SIGN (any
// other character there says the line is not laid out as the listing is).
// False when they are not, both left unknown.
bool readFigures(std::string_view field, unsigned index, PortLineRead& figures) {
  const std::size_t at = signPosition(index);
  if (at >= field.size() || (field[at] != ' ' && field[at] != BUY_SIGN)) {
    return false;
  }
  const char* next = field.data() + at + 1;
  const char* const end = field.data() + field.size();
  std::int64_t amount = 0;
  std::int64_t percent = 0;
  if (!nextFigure(next, end, LARGEST_AMOUNT, amount) ||
      !nextFigure(next, end, LARGEST_PERCENT, percent) || skipRunOf(' ', next, end) != end) {
    return false;
  }
  figures.portAmount[index] = static_cast<std::int32_t>(amount);
  figures.portPercent[index] = static_cast<std::int8_t>(percent);
  return true;
}

std::int32_t factsTime(std::int64_t seconds) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<std::int32_t>::max()));
}

// The figures of one line into the facts: the old port's go first when the
// line gave the sector another class.
void mergeCapturedFigures(Universe& universe, std::uint16_t sector, std::uint8_t heldClass,
                          SectorFacts& figures, unsigned figuresRead, std::int32_t time) {
  if (sectorAt(universe, sector).portClass != heldClass) {
    dropPortFacts(universe, sector);
  }
  if (figuresRead == 0) {
    return;
  }
  figures.portUpdate = time;
  figures.portFrom = FACTS_FROM_PORT_CAPTURE;
  mergeSectorFacts(universe, sector, figures);
}

}  // namespace

void appendZap(ZapList& list, std::uint16_t sector) { list.items.push_back(sector); }

void zapPorts(Universe& universe, const ZapList& list) {
  for (const std::uint16_t sector : list.items) {
    showCount(sector);
    // The option checks hold every item to the universe; a number beyond it
    // names no sector and so no port to remove.
    if (sector >= 1 && sector <= universe.sectorCount) {
      clearPort(sectorAt(universe, sector));
      dropPortFacts(universe, sector);
    }
  }
}

namespace {

// Thrown from the reading's callbacks to end it at a stop it recorded.
struct StopReading {};

// The shortest line that reads as a port line: a digit, a blank and three
// fields ended by "%", and its line feed.
constexpr std::size_t SHORTEST_PORT_LINE = 9;

}  // namespace

PortCaptureRead readPortCapture(std::istream& in, std::uint32_t sectorCount,
                                const std::stop_token& stop) {
  PortCaptureRead read;
  // Numbers of data lines strictly increase, so there is at most one line for
  // each sector; 0 lets any first sector pass. The room for them is taken
  // once, for as many as the input can hold: growing it would free the old
  // room, and each free of a large block stops every other thread of the
  // process for the unmapping (the reading runs beside the sector capture).
  std::uint16_t previousSector = 0;
  std::size_t most = sectorCount;
  if (std::streambuf* source = in.rdbuf(); source != nullptr && !in.bad()) {
    const std::streamsize ready = source->in_avail();
    if (ready > 0) {
      most = std::min(most, static_cast<std::size_t>(ready) / SHORTEST_PORT_LINE + 1);
    }
  }
  read.lines.reserve(most);
  auto stopAt = [&read](PortReadStop why, std::string_view text, std::uint64_t line) {
    read.stop = why;
    read.stopText = text;
    read.stopLine = line;
    throw StopReading{};
  };
  try {
    read.lastFirstNumber = readListing(
        in,
        [&](ListingLine& listing) {
          if (listing.sector > sectorCount) {
            stopAt(PortReadStop::BEYOND_UNIVERSE, listing.first, listing.number);
          }
          const auto sector = static_cast<std::uint16_t>(listing.sector);
          if (sector <= previousSector) {
            stopAt(PortReadStop::REPEATED_SECTOR, listing.first, listing.number);
          }
          previousSector = sector;
          ++read.summary.accepted;

          // The fields begin after the one blank that ends the sector number.
          const std::string_view line = listing.text;
          const std::size_t numberEnd = listing.cursor.position;
          TokenCursor fields{line, numberEnd < line.size() ? numberEnd + 1 : numberEnd};
          unsigned signs = 0;
          PortLineRead taken;
          unsigned figuresRead = 0;
          for (unsigned index = 0; index < COMMODITY_FIELDS; ++index) {
            const std::string_view field = nextToken(fields, FIELD_SEPARATORS);
            if (field.empty()) {
              read.stopSector = sector;
              stopAt(PortReadStop::MALFORMED_LINE, line.substr(0, numberEnd), listing.number);
            }
            signs = (signs << 1) | (fieldBuys(field, index) ? 1U : 0U);
            figuresRead += readFigures(field, index, taken) ? 1U : 0U;
          }
          if (figuresRead < COMMODITY_FIELDS && read.summary.unreadFigureLines++ == 0) {
            read.summary.firstUnreadFigureLine = listing.number;
          }
          taken.portClass = PORT_CLASS_BY_SIGNS[signs];
          taken.figuresRead = static_cast<std::uint8_t>(figuresRead);
          taken.sector = sector;
          read.lines.push_back(taken);
        },
        [&](LineRead failure, std::uint64_t linesRead) {
          read.failure = failure;
          stopAt(PortReadStop::READ_FAILURE, {}, linesRead);
        },
        stop);
    if (stop.stop_requested()) {
      read.stop = PortReadStop::CANCELLED;
    }
  } catch (const StopReading&) {
    // The stop is recorded.
  }
  return read;
}

PortFileSummary mergePortCapture(Universe& universe, const PortCaptureRead& read,
                                 std::int64_t capturedAt) {
  const std::int32_t time = factsTime(capturedAt);
  unsigned sinceShown = 0;
  auto count = [&sinceShown](std::uint16_t sector) {
    if (++sinceShown == PORT_PROGRESS_STEP) {
      sinceShown = 0;
      showCount(sector);
    }
  };
  // Each line with figures may give its sector its first facts.
  reserveFactRecords(universe, read.lines.size());
  for (const PortLineRead& line : read.lines) {
    count(line.sector);
    SectorFacts facts;
    std::copy(std::begin(line.portAmount), std::end(line.portAmount), facts.portAmount);
    std::copy(std::begin(line.portPercent), std::end(line.portPercent), facts.portPercent);

    // The Stardock is listed as a port buying all three commodities, so a
    // BBB line for the known Stardock sector confirms it and keeps class 9;
    // any other class means another port stands there now.
    Sector& record = sectorAt(universe, line.sector);
    record.knownFrom |= KNOWN_FROM_PORT_CAPTURE;
    const std::uint8_t heldClass = record.portClass;
    if (record.portClass == PORT_STARDOCK) {
      if (line.portClass != PORT_BBB) {
        record.portClass = line.portClass;
      }
    } else {
      record.portClass = line.portClass;
      record.portUnconfirmed = 0;
    }
    mergeCapturedFigures(universe, line.sector, heldClass, facts, line.figuresRead, time);
  }
  switch (read.stop) {
    case PortReadStop::END: break;
    case PortReadStop::BEYOND_UNIVERSE:
      reportSectorDataError(read.stopText, read.stopLine, EXCEEDS_UNIVERSE, universe.sectorCount);
    case PortReadStop::REPEATED_SECTOR:
      reportSectorDataError(read.stopText, read.stopLine, DUPLICATE_SECTOR_DATA);
    case PortReadStop::MALFORMED_LINE:
      // The line was taken (and counted) before its fields were looked at.
      count(read.stopSector);
      reportPortDataError(read.stopText, read.stopLine, MALFORMED_PORT_STRING);
    case PortReadStop::READ_FAILURE:
      reportLineFailure(PORT_FILE_READ_ERROR, read.failure, read.stopLine);
    case PortReadStop::CANCELLED:
      // A reading stopped from outside belongs to a run that is ending.
      throw std::logic_error("a cancelled port capture reading was merged");
  }
  showCount(read.lastFirstNumber);
  return read.summary;
}

PortFileSummary readPortFile(Universe& universe, std::istream& in, std::int64_t capturedAt) {
  return mergePortCapture(universe, readPortCapture(in, universe.sectorCount), capturedAt);
}

}  // namespace covescope
