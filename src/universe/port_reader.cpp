#include "universe/port_reader.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "base/console.h"
#include "base/errors.h"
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
bool fieldBuys(std::string_view field, unsigned index) {
  const std::size_t signPosition = index == 0 ? 0 : 1;
  return signPosition < field.size() && field[signPosition] == BUY_SIGN;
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
    }
  }
}

std::uint64_t readPortFile(Universe& universe, std::istream& in) {
  const std::uint32_t sectorCount = universe.sectorCount;
  unsigned sinceShown = 0;
  std::uint64_t accepted = 0;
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
        ++accepted;

        if (++sinceShown == PORT_PROGRESS_STEP) {
          sinceShown = 0;
          showCount(sector);
        }

        // The fields begin after the one blank that ends the sector number.
        const std::string_view line = listing.text;
        const std::size_t numberEnd = listing.cursor.position;
        TokenCursor fields{line, numberEnd < line.size() ? numberEnd + 1 : numberEnd};
        unsigned signs = 0;
        for (unsigned index = 0; index < COMMODITY_FIELDS; ++index) {
          const std::string_view field = nextToken(fields, FIELD_SEPARATORS);
          if (field.empty()) {
            reportPortDataError(line.substr(0, numberEnd), listing.number, MALFORMED_PORT_STRING);
          }
          signs = (signs << 1) | (fieldBuys(field, index) ? 1U : 0U);
        }
        const std::uint8_t portClass = PORT_CLASS_BY_SIGNS[signs];

        // The Stardock is listed as a port buying all three commodities, so a
        // BBB line for the known Stardock sector confirms it and keeps class 9;
        // any other class means another port stands there now.
        Sector& record = sectorAt(universe, sector);
        record.knownFrom |= KNOWN_FROM_PORT_CAPTURE;
        if (record.portClass == PORT_STARDOCK) {
          if (portClass != PORT_BBB) {
            record.portClass = portClass;
          }
        } else {
          record.portClass = portClass;
          record.portUnconfirmed = 0;
        }
      });
  showCount(lastFirstNumber);
  return accepted;
}

}  // namespace covescope
