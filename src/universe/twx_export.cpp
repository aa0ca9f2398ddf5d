#include "universe/twx_export.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/console.h"
#include "base/errors.h"
#include "universe/universe.h"

namespace covescope {

namespace {

// Progress is shown every this many records, as for the database.
constexpr std::uint32_t PROGRESS_STEP = 100;
// Records are read and written this many at a time: few stream calls, and a
// buffer of bounded size whatever the file claims.
constexpr std::size_t RECORDS_PER_BLOCK = 256;
constexpr std::size_t BLOCK_SIZE = RECORDS_PER_BLOCK * TWX_RECORD_SIZE;
// "Unknown" in the fields of one and two bytes.
constexpr std::int8_t UNKNOWN_BYTE = -1;
constexpr std::int16_t UNKNOWN_SHORT = -1;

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

std::uint8_t portClassOf(const HeaderSectors& named, std::uint16_t k, std::int8_t info) {
  if (k == named.stardock) {
    return PORT_STARDOCK;
  }
  if (k == named.class0[0] || k == named.class0[1]) {
    return PORT_CLASS0;
  }
  if (info >= 1 && info <= 8) {
    return static_cast<std::uint8_t>(info);
  }
  if (info == TWX_INFO_STARDOCK) {
    // Beside the header's Stardock the merge keeps it from being a second.
    return PORT_STARDOCK;
  }
  if (info == TWX_INFO_CLASS0 && k != TWX_SOL_SECTOR) {
    return PORT_CLASS0;
  }
  return PORT_NONE;
}

void readRecord(Universe& universe, SourceMerge& merge, const HeaderSectors& named, std::uint16_t k,
                const std::uint8_t* record, TwxReadResult& result) {
  const std::int8_t info = decodeBig8(record + TWX_RECORD_INFO);
  const std::uint8_t explored = isExplored(info) ? 1 : 0;
  const std::uint8_t portClass = mergeSectorReport(merge, k, explored, portClassOf(named, k, info));

  bool warpTaken = false;
  const std::uint32_t count = universe.sectorCount;
  for (unsigned place = 0; place < MAX_OUT_WARPS; ++place) {
    const std::int32_t target = decodeBig32(record + TWX_RECORD_WARPS + std::size_t{4} * place);
    if (target == 0) {
      break;
    }
    if (target < 0 || static_cast<std::uint32_t>(target) > count) {
      ++result.warpsOutsideUniverse;
      continue;
    }
    addWarp(universe, k, static_cast<std::uint16_t>(target));
    warpTaken = true;
  }
  if (explored != 0 || portClass != PORT_NONE || warpTaken) {
    sectorAt(universe, k).knownFrom |= KNOWN_FROM_TWX;
  }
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

void buildRecord(const Sector& sector, std::span<const Warp> warps, std::uint8_t* record) {
  std::fill(record, record + TWX_RECORD_SIZE, std::uint8_t{0});
  encodeBig8(record + TWX_RECORD_INFO, twxInfoOf(sector));
  encodeBig8(record + TWX_RECORD_NAVHAZ, UNKNOWN_BYTE);
  // Update times stay 0: see writeTwxExport.
  encodeBig32(record + TWX_RECORD_FIGHTERS, TWX_UNKNOWN);
  encodeBig16(record + TWX_RECORD_FIGHTER_OWNER, UNKNOWN_SHORT);
  encodeBig8(record + TWX_RECORD_FIGHTER_TYPE, UNKNOWN_BYTE);
  encodeBig8(record + TWX_RECORD_ANOMALY, UNKNOWN_BYTE);
  encodeBig16(record + TWX_RECORD_ARMID_MINES, UNKNOWN_SHORT);
  encodeBig16(record + TWX_RECORD_ARMID_OWNER, UNKNOWN_SHORT);
  encodeBig16(record + TWX_RECORD_LIMPET_MINES, UNKNOWN_SHORT);
  encodeBig16(record + TWX_RECORD_LIMPET_OWNER, UNKNOWN_SHORT);
  for (std::size_t i = 0; i < 3; ++i) {
    encodeBig32(record + TWX_RECORD_PORT_AMOUNTS + 4 * i, TWX_UNKNOWN);
    encodeBig8(record + TWX_RECORD_PORT_PERCENTS + i, UNKNOWN_BYTE);
  }
  encodeBig8(record + TWX_RECORD_WARP_COUNT, static_cast<std::int8_t>(warps.size()));
  for (std::size_t place = 0; place < warps.size(); ++place) {
    encodeBig32(record + TWX_RECORD_WARPS + std::size_t{4} * place, warps[place].sector);
  }
  encodeBig32(record + TWX_RECORD_DENSITY, TWX_UNKNOWN);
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
      claimClass0Slot(merge, named.class0[slot]);
    }
  }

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
                 result);
    }
  }
  result.stardock = endSourceMerge(merge);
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
  encodeBig32(header + TWX_HEADER_STARDOCK,
              headerSector(universe, universe.stardockSector, PORT_STARDOCK));
  encodeBig32(header + TWX_HEADER_SOL, TWX_SOL_SECTOR);
  encodeBig32(header + TWX_HEADER_ALPHA,
              headerSector(universe, universe.class0Sectors[0], PORT_CLASS0));
  encodeBig32(header + TWX_HEADER_RYLOS,
              headerSector(universe, universe.class0Sectors[1], PORT_CLASS0));

  // The checksum comes before the records it covers: a first pass builds
  // every record for its words only, so that the file can go to a pipe.
  std::uint32_t sum = xorWords(header, sizeof header);
  std::uint8_t record[TWX_RECORD_SIZE];
  for (std::uint32_t k = 1; k <= count; ++k) {
    buildRecord(sectorAt(universe, k), outWarpsOf(universe, k), record);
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
    buildRecord(sectorAt(universe, k), outWarpsOf(universe, k), block + filled);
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
