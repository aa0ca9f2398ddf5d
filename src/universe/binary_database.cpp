/*
 * Turns a universe into fixed-size records and back. checkDatabaseHeader judges the first bytes
 * and yields the sector count. readBinaryDatabase then takes the records in sector order, passing
 * each through readRecord, with one SourceMerge carried across the whole read. Writing goes the
 * other way through the encoders, record by record, so a record's place in the file is all that
 * tells its sector. The code after a failed check counts on the report functions not returning.
 */
#include "universe/binary_database.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "base/console.h"
#include "base/errors.h"
#include "base/version.h"
#include "universe/sector_merge.h"

namespace covescope {

namespace {

// Progress is shown every this many records.
constexpr std::uint32_t PROGRESS_STEP = 100;
// The 16-bit build keeps explored in one bit and the port class in four.
constexpr std::uint8_t NARROW_EXPLORED_MASK = 0x01;
constexpr std::uint8_t NARROW_PORT_CLASS_MASK = 0x0F;

void readRecord(Universe& universe, SourceMerge& merge, bool narrowFields, std::uint16_t k,
                const std::uint8_t* bytes) {
  const DatabaseRecord record = decodeDatabaseRecord(bytes);
  std::uint8_t explored = record.explored;
  std::uint8_t portClass = record.portClass;
  // Masked before the merge, so that nothing later sees the wide values: a port class byte of 0x1B
  // counts as 0x0B, an explored byte of 2 as 0.
  if (narrowFields) {
    explored &= NARROW_EXPLORED_MASK;
    portClass &= NARROW_PORT_CLASS_MASK;
  }
  portClass = mergeSectorReport(merge, k, explored, portClass);

  Sector& sector = sectorAt(universe, k);
  // Every sector has a record; only one that holds something tells of it.
  if (explored != 0 || portClass != PORT_NONE || record.warps[0] != 0) {
    // Looking at warps[0] alone is enough for records of writeBinaryDatabase, which fills the
    // places from the front.
    sector.knownFrom |= KNOWN_FROM_DATABASE;
  }

  for (std::uint16_t target : record.warps) {
    // Tested before the target is used as a sector number, since noteInWarp is given it as one.
    if (target > universe.sectorCount) {
      reportSectorDataError(std::to_string(target), k, EXCEEDS_UNIVERSE, universe.sectorCount);
    }
    // A zero place is skipped and does not end the list: targets 5, 0, 9 give warps to 5 and 9.
    if (target == 0 || hasOutWarp(sector, target)) {
      // A known out-warp has its in-warp already (both sides are always added
      // together), so a repeat changes nothing.
      continue;
    }
    addOutWarp(sector, Warp{target, 0});
    // The out-warp was new, so the in-warp is too.
    noteInWarp(universe, k, target);
  }
}

void writeOrFail(std::ostream& out, const std::uint8_t* bytes, std::size_t length) {
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
  if (!out) {
    reportFileError(BINARY_WRITE_ERROR);
  }
}

}  // namespace

DatabaseHeader currentDatabaseHeader(std::uint16_t sectorCount) {
  return {static_cast<std::uint8_t>(VERSION_MAJOR), static_cast<std::uint8_t>(VERSION_MINOR),
          sectorCount};
}

void encodeDatabaseHeader(std::uint8_t* bytes, const DatabaseHeader& header) {
  std::fill(bytes, bytes + DATABASE_HEADER_SIZE, std::uint8_t{0});
  std::copy(std::begin(DATABASE_MAGIC), std::end(DATABASE_MAGIC), bytes + DATABASE_HEADER_MAGIC);
  bytes[DATABASE_HEADER_MAJOR] = header.major;
  bytes[DATABASE_HEADER_MINOR] = header.minor;
  // Low byte first: 1000 (0x03E8) is stored as E8 03.
  encodeLittle16(bytes + DATABASE_HEADER_SECTORS, header.sectorCount);
}

DatabaseHeader decodeDatabaseHeader(const std::uint8_t* bytes) {
  return {bytes[DATABASE_HEADER_MAJOR], bytes[DATABASE_HEADER_MINOR],
          decodeLittle16(bytes + DATABASE_HEADER_SECTORS)};
}

void encodeDatabaseRecord(std::uint8_t* bytes, const DatabaseRecord& record) {
  std::fill(bytes, bytes + DATABASE_RECORD_SIZE, std::uint8_t{0});
  bytes[DATABASE_RECORD_EXPLORED] = record.explored;
  bytes[DATABASE_RECORD_PORT_CLASS] = record.portClass;
  for (unsigned place = 0; place < MAX_OUT_WARPS; ++place) {
    // Place 5 lands at 4 + 2 * 5 = 14, the last two bytes of the record.
    encodeLittle16(bytes + DATABASE_RECORD_WARPS + std::size_t{2} * place, record.warps[place]);
  }
}

DatabaseRecord decodeDatabaseRecord(const std::uint8_t* bytes) {
  DatabaseRecord record;
  record.explored = bytes[DATABASE_RECORD_EXPLORED];
  record.portClass = bytes[DATABASE_RECORD_PORT_CLASS];
  for (unsigned place = 0; place < MAX_OUT_WARPS; ++place) {
    record.warps[place] = decodeLittle16(bytes + DATABASE_RECORD_WARPS + std::size_t{2} * place);
  }
  return record;
}

std::uint16_t checkDatabaseHeader(const std::uint8_t* bytes, std::size_t length,
                                  std::uint16_t requiredCount) {
  // The length comes first because every later test reads the header's bytes.
  if (length < DATABASE_HEADER_SIZE) {
    reportFileError(BINARY_FILE_INVALID, "shorter than a database header");
  }
  if (!std::equal(std::begin(DATABASE_MAGIC), std::end(DATABASE_MAGIC),
                  bytes + DATABASE_HEADER_MAGIC)) {
    reportFileError(BINARY_FILE_INVALID, "it does not begin as a database does");
  }
  const DatabaseHeader header = decodeDatabaseHeader(bytes);
  // Minor versions are compared within the oldest major only: 0.13 is refused, while 0.14 and 1.2
  // pass. That major is 0, which is why the message can spell it out.
  if (header.major == DATABASE_OLDEST_MAJOR && header.minor < DATABASE_OLDEST_MINOR) {
    reportFileError(BINARY_FILE_INVALID, "written by version 0." + std::to_string(header.minor) +
                                             ", whose layout this version cannot read");
  }
  const std::uint16_t count = header.sectorCount;
  // Zero means that no universe has set a count yet. Otherwise equality is the whole test, and the
  // minimum below is not applied.
  if (requiredCount != 0) {
    if (count != requiredCount) {
      reportFileError(BINARY_FILE_INVALID, "it holds " + std::to_string(count) +
                                               " sectors, the universe " +
                                               std::to_string(requiredCount));
    }
    return count;
  }
  if (count < DATABASE_MIN_SECTORS) {
    reportFileError(BINARY_FILE_INVALID,
                    "it holds " + std::to_string(count) + " sectors, fewer than 100");
  }
  return count;
}

StardockSummary readBinaryDatabase(Universe& universe, std::istream& in,
                                   const DatabaseReadOptions& options) {
  // Reading the header may have left the stream in a failed state, in which seekg would do
  // nothing.
  in.clear();
  in.seekg(static_cast<std::streamoff>(DATABASE_HEADER_SIZE), std::ios::beg);
  const std::uint32_t count = universe.sectorCount;
  std::uint8_t record[DATABASE_RECORD_SIZE];
  SourceMerge merge = beginSourceMerge(universe, mergeOptionsOf(options));
  // k is wider than a sector number: with 65535 sectors a 16-bit k would wrap to 0 and the loop
  // would never end.
  for (std::uint32_t k = 1; k <= count; ++k) {
    // A stream that could not even be positioned has no records to give.
    if (in.good()) {
      in.read(reinterpret_cast<char*>(record), DATABASE_RECORD_SIZE);
    }
    // A bad stream is not good either, so this test must precede the next for a failed read to be
    // told from a file that is too short.
    if (in.bad()) {
      reportFileError(SECTOR_FILE_READ_ERROR, "a read failed at record " + std::to_string(k));
    }
    // Reading exactly the last 16 bytes does not set the end-of-file state, so a complete final
    // record passes; a partial one fails here. Bytes after record N are not looked at.
    if (!in.good()) {
      reportFileError(BINARY_TOO_FEW_SECTORS, "it ends before record " + std::to_string(k) +
                                                  " of " + std::to_string(count));
    }
    if (k % PROGRESS_STEP == 0) {
      showCount(k);
    }
    readRecord(universe, merge, options.narrowFields, static_cast<std::uint16_t>(k), record);
  }
  // The merge is closed only after the last record, because a later record can still change which
  // sector is the Stardock.
  StardockSummary stardock = endSourceMerge(merge);
  showCount(count);
  return stardock;
}

void writeBinaryDatabase(const Universe& universe, std::ostream& out) {
  std::uint8_t header[DATABASE_HEADER_SIZE];
  encodeDatabaseHeader(header, currentDatabaseHeader(universe.sectorCount));
  writeOrFail(out, header, sizeof header);

  const std::uint32_t count = universe.sectorCount;
  for (std::uint32_t k = 1; k <= count; ++k) {
    if (k % PROGRESS_STEP == 0) {
      showCount(k);
    }
    const Sector& sector = sectorAt(universe, k);
    // Made anew for each sector, so places beyond its warps stay 0 and no target of the sector
    // before is left in them.
    DatabaseRecord record;
    // Reduced to 0 or 1 because a read with narrowFields keeps the lowest bit only: a stored 2
    // would come back as unexplored.
    record.explored = sector.explored != 0 ? 1 : 0;
    record.portClass = sector.portClass;
    const std::span<const Warp> warps = outWarpsOf(universe, k);
    for (std::size_t place = 0; place < warps.size(); ++place) {
      // Relies on a sector having no more than MAX_OUT_WARPS out-warps, the room in record.warps.
      record.warps[place] = warps[place].sector;
    }
    std::uint8_t bytes[DATABASE_RECORD_SIZE];
    encodeDatabaseRecord(bytes, record);
    writeOrFail(out, bytes, sizeof bytes);
  }
  // Shows the final figure when the count is no multiple of PROGRESS_STEP: 1234 sectors end on
  // 1200, then 1234.
  showCount(count);
}

}  // namespace covescope
