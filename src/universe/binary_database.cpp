#include "universe/binary_database.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/console.h"
#include "base/errors.h"
#include "base/replace_file.h"
#include "base/version.h"
#include "universe/sector_merge.h"

namespace covescope {

namespace {

// The oldest format this program still reads: 0.14 laid out the records as
// they are today; anything older is a different layout.
constexpr std::uint8_t OLDEST_READABLE_MINOR = 14;
constexpr std::uint16_t MIN_DATABASE_SECTORS = 100;
// Progress is shown every this many records.
constexpr std::uint32_t PROGRESS_STEP = 100;
// Offsets inside a record.
constexpr std::size_t RECORD_EXPLORED = 0;
constexpr std::size_t RECORD_PORT_CLASS = 1;
constexpr std::size_t RECORD_WARPS = 4;
// The 16-bit build keeps explored in one bit and the port class in four.
constexpr std::uint8_t NARROW_EXPLORED_MASK = 0x01;
constexpr std::uint8_t NARROW_PORT_CLASS_MASK = 0x0F;

std::uint16_t getLittle16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void putLittle16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

void readRecord(Universe& universe, SourceMerge& merge, bool narrowFields, std::uint16_t k,
                const std::uint8_t* record) {
  std::uint8_t explored = record[RECORD_EXPLORED];
  std::uint8_t portClass = record[RECORD_PORT_CLASS];
  if (narrowFields) {
    explored &= NARROW_EXPLORED_MASK;
    portClass &= NARROW_PORT_CLASS_MASK;
  }
  portClass = mergeSectorReport(merge, k, explored, portClass);

  Sector& sector = sectorAt(universe, k);
  // Every sector has a record; only one that holds something tells of it.
  if (explored != 0 || portClass != PORT_NONE || getLittle16(record + RECORD_WARPS) != 0) {
    sector.knownFrom |= KNOWN_FROM_DATABASE;
  }

  for (unsigned place = 0; place < MAX_OUT_WARPS; ++place) {
    std::uint16_t target = getLittle16(record + RECORD_WARPS + std::size_t{2} * place);
    if (target > universe.sectorCount) {
      reportSectorDataError(std::to_string(target), k, EXCEEDS_UNIVERSE, universe.sectorCount);
    }
    if (target == 0 || hasOutWarp(sector, target)) {
      // A known out-warp has its in-warp already (both sides are always added
      // together), so a repeat changes nothing.
      continue;
    }
    addOutWarp(sector, Warp{target, 0});
    // The out-warp was new, so the in-warp is too: no need to scan the target's
    // possibly long in-warp list for it.
    sectorAt(universe, target).inWarps.push_back(Warp{k, 0});
  }
}

void writeOrFail(std::ostream& out, const std::uint8_t* bytes, std::size_t length) {
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
  if (!out) {
    reportFileError(BINARY_WRITE_ERROR);
  }
}

}  // namespace

std::uint16_t checkDatabaseHeader(const std::uint8_t* bytes, std::size_t length,
                                  std::uint16_t requiredCount) {
  if (length < DATABASE_HEADER_SIZE) {
    reportFileError(BINARY_FILE_INVALID, "shorter than a database header");
  }
  for (std::size_t i = 0; i < sizeof DATABASE_MAGIC; ++i) {
    if (bytes[i] != DATABASE_MAGIC[i]) {
      reportFileError(BINARY_FILE_INVALID, "it does not begin as a database does");
    }
  }
  const std::uint8_t major = bytes[12];
  const std::uint8_t minor = bytes[13];
  if (major == 0 && minor < OLDEST_READABLE_MINOR) {
    reportFileError(BINARY_FILE_INVALID, "written by version 0." + std::to_string(minor) +
                                             ", whose layout this version cannot read");
  }
  const std::uint16_t count = getLittle16(bytes + 14);
  if (requiredCount != 0) {
    if (count != requiredCount) {
      reportFileError(BINARY_FILE_INVALID, "it holds " + std::to_string(count) +
                                               " sectors, the universe " +
                                               std::to_string(requiredCount));
    }
    return count;
  }
  if (count < MIN_DATABASE_SECTORS) {
    reportFileError(BINARY_FILE_INVALID,
                    "it holds " + std::to_string(count) + " sectors, fewer than 100");
  }
  return count;
}

void readBinaryDatabase(Universe& universe, std::istream& in, const DatabaseReadOptions& options) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(DATABASE_HEADER_SIZE), std::ios::beg);
  const std::uint32_t count = universe.sectorCount;
  std::uint8_t record[DATABASE_RECORD_SIZE];
  SourceMerge merge = beginSourceMerge(universe, mergeOptionsOf(options));
  for (std::uint32_t k = 1; k <= count; ++k) {
    // A stream that could not even be positioned has no records to give.
    if (in.good()) {
      in.read(reinterpret_cast<char*>(record), DATABASE_RECORD_SIZE);
    }
    if (in.bad()) {
      reportFileError(SECTOR_FILE_READ_ERROR, "a read failed at record " + std::to_string(k));
    }
    if (!in.good()) {
      reportFileError(BINARY_TOO_FEW_SECTORS, "it ends before record " + std::to_string(k) +
                                                  " of " + std::to_string(count));
    }
    if (k % PROGRESS_STEP == 0) {
      showCount(k);
    }
    readRecord(universe, merge, options.narrowFields, static_cast<std::uint16_t>(k), record);
  }
  endSourceMerge(merge);
  showCount(count);
}

void writeBinaryDatabase(const Universe& universe, std::ostream& out) {
  std::uint8_t header[DATABASE_HEADER_SIZE] = {};
  for (std::size_t i = 0; i < sizeof DATABASE_MAGIC; ++i) {
    header[i] = DATABASE_MAGIC[i];
  }
  header[12] = static_cast<std::uint8_t>(VERSION_MAJOR);
  header[13] = static_cast<std::uint8_t>(VERSION_MINOR);
  putLittle16(header + 14, universe.sectorCount);
  writeOrFail(out, header, sizeof header);

  const std::uint32_t count = universe.sectorCount;
  for (std::uint32_t k = 1; k <= count; ++k) {
    if (k % PROGRESS_STEP == 0) {
      showCount(k);
    }
    const Sector& sector = sectorAt(universe, k);
    std::uint8_t record[DATABASE_RECORD_SIZE] = {};
    record[RECORD_EXPLORED] = sector.explored != 0 ? 1 : 0;
    record[RECORD_PORT_CLASS] = sector.portClass;
    for (unsigned place = 0; place < sector.outCount; ++place) {
      putLittle16(record + RECORD_WARPS + std::size_t{2} * place, sector.outWarps[place].sector);
    }
    writeOrFail(out, record, sizeof record);
  }
  showCount(count);
}

void saveBinaryDatabase(const Universe& universe, const std::string& path, void (*afterOpen)()) {
  // Only a plain file is replaced: renaming over a folder, a device or a pipe
  // would destroy it rather than update a database.
  FileReplacement file;
  if (!file.open(path, SpecialTarget::REFUSE)) {
    reportFileError(BINARY_WRITE_ERROR, std::strerror(errno));
  }
  if (afterOpen != nullptr) {
    afterOpen();
  }
  writeBinaryDatabase(universe, file.stream());
  if (!file.commit()) {
    reportFileError(BINARY_WRITE_ERROR, std::strerror(errno));
  }
}

}  // namespace covescope
