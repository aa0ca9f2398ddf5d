#include "universe/port_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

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

// A token of decimal digits only, at most `largest`; -1 for anything else.
// The unsigned conversion takes no sign, and a run of digits too long for it
// is out of range.
std::int64_t figure(std::string_view token, std::int64_t largest) {
  const char* const end = token.data() + token.size();
  std::uint64_t value = 0;
  const std::from_chars_result read = std::from_chars(token.data(), end, value);
  if (read.ec != std::errc() || read.ptr != end || value > static_cast<std::uint64_t>(largest)) {
    return FACT_UNKNOWN;
  }
  return static_cast<std::int64_t>(value);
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

namespace {

// A port line as parsed alone: its class and the figures of its three fields,
// when its sector is in the universe and all three fields are there; anything
// else is read by the whole line handling, which refuses it as it always did.
struct ParsedPortLine {
  std::int32_t amounts[COMMODITY_FIELDS] = {FACT_UNKNOWN, FACT_UNKNOWN, FACT_UNKNOWN};
  std::int8_t percents[COMMODITY_FIELDS] = {FACT_UNKNOWN, FACT_UNKNOWN, FACT_UNKNOWN};
  std::uint8_t portClass = 0;
  std::uint8_t figuresRead = 0;
  bool readWhole = true;
};

// The three commodity fields of a line, from the one blank that ends the
// sector number: its class, and the figures into facts. False when a field
// is missing.
bool readFields(const ListingLine& listing, std::uint8_t& portClass, SectorFacts& facts,
                unsigned& figuresRead) {
  const std::string_view line = listing.text;
  const std::size_t numberEnd = listing.cursor.position;
  TokenCursor fields{line, numberEnd < line.size() ? numberEnd + 1 : numberEnd};
  unsigned signs = 0;
  figuresRead = 0;
  for (unsigned index = 0; index < COMMODITY_FIELDS; ++index) {
    const std::string_view field = nextToken(fields, FIELD_SEPARATORS);
    if (field.empty()) {
      return false;
    }
    signs = (signs << 1) | (fieldBuys(field, index) ? 1U : 0U);
    figuresRead += readFigures(field, index, facts) ? 1U : 0U;
  }
  portClass = PORT_CLASS_BY_SIGNS[signs];
  return true;
}

class PortLines {
 public:
  using Parsed = ParsedPortLine;

  PortLines(Universe& universe, std::int32_t time)
      : universe_(universe), sectorCount_(universe.sectorCount), time_(time) {}

  const PortFileSummary& summary() const { return summary_; }

  void line(ListingLine& listing) {
    const auto sector = accept(listing);
    std::uint8_t portClass = 0;
    SectorFacts facts;
    unsigned figuresRead = 0;
    if (!readFields(listing, portClass, facts, figuresRead)) {
      reportPortDataError(listing.text.substr(0, listing.cursor.position), listing.number,
                          MALFORMED_PORT_STRING);
    }
    store(listing, sector, portClass, facts, figuresRead);
  }

  Parsed parse(ListingLine& listing) const {
    Parsed parsed;
    SectorFacts facts;
    unsigned figuresRead = 0;
    if (listing.sector > sectorCount_ ||
        !readFields(listing, parsed.portClass, facts, figuresRead)) {
      return parsed;
    }
    for (unsigned index = 0; index < COMMODITY_FIELDS; ++index) {
      parsed.amounts[index] = facts.portAmount[index];
      parsed.percents[index] = facts.portPercent[index];
    }
    parsed.figuresRead = static_cast<std::uint8_t>(figuresRead);
    parsed.readWhole = false;
    return parsed;
  }

  void apply(ListingLine& listing, const Parsed& parsed) {
    findFirstToken(listing);
    if (parsed.readWhole) {
      line(listing);
      return;
    }
    const auto sector = accept(listing);
    SectorFacts facts;
    for (unsigned index = 0; index < COMMODITY_FIELDS; ++index) {
      facts.portAmount[index] = parsed.amounts[index];
      facts.portPercent[index] = parsed.percents[index];
    }
    store(listing, sector, parsed.portClass, facts, parsed.figuresRead);
  }

  void beginBlock(std::size_t /*bytes*/) {}

 private:
  // The checks and counts of a line before its fields: its sector in the
  // universe and after the previous line's, the line counted and shown on
  // every PORT_PROGRESS_STEP-th.
  std::uint16_t accept(const ListingLine& listing) {
    if (listing.sector > sectorCount_) {
      reportSectorDataError(listing.first, listing.number, EXCEEDS_UNIVERSE, sectorCount_);
    }
    const auto sector = static_cast<std::uint16_t>(listing.sector);
    // Numbers of data lines strictly increase; 0 lets any first sector pass.
    if (sector <= previousSector_) {
      reportSectorDataError(listing.first, listing.number, DUPLICATE_SECTOR_DATA);
    }
    previousSector_ = sector;
    ++summary_.accepted;
    if (++sinceShown_ == PORT_PROGRESS_STEP) {
      sinceShown_ = 0;
      showCount(sector);
    }
    return sector;
  }

  void store(const ListingLine& listing, std::uint16_t sector, std::uint8_t portClass,
             SectorFacts& facts, unsigned figuresRead) {
    if (figuresRead < COMMODITY_FIELDS && summary_.unreadFigureLines++ == 0) {
      summary_.firstUnreadFigureLine = listing.number;
    }
    // The Stardock is listed as a port buying all three commodities, so a
    // BBB line for the known Stardock sector confirms it and keeps class 9;
    // any other class means another port stands there now.
    Sector& record = sectorAt(universe_, sector);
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
    mergeCapturedFigures(universe_, sector, heldClass, facts, figuresRead, time_);
  }

  Universe& universe_;
  std::uint32_t sectorCount_;
  std::int32_t time_;
  PortFileSummary summary_;
  std::uint16_t previousSector_ = 0;
  unsigned sinceShown_ = 0;
};

}  // namespace

PortFileSummary readPortFile(Universe& universe, std::istream& in, std::int64_t capturedAt,
                             const CaptureParsing& parsing) {
  PortLines reader(universe, factsTime(capturedAt));
  const std::uint32_t lastFirstNumber = readListing(in, PORT_FILE_READ_ERROR, parsing, reader);
  showCount(lastFirstNumber);
  return reader.summary();
}

}  // namespace covescope
