#include "universe/twx_export.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <vector>

#include "base/console.h"
#include "base/errors.h"
#include "universe/sector_facts.h"
#include "universe/universe.h"

namespace covescope {

namespace {

// Progress is shown every this many records, as for the database.
constexpr std::uint32_t PROGRESS_STEP = 100;
// Records are read and written this many at a time: few stream calls, and a
// buffer of bounded size whatever the file claims.
constexpr std::size_t RECORDS_PER_BLOCK = 256;
constexpr std::size_t BLOCK_SIZE = RECORDS_PER_BLOCK * TWX_RECORD_SIZE;
// "Unknown" in a field of one byte.
constexpr std::int8_t UNKNOWN_BYTE = -1;

std::uint64_t exportSize(std::uint32_t sectors) {
  return TWX_HEADER_SIZE + std::uint64_t{TWX_RECORD_SIZE} * sectors;
}

// Reads up to length bytes; returns how many came. Sets failed on a read
// failure (not on the end of the input).
std::size_t readSome(std::istream& in, std::uint8_t* bytes, std::size_t length, bool& failed) {
  in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(length));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (in.bad()) {
    failed = true;
  }
  return got;
}

bool rewind(std::istream& in) {
  in.clear();
  in.seekg(0, std::ios::beg);
  return !in.fail();
}

// A special sector named in the header: a sector of the universe, or 0.
std::uint16_t namedSector(const std::uint8_t* header, std::size_t offset, std::uint32_t count) {
  const std::int32_t n = decodeBig32(header + offset);
  return n >= 1 && static_cast<std::uint32_t>(n) <= count ? static_cast<std::uint16_t>(n) : 0;
}

// The proxies write their own "unknown" word for a Stardock they have not
// found: 65535 (or 0, or the format's -1).
constexpr std::int32_t TWX_STARDOCK_NOT_SET = 65535;

// The header's Stardock, 0 when it names none. A header of 65535 names none
// either: the proxies write it for "not set", so only sector 65535's own
// record can make that sector the Stardock (being the last record read, a
// Stardock there is the one kept).
std::uint16_t namedStardock(const std::uint8_t* header, std::uint32_t count) {
  if (decodeBig32(header + TWX_HEADER_STARDOCK) == TWX_STARDOCK_NOT_SET) {
    return 0;
  }
  return namedSector(header, TWX_HEADER_STARDOCK, count);
}

bool isExplored(std::int8_t info) {
  return (info >= TWX_INFO_CLASS0 && info <= TWX_INFO_NO_PORT) || info == TWX_INFO_DESTROYED;
}

// What the header says of the special sectors, each 0 when it names none.
struct HeaderSectors {
  std::uint16_t stardock = 0;
  std::uint16_t class0[2] = {0, 0};  // Alpha Centauri, Rylos
};

// The port an info code gives sector k read on its own.
std::uint8_t portOfInfo(std::int8_t info, std::uint32_t k) {
  if (info >= 1 && info <= 8) {
    return static_cast<std::uint8_t>(info);
  }
  if (info == TWX_INFO_STARDOCK) {
    return PORT_STARDOCK;
  }
  if (info == TWX_INFO_CLASS0 && k != TWX_SOL_SECTOR) {
    return PORT_CLASS0;
  }
  return PORT_NONE;
}

// The port of sector k in a record: the sectors the header names first, then
// the record's own info code.
std::uint8_t portClassOf(const HeaderSectors& named, std::uint16_t k, std::int8_t info) {
  if (k == named.stardock) {
    return PORT_STARDOCK;
  }
  if (k == named.class0[0] || k == named.class0[1]) {
    return PORT_CLASS0;
  }
  // A Stardock code beside the header's own: the merge keeps it from being
  // a second.
  return portOfInfo(info, k);
}

// How the records' facts go into the universe. When it held none as the read
// began, each record's facts go straight to their place: the merge rule takes
// whatever is given where nothing is held, so that is the rule's result, at a
// fraction of its cost; a record that gives nothing (SectorFacts{}) takes no
// place, which reads the same. Otherwise by the rule.
struct FactsReading {
  bool fresh = false;
  std::uint32_t records = 0;  // in the export
};

void readFacts(Universe& universe, std::uint16_t k, const std::uint8_t* record,
               const FactsReading& reading) {
  const SectorFacts facts = decodeTwxFacts(record);
  if (!reading.fresh) {
    mergeSectorFacts(universe, k, facts);
    return;
  }
  if (facts.sectorFrom == 0 && facts.portFrom == 0) {
    return;  // neither group gives anything: SectorFacts{}
  }
  if (!holdsSectorFacts(universe)) {
    // Each record from here on may give facts.
    reserveFactRecords(universe, reading.records - k + 1U);
  }
  factsToWrite(universe, k) = facts;
}

// The order of clean warp places (TwxRecordAsRead::warpOrder). Places in
// ascending order, as the game lists them, are the common case: their ranks
// are 0, 1, 2 ... and there can be no repeat among them.
constexpr std::uint32_t ascendingOrderOf(unsigned used) {
  std::uint32_t order = used;
  for (unsigned place = 0; place < used; ++place) {
    order |= std::uint32_t{place} << (3 + 3 * place);
  }
  return order;
}
constexpr std::uint32_t ASCENDING_ORDER[MAX_OUT_WARPS + 1] = {
    ascendingOrderOf(0), ascendingOrderOf(1), ascendingOrderOf(2), ascendingOrderOf(3),
    ascendingOrderOf(4), ascendingOrderOf(5), ascendingOrderOf(6)};

// The order of places in any other order; false when one repeats.
bool placeOrder(const std::int32_t* places, unsigned used, std::uint32_t& order) {
  order = used;
  for (unsigned place = 0; place < used; ++place) {
    std::uint32_t rank = 0;
    for (unsigned other = 0; other < used; ++other) {
      if (other != place && places[other] == places[place]) {
        return false;
      }
      rank += places[other] < places[place] ? 1U : 0U;
    }
    order |= rank << (3 + 3 * place);
  }
  return true;
}

void readRecord(Universe& universe, SourceMerge& merge, const HeaderSectors& named, std::uint16_t k,
                const std::uint8_t* record, const FactsReading& facts, TwxReadResult& result) {
  const std::int8_t info = decodeBig8(record + TWX_RECORD_INFO);
  const std::uint8_t explored = isExplored(info) ? 1 : 0;
  const std::uint8_t portClass = mergeSectorReport(merge, k, explored, portClassOf(named, k, info));

  // The warps up to the first 0; the places are kept, with whether they are
  // clean (every number in the universe, only zeros after the first 0, none
  // repeated) and in ascending order, for what the record said.
  static constexpr std::uint8_t NO_PLACES[4 * MAX_OUT_WARPS] = {};
  std::int32_t places[MAX_OUT_WARPS];
  unsigned used = 0;
  bool clean = true;
  bool ascending = true;
  const std::uint32_t count = universe.sectorCount;
  for (unsigned place = 0; place < MAX_OUT_WARPS; ++place) {
    const std::uint8_t* at = record + TWX_RECORD_WARPS + std::size_t{4} * place;
    const std::int32_t target = decodeBig32(at);
    if (target == 0) {
      const std::size_t rest = std::size_t{4} * (MAX_OUT_WARPS - place);
      clean = clean && std::memcmp(at, NO_PLACES, rest) == 0;
      break;
    }
    if (target < 0 || static_cast<std::uint32_t>(target) > count) {
      ++result.warpsOutsideUniverse;
      clean = false;
      continue;
    }
    ascending = ascending && (used == 0 || target > places[used - 1]);
    places[used++] = target;
    addWarp(universe, k, static_cast<std::uint16_t>(target));
  }
  if (explored != 0 || portClass != PORT_NONE || used != 0) {
    sectorAt(universe, k).knownFrom |= KNOWN_FROM_TWX;
  }

  TwxRecordAsRead kept;
  kept.info = info;
  kept.warpCount = decodeBig8(record + TWX_RECORD_WARP_COUNT);
  kept.flags = TWX_RECORD_READ;
  if (clean && ascending) {
    kept.warpOrder = ASCENDING_ORDER[used];
  } else {
    clean = clean && placeOrder(places, used, kept.warpOrder);
  }
  if (clean) {
    kept.flags |= TWX_RECORD_WARPS_CLEAN;
  } else {
    kept.warpOrder = 0;
  }
  universe.facts.twxRecords.push_back(kept);
  readFacts(universe, k, record, facts);
}

void writeOrFail(std::ostream& out, const std::uint8_t* bytes, std::size_t length) {
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
  if (!out) {
    reportFileError(TWX_WRITE_ERROR);
  }
}

// A special sector for the header: only one whose own record holds that
// port, so that the header never contradicts the records.
std::int32_t headerSector(const Universe& universe, std::uint16_t n, std::uint8_t portClass) {
  if (n == 0 || n > universe.sectorCount || sectorAt(universe, n).portClass != portClass) {
    return TWX_UNKNOWN;
  }
  return n;
}

// The header's Stardock, Alpha Centauri and Rylos words as this program
// writes them from the universe.
void ownHeaderWords(const Universe& universe, std::int32_t (&words)[3]) {
  words[0] = headerSector(universe, universe.stardockSector, PORT_STARDOCK);
  words[1] = headerSector(universe, universe.class0Sectors[0], PORT_CLASS0);
  words[2] = headerSector(universe, universe.class0Sectors[1], PORT_CLASS0);
}

// The info code that stands for a sector: its port class (the Stardock 9, a
// Class 0 port 0), else 10 when explored and 11 when not.
std::int8_t twxInfoOf(const Sector& sector) {
  if (sector.portClass >= 1 && sector.portClass <= 8) {
    return static_cast<std::int8_t>(sector.portClass);
  }
  if (sector.portClass == PORT_STARDOCK) {
    return TWX_INFO_STARDOCK;
  }
  if (sector.portClass == PORT_CLASS0) {
    return TWX_INFO_CLASS0;
  }
  // No port (or a damaged class no port code stands for).
  return sector.explored != 0 ? TWX_INFO_NO_PORT : TWX_INFO_NOT_SEEN;
}

// The code an export read gave sector k, while it still says what the
// universe holds there (its port and whether it is explored): Sol's 0, "not
// seen", "destroyed", "under construction", "no data" come back as read.
// Otherwise the code of the universe's own state.
std::int8_t recordInfo(const Sector& sector, std::uint32_t k, const TwxRecordAsRead* kept) {
  if (kept != nullptr && (kept->flags & TWX_RECORD_READ) != 0 &&
      (sector.explored != 0) == isExplored(kept->info) &&
      sector.portClass == portOfInfo(kept->info, k)) {
    return kept->info;
  }
  return twxInfoOf(sector);
}

// The places an export gave a sector's warps, in its order, while they are
// still its out-warps (as many as there were places: no input takes a warp
// away). False when they are not.
bool placesAsRead(const TwxRecordAsRead& kept, std::span<const Warp> warps,
                  std::uint16_t (&places)[MAX_OUT_WARPS]) {
  const std::size_t used = kept.warpOrder & 7U;
  if ((kept.flags & TWX_RECORD_WARPS_CLEAN) == 0 || used != warps.size()) {
    return false;
  }
  std::uint16_t ascending[MAX_OUT_WARPS];
  for (std::size_t i = 0; i < used; ++i) {
    ascending[i] = warps[i].sector;
  }
  std::sort(ascending, ascending + used);
  for (std::size_t place = 0; place < used; ++place) {
    places[place] = ascending[(kept.warpOrder >> (3 + 3 * place)) & 7U];
  }
  return true;
}

void buildRecord(const Universe& universe, std::uint32_t k, std::uint8_t* record) {
  const Sector& sector = sectorAt(universe, k);
  const std::span<const Warp> warps = outWarpsOf(universe, k);
  const TwxRecordAsRead* kept =
      universe.facts.twxRecords.empty() ? nullptr : &universe.facts.twxRecords[k - 1];
  const SectorFacts* facts = sectorFactsOf(universe, k);

  std::fill(record, record + TWX_RECORD_SIZE, std::uint8_t{0});
  encodeTwxFacts(record, facts != nullptr ? *facts : SectorFacts{});
  encodeBig8(record + TWX_RECORD_INFO, recordInfo(sector, k, kept));
  std::uint16_t places[MAX_OUT_WARPS];
  if (kept != nullptr && placesAsRead(*kept, warps, places)) {
    // The warps the export gave, in its order and with its count.
    encodeBig8(record + TWX_RECORD_WARP_COUNT, kept->warpCount);
    for (std::size_t place = 0; place < warps.size(); ++place) {
      encodeBig32(record + TWX_RECORD_WARPS + std::size_t{4} * place, places[place]);
    }
    return;
  }
  // -1 for none, as the proxies write it.
  encodeBig8(record + TWX_RECORD_WARP_COUNT,
             warps.empty() ? UNKNOWN_BYTE : static_cast<std::int8_t>(warps.size()));
  for (std::size_t place = 0; place < warps.size(); ++place) {
    encodeBig32(record + TWX_RECORD_WARPS + std::size_t{4} * place, warps[place].sector);
  }
}

// Keeps the header's special sector words as read, with the sectors the
// reader took them to name, for writeHeaderSectors.
void keepHeader(Universe& universe, const std::uint8_t* header, const HeaderSectors& named) {
  TwxHeaderAsRead& kept = universe.facts.twxHeader;
  kept.read = true;
  kept.stardock = decodeBig32(header + TWX_HEADER_STARDOCK);
  kept.sol = decodeBig32(header + TWX_HEADER_SOL);
  kept.alpha = decodeBig32(header + TWX_HEADER_ALPHA);
  kept.rylos = decodeBig32(header + TWX_HEADER_RYLOS);
  kept.named[0] = named.stardock;
  kept.named[1] = named.class0[0];
  kept.named[2] = named.class0[1];
  ownHeaderWords(universe, kept.afterRead);
}

// The header's special sectors. Each of an export read comes back as read
// while it says what this program would write: a word that named a sector
// names the one this program would write there; one that named none, while
// that special sector is still the one the export left (the records say it
// with their codes 9 and 0). Otherwise this program's own word. Sol as read,
// or 1.
void writeHeaderSectors(const Universe& universe, std::uint8_t* header) {
  std::int32_t words[3];
  ownHeaderWords(universe, words);
  const TwxHeaderAsRead& kept = universe.facts.twxHeader;
  const std::int32_t asRead[3] = {kept.stardock, kept.alpha, kept.rylos};
  constexpr std::size_t OFFSETS[3] = {TWX_HEADER_STARDOCK, TWX_HEADER_ALPHA, TWX_HEADER_RYLOS};
  for (std::size_t i = 0; i < 3; ++i) {
    const bool stands = kept.read && (kept.named[i] != 0 ? kept.named[i] == words[i]
                                                         : kept.afterRead[i] == words[i]);
    encodeBig32(header + OFFSETS[i], stands ? asRead[i] : words[i]);
  }
  encodeBig32(header + TWX_HEADER_SOL, kept.read ? kept.sol : TWX_SOL_SECTOR);
}

}  // namespace

std::uint32_t xorWords(const std::uint8_t* bytes, std::size_t length) {
  // XOR works byte by byte, so the words are taken in the machine's order
  // (eight bytes at a time, which the compiler can widen further) and the
  // four byte lanes of the result read big-endian at the end.
  std::uint64_t wide = 0;
  std::size_t at = 0;
  for (; at + 8 <= length; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, sizeof word);
    wide ^= word;
  }
  std::uint32_t lanes = static_cast<std::uint32_t>(wide) ^ static_cast<std::uint32_t>(wide >> 32);
  for (; at + 4 <= length; at += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes + at, sizeof word);
    lanes ^= word;
  }
  std::uint8_t laneBytes[4];
  std::memcpy(laneBytes, &lanes, sizeof lanes);
  return static_cast<std::uint32_t>(decodeBig32(laneBytes));
}

// The byte ranges decodeTwxFacts tests: the sector group's fields from the
// fighters to the limpet owner, and the port's amounts and percentages, lie
// side by side.
static_assert(TWX_RECORD_FIGHTERS + 16 == TWX_RECORD_PORT_AMOUNTS &&
              TWX_RECORD_LIMPET_OWNER + 2 == TWX_RECORD_PORT_AMOUNTS &&
              TWX_RECORD_PORT_PERCENTS + 3 == TWX_RECORD_WARP_COUNT);

SectorFacts decodeTwxFacts(const std::uint8_t* record) {
  SectorFacts facts;
  facts.sectorUpdate = decodeBig32(record + TWX_RECORD_SECTOR_UPDATE);
  facts.fighters = decodeBig32(record + TWX_RECORD_FIGHTERS);
  facts.density = decodeBig32(record + TWX_RECORD_DENSITY);
  facts.armidMines = decodeBig16(record + TWX_RECORD_ARMID_MINES);
  facts.limpetMines = decodeBig16(record + TWX_RECORD_LIMPET_MINES);
  facts.fighterOwner = decodeBig16(record + TWX_RECORD_FIGHTER_OWNER);
  facts.armidOwner = decodeBig16(record + TWX_RECORD_ARMID_OWNER);
  facts.limpetOwner = decodeBig16(record + TWX_RECORD_LIMPET_OWNER);
  facts.fighterType = decodeBig8(record + TWX_RECORD_FIGHTER_TYPE);
  facts.anomaly = decodeBig8(record + TWX_RECORD_ANOMALY);
  facts.navHaz = decodeBig8(record + TWX_RECORD_NAVHAZ);
  facts.portUpdate = decodeBig32(record + TWX_RECORD_PORT_UPDATE);
  for (std::size_t c = 0; c < COMMODITY_COUNT; ++c) {
    facts.portAmount[c] = decodeBig32(record + TWX_RECORD_PORT_AMOUNTS + 4 * c);
    facts.portPercent[c] = decodeBig8(record + TWX_RECORD_PORT_PERCENTS + c);
  }
  // A group gives something unless every field is -1 (all bytes 0xFF) and
  // its time 0: tested on the bytes, which is the same and cheaper.
  static constexpr std::uint8_t NONE[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  static constexpr std::uint8_t NEVER[4] = {0, 0, 0, 0};
  const bool sectorNone = record[TWX_RECORD_NAVHAZ] == 0xFF &&
                          std::memcmp(record + TWX_RECORD_SECTOR_UPDATE, NEVER, 4) == 0 &&
                          std::memcmp(record + TWX_RECORD_FIGHTERS, NONE, 16) == 0 &&
                          std::memcmp(record + TWX_RECORD_DENSITY, NONE, 4) == 0;
  const bool portNone = std::memcmp(record + TWX_RECORD_PORT_AMOUNTS, NONE, 15) == 0 &&
                        std::memcmp(record + TWX_RECORD_PORT_UPDATE, NEVER, 4) == 0;
  facts.sectorFrom = sectorNone ? 0 : FACTS_FROM_TWX;
  facts.portFrom = portNone ? 0 : FACTS_FROM_TWX;
  return facts;
}

void encodeTwxFacts(std::uint8_t* record, const SectorFacts& facts) {
  encodeBig32(record + TWX_RECORD_SECTOR_UPDATE, facts.sectorUpdate);
  encodeBig32(record + TWX_RECORD_FIGHTERS, facts.fighters);
  encodeBig32(record + TWX_RECORD_DENSITY, facts.density);
  encodeBig16(record + TWX_RECORD_ARMID_MINES, facts.armidMines);
  encodeBig16(record + TWX_RECORD_LIMPET_MINES, facts.limpetMines);
  encodeBig16(record + TWX_RECORD_FIGHTER_OWNER, facts.fighterOwner);
  encodeBig16(record + TWX_RECORD_ARMID_OWNER, facts.armidOwner);
  encodeBig16(record + TWX_RECORD_LIMPET_OWNER, facts.limpetOwner);
  encodeBig8(record + TWX_RECORD_FIGHTER_TYPE, facts.fighterType);
  encodeBig8(record + TWX_RECORD_ANOMALY, facts.anomaly);
  encodeBig8(record + TWX_RECORD_NAVHAZ, facts.navHaz);
  encodeBig32(record + TWX_RECORD_PORT_UPDATE, facts.portUpdate);
  for (std::size_t c = 0; c < COMMODITY_COUNT; ++c) {
    encodeBig32(record + TWX_RECORD_PORT_AMOUNTS + 4 * c, facts.portAmount[c]);
    encodeBig8(record + TWX_RECORD_PORT_PERCENTS + c, facts.portPercent[c]);
  }
}

TwxCheck checkTwxExport(std::istream& in, std::uint16_t requiredCount) {
  TwxCheck check;
  bool failed = false;
  if (!rewind(in)) {
    check.fault = TwxFault::READ_FAILURE;
    return check;
  }
  std::uint8_t header[TWX_HEADER_SIZE];
  const std::size_t got = readSome(in, header, sizeof header, failed);
  if (failed) {
    check.fault = TwxFault::READ_FAILURE;
    return check;
  }
  if (got < sizeof TWX_ID || std::memcmp(header + TWX_HEADER_ID, TWX_ID, sizeof TWX_ID) != 0) {
    check.fault = TwxFault::WRONG_ID;
    return check;
  }
  if (got < TWX_HEADER_SIZE) {
    check.fault = TwxFault::SHORT_HEADER;
    return check;
  }
  const std::int32_t version = decodeBig32(header + TWX_HEADER_VERSION);
  if (version != TWX_VERSION) {
    check.fault = TwxFault::WRONG_VERSION;
    check.found = version;
    return check;
  }
  const std::int32_t sectors = decodeBig32(header + TWX_HEADER_SECTORS);
  if (sectors < TWX_MIN_SECTORS || sectors > TWX_MAX_SECTORS) {
    check.fault = TwxFault::SECTOR_COUNT_OUT_OF_RANGE;
    check.found = sectors;
    return check;
  }
  if (requiredCount != 0 && sectors != requiredCount) {
    check.fault = TwxFault::SIZE_MISMATCH;
    check.found = sectors;
    check.required = requiredCount;
    return check;
  }

  std::uint32_t sum = xorWords(header, sizeof header);
  const auto count = static_cast<std::uint32_t>(sectors);
  std::uint64_t remaining = exportSize(count) - TWX_HEADER_SIZE;
  std::uint64_t recordBytes = 0;
  std::uint8_t block[BLOCK_SIZE];
  while (remaining > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, BLOCK_SIZE));
    const std::size_t came = readSome(in, block, want, failed);
    if (failed) {
      check.fault = TwxFault::READ_FAILURE;
      return check;
    }
    sum ^= xorWords(block, came);
    recordBytes += came;
    remaining -= came;
    if (came < want) {
      check.fault = TwxFault::TOO_FEW_RECORDS;
      check.found = static_cast<std::int64_t>(recordBytes / TWX_RECORD_SIZE);
      return check;
    }
  }
  if (sum != 0) {
    check.fault = TwxFault::BAD_CHECKSUM;
    return check;
  }
  check.sectorCount = static_cast<std::uint16_t>(count);
  return check;
}

std::string describeTwxFault(const TwxCheck& check) {
  const std::string found = std::to_string(check.found);
  switch (check.fault) {
    case TwxFault::NONE: return "a valid TWX export file";
    case TwxFault::WRONG_ID: return "not a TWX export file: it does not begin with \"TWEX\"";
    case TwxFault::SHORT_HEADER: return "the file ends inside its 256-byte header";
    case TwxFault::WRONG_VERSION:
      return "version " + found + " of the TWX export format; only version 1 is read";
    case TwxFault::SECTOR_COUNT_OUT_OF_RANGE:
      return "sector count " + found + " is outside 100 to 65535";
    case TwxFault::SIZE_MISMATCH:
      return "sector count " + found + " differs from the universe of " +
             std::to_string(check.required) + " sectors";
    case TwxFault::TOO_FEW_RECORDS:
      return "the file ends after " + found + " whole sector records, before the last";
    case TwxFault::BAD_CHECKSUM: return "the checksum does not match the contents";
    case TwxFault::READ_FAILURE: return "the file could not be read";
  }
  return {};
}

TwxReadResult readTwxExport(Universe& universe, std::istream& in, const MergeOptions& options) {
  TwxReadResult result;
  bool failed = false;
  const std::uint32_t count = universe.sectorCount;
  std::uint8_t header[TWX_HEADER_SIZE];
  if (!rewind(in)) {
    reportFileError(SECTOR_FILE_READ_ERROR);
  }
  if (readSome(in, header, sizeof header, failed) < sizeof header) {
    reportFileError(failed ? SECTOR_FILE_READ_ERROR : TWX_FILE_INVALID);
  }
  if (decodeBig32(header + TWX_HEADER_SECTORS) != static_cast<std::int32_t>(count)) {
    reportFileError(TWX_FILE_INVALID);
  }

  HeaderSectors named;
  named.stardock = namedStardock(header, count);
  SourceMerge merge = beginSourceMerge(universe, options);
  if (named.stardock != 0) {
    claimStardock(merge, named.stardock);
  }
  for (int slot = 0; slot < 2; ++slot) {
    const std::size_t offset = slot == 0 ? TWX_HEADER_ALPHA : TWX_HEADER_RYLOS;
    const std::uint16_t n = namedSector(header, offset, count);
    if (n != TWX_SOL_SECTOR && n != named.stardock) {
      named.class0[slot] = n;
    }
    if (named.class0[slot] != 0) {
      claimClass0Slot(merge, named.class0[slot], slot);
    }
  }

  universe.facts.twxRecords.clear();
  universe.facts.twxRecords.reserve(count);
  FactsReading facts;
  facts.fresh = !holdsSectorFacts(universe);
  facts.records = count;
  std::uint8_t block[BLOCK_SIZE];
  std::uint32_t k = 1;
  while (k <= count) {
    const std::size_t records = std::min<std::size_t>(RECORDS_PER_BLOCK, count - k + 1);
    const std::size_t want = records * TWX_RECORD_SIZE;
    if (readSome(in, block, want, failed) < want) {
      reportFileError(failed ? SECTOR_FILE_READ_ERROR : TWX_FILE_INVALID);
    }
    for (std::size_t i = 0; i < records; ++i, ++k) {
      if (k % PROGRESS_STEP == 0) {
        showCount(k);
      }
      readRecord(universe, merge, named, static_cast<std::uint16_t>(k), block + i * TWX_RECORD_SIZE,
                 facts, result);
    }
  }
  result.stardock = endSourceMerge(merge);
  keepHeader(universe, header, named);
  showCount(count);
  return result;
}

void writeTwxExport(const Universe& universe, std::ostream& out, std::int64_t createdAt) {
  const std::uint32_t count = universe.sectorCount;
  std::uint8_t header[TWX_HEADER_SIZE] = {};
  std::memcpy(header + TWX_HEADER_ID, TWX_ID, sizeof TWX_ID);
  // The field holds 32 bits: a time beyond them is written as the latest it
  // can hold rather than wrapped into the past.
  const std::int64_t seconds =
      std::clamp<std::int64_t>(createdAt, 0, std::numeric_limits<std::int32_t>::max());
  encodeBig32(header + TWX_HEADER_TIME, static_cast<std::int32_t>(seconds));
  encodeBig32(header + TWX_HEADER_VERSION, TWX_VERSION);
  encodeBig32(header + TWX_HEADER_SECTORS, static_cast<std::int32_t>(count));
  writeHeaderSectors(universe, header);

  // The checksum comes before the records it covers: a first pass builds
  // every record for its words only, so that the file can go to a pipe.
  std::uint32_t sum = xorWords(header, sizeof header);
  std::uint8_t record[TWX_RECORD_SIZE];
  for (std::uint32_t k = 1; k <= count; ++k) {
    buildRecord(universe, k, record);
    sum ^= xorWords(record, sizeof record);
  }
  encodeBig32(header + TWX_HEADER_CHECKSUM, static_cast<std::int32_t>(sum));
  writeOrFail(out, header, sizeof header);

  std::uint8_t block[BLOCK_SIZE];
  std::size_t filled = 0;
  for (std::uint32_t k = 1; k <= count; ++k) {
    if (k % PROGRESS_STEP == 0) {
      showCount(k);
    }
    buildRecord(universe, k, block + filled);
    filled += TWX_RECORD_SIZE;
    if (filled == BLOCK_SIZE || k == count) {
      writeOrFail(out, block, filled);
      filled = 0;
    }
  }
  out.flush();
  if (!out) {
    reportFileError(TWX_WRITE_ERROR);
  }
  showCount(count);
}

}  // namespace covescope
