// The binary sector database: the program's own file, kept between runs.
//
// Layout (little-endian; the offsets and codecs below are shared by the
// reader, the writer, the tests and the fuzz target):
//   header, 16 bytes:
//     0  8  magic 12 34 DE AD FA CE 43 21
//     8  4  reserved, written as 0, not checked
//    12  1  version major of the writer (VERSION_MAJOR, base/version.h)
//    13  1  version minor of the writer (VERSION_MINOR)
//    14  2  sector count N, 100..65535
//   then N records of 16 bytes, record k (1..N) at offset 16 * k for sector k:
//     0  1  explored, written as 0 or 1
//     1  1  port class (0..10; a larger byte is kept and written back as read)
//     2  2  reserved, written as 0, never read
//     4 12  six 16-bit out-warp targets in list order, unused places 0
// In-warps are rebuilt from the out-warps; one-way flags and portUnconfirmed
// are recomputed in every run and never stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "universe/sector_merge.h"
#include "universe/universe.h"

namespace covescope {

constexpr std::size_t DATABASE_HEADER_SIZE = 16;
constexpr std::size_t DATABASE_RECORD_SIZE = 16;
constexpr std::uint8_t DATABASE_MAGIC[8] = {0x12, 0x34, 0xDE, 0xAD, 0xFA, 0xCE, 0x43, 0x21};
// The oldest format this program still reads: 0.14 laid out the records as
// they are today; anything older is a different layout.
constexpr std::uint8_t DATABASE_OLDEST_MAJOR = 0;
constexpr std::uint8_t DATABASE_OLDEST_MINOR = 14;
constexpr std::uint16_t DATABASE_MIN_SECTORS = 100;

// Header offsets.
constexpr std::size_t DATABASE_HEADER_MAGIC = 0;
constexpr std::size_t DATABASE_HEADER_RESERVED = 8;  // 4 bytes
constexpr std::size_t DATABASE_HEADER_MAJOR = 12;
constexpr std::size_t DATABASE_HEADER_MINOR = 13;
constexpr std::size_t DATABASE_HEADER_SECTORS = 14;

// Record offsets.
constexpr std::size_t DATABASE_RECORD_EXPLORED = 0;
constexpr std::size_t DATABASE_RECORD_PORT_CLASS = 1;
constexpr std::size_t DATABASE_RECORD_WARPS = 4;  // 6 x 2 bytes

// Where the record of sector k begins: the header takes the place of a
// record 0.
constexpr std::size_t databaseRecordOffset(std::uint32_t k) { return DATABASE_RECORD_SIZE * k; }

// Little-endian codecs.
inline std::uint16_t decodeLittle16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}
inline void encodeLittle16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

// The fields of a header; the magic and the reserved bytes are not fields.
struct DatabaseHeader {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::uint16_t sectorCount = 0;
  bool operator==(const DatabaseHeader&) const = default;
};

// The header this program writes: its own version.
DatabaseHeader currentDatabaseHeader(std::uint16_t sectorCount);
// Writes all DATABASE_HEADER_SIZE bytes: the magic, zeroed reserved bytes and
// the fields.
void encodeDatabaseHeader(std::uint8_t* bytes, const DatabaseHeader& header);
// Reads the fields of DATABASE_HEADER_SIZE bytes; the magic is not looked at.
DatabaseHeader decodeDatabaseHeader(const std::uint8_t* bytes);

// The fields of a record, as stored: the reader decides what the bytes mean
// for a build.
struct DatabaseRecord {
  std::uint8_t explored = 0;
  std::uint8_t portClass = 0;
  std::uint16_t warps[MAX_OUT_WARPS] = {};  // in list order, unused places 0
  bool operator==(const DatabaseRecord&) const = default;
};

// Writes all DATABASE_RECORD_SIZE bytes, the reserved ones zeroed.
void encodeDatabaseRecord(std::uint8_t* bytes, const DatabaseRecord& record);
DatabaseRecord decodeDatabaseRecord(const std::uint8_t* bytes);

// Checks the first bytes of a database (length may be short: a file too short
// to hold a header is not valid) and returns its sector count. A database read
// after another (requiredCount nonzero) must hold exactly requiredCount
// sectors; the first one read must hold at least 100. Error 204 on any
// failure.
std::uint16_t checkDatabaseHeader(const std::uint8_t* bytes, std::size_t length,
                                  std::uint16_t requiredCount);

// What the command line says about reading a database.
struct DatabaseReadOptions {
  // A Stardock or Class 0 sector named on the command line overrides every one
  // the database holds.
  bool stardockGiven = false;
  bool class0Given = false;
  // A port capture is read later in the run: the database's ports are marked
  // unconfirmed until it lists them.
  bool markPortsUnconfirmed = false;
  // The 16-bit build keeps explored in one bit and the port class in four.
  bool narrowFields = false;
};

// The merge rules of a read: the same for every source of the run.
inline MergeOptions mergeOptionsOf(const DatabaseReadOptions& options) {
  MergeOptions merge;
  merge.stardockGiven = options.stardockGiven;
  merge.class0Given = options.class0Given;
  merge.markPortsUnconfirmed = options.markPortsUnconfirmed;
  return merge;
}

// Merges every record of the database (positioned anywhere; reading starts at
// byte 16) into the universe by the rules of sector_merge.h: a second
// database adds to what the first said and never takes knowledge away. Of
// several records marking the Stardock, the last is the Stardock; the
// summary names the others, which have no port now.
StardockSummary readBinaryDatabase(Universe& universe, std::istream& in,
                                   const DatabaseReadOptions& options);

// Writes the header and every record; error 203 when the output fails.
void writeBinaryDatabase(const Universe& universe, std::ostream& out);

}  // namespace covescope
