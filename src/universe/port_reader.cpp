#include "universe/port_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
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

// A token of decimal digits only, at most `largest`; -1 for anything else
// (no digits, a sign or any other character, a value above largest however
// many digits it has). Read in one pass, stopping at the first character or
// value that rules the token out.
std::int64_t figure(std::string_view token, std::int64_t largest) {
  if (token.empty()) {
    return FACT_UNKNOWN;
  }
  std::int64_t value = 0;
  for (const char c : token) {
    const auto digit = static_cast<std::int64_t>(static_cast<unsigned char>(c)) - '0';
    if (digit < 0 || digit > 9) {
      return FACT_UNKNOWN;
    }
    value = value * 10 + digit;
    if (value > largest) {
      return FACT_UNKNOWN;
    }
  }
  return value;
}

// The amount and the percentage after the sign of a field: exactly two
// blank-separated numbers, after a sign that is a blank or BUY_SIGN (any
// other character there says the line is not laid out as the listing is).
// False when they are not, both left unknown.
bool readFigures(std::string_view field, unsigned index, SectorFacts& facts) {
  const std::size_t at = signPosition(index);
  if (at >= field.size() || (field[at] != ' ' && field[at] != BUY_SIGN)) {
    return false;
  }
  TokenCursor cursor{field, at + 1};
  const std::string_view amountToken = nextToken(cursor, SPACE_SEPARATORS);
  const std::string_view percentToken = nextToken(cursor, SPACE_SEPARATORS);
  const std::int64_t amount = figure(amountToken, LARGEST_AMOUNT);
  const std::int64_t percent = figure(percentToken, LARGEST_PERCENT);
  if (amount == FACT_UNKNOWN || percent == FACT_UNKNOWN ||
      !nextToken(cursor, SPACE_SEPARATORS).empty()) {
    return false;
  }
  facts.portAmount[index] = static_cast<std::int32_t>(amount);
  facts.portPercent[index] = static_cast<std::int8_t>(percent);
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

PortFileSummary readPortFile(Universe& universe, std::istream& in, std::int64_t capturedAt) {
  const std::uint32_t sectorCount = universe.sectorCount;
  const std::int32_t time = factsTime(capturedAt);
  unsigned sinceShown = 0;
  PortFileSummary summary;
  // Numbers of data lines strictly increase; 0 lets any first sector pass.
  std::uint16_t previousSector = 0;
  const std::uint32_t lastFirstNumber =
      readListing(in, PORT_FILE_READ_ERROR, [&](ListingLine& listing) {
        if (listing.sector > sectorCount) {
          reportSectorDataError(listing.first, listing.number, EXCEEDS_UNIVERSE,
                                universe.sectorCount);
        }
        const auto sector = static_cast<std::uint16_t>(listing.sector);
        if (sector <= previousSector) {
          reportSectorDataError(listing.first, listing.number, DUPLICATE_SECTOR_DATA);
        }
        previousSector = sector;
        ++summary.accepted;

        if (++sinceShown == PORT_PROGRESS_STEP) {
          sinceShown = 0;
          showCount(sector);
        }

        // The fields begin after the one blank that ends the sector number.
        const std::string_view line = listing.text;
        const std::size_t numberEnd = listing.cursor.position;
        TokenCursor fields{line, numberEnd < line.size() ? numberEnd + 1 : numberEnd};
        unsigned signs = 0;
        SectorFacts facts;
        unsigned figuresRead = 0;
        for (unsigned index = 0; index < COMMODITY_FIELDS; ++index) {
          const std::string_view field = nextToken(fields, FIELD_SEPARATORS);
          if (field.empty()) {
            reportPortDataError(line.substr(0, numberEnd), listing.number, MALFORMED_PORT_STRING);
          }
          signs = (signs << 1) | (fieldBuys(field, index) ? 1U : 0U);
          figuresRead += readFigures(field, index, facts) ? 1U : 0U;
        }
        const std::uint8_t portClass = PORT_CLASS_BY_SIGNS[signs];
        if (figuresRead < COMMODITY_FIELDS && summary.unreadFigureLines++ == 0) {
          summary.firstUnreadFigureLine = listing.number;
        }

        // The Stardock is listed as a port buying all three commodities, so a
        // BBB line for the known Stardock sector confirms it and keeps class 9;
        // any other class means another port stands there now.
        Sector& record = sectorAt(universe, sector);
        record.knownFrom |= KNOWN_FROM_PORT_CAPTURE;
        const std::uint8_t heldClass = record.portClass;
        if (record.portClass == PORT_STARDOCK) {
          if (portClass != PORT_BBB) {
            record.portClass = portClass;
          }
        } else {
          record.portClass = portClass;
          record.portUnconfirmed = 0;
        }
        mergeCapturedFigures(universe, sector, heldClass, facts, figuresRead, time);
      });
  showCount(lastFirstNumber);
  return summary;
}

}  // namespace covescope
