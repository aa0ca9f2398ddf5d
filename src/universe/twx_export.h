// The TWX export file (.twx, version 1): the interchange file in which the
// players' proxies and helpers share what a player knows of a universe.
// Reading merges an export into the universe by the rules of sector_merge.h;
// writing gives back what this program learned, in a form a proxy can import.
//
// Layout (every integer signed and big-endian; the offsets and codecs below
// are shared by the reader, the writer, the tests and the fuzz target):
//   header, 256 bytes:
//     0  4  id, the ASCII bytes "TWEX"
//     4  4  time of writing, seconds since 1970-01-01
//     8  4  version, 1
//    12  4  sector count N
//    16  4  Stardock sector; -1 unknown (proxies also write 0 or 65535)
//    20  4  Sol sector, -1 unknown
//    24  4  Alpha Centauri sector (a Class 0 port), -1 unknown
//    28  4  Rylos sector (a Class 0 port), -1 unknown
//    32  4  checksum: makes the XOR of every 4-byte word of the header and of
//           all N records zero
//    36 220 reserved, zero
//   then N records of 96 bytes, record k (0-based) for sector k + 1:
//     0  1  info code (TwxInfo)
//     1  1  navigation hazard 0..100, -1 unknown
//     2  2  reserved, zero
//     4  4  time of the last sector update, 0 never
//     8  4  fighters, -1 unknown
//    12  2  fighter owner, -1
//    14  1  fighter type, -1 unknown
//    15  1  anomaly, -1 unknown
//    16  2  armid mines, -1 unknown     18  2  their owner, -1
//    20  2  limpet mines, -1 unknown    22  2  their owner, -1
//    24 12  three port amounts (4 bytes each), -1 unknown
//    36  3  three port percentages (1 byte each), -1 unknown
//    39  1  number of out-warps (writers put -1 or 0 when none are known)
//    40 24  six out-warp sector numbers (4 bytes each), unused places 0
//    64  4  time of the last port update, 0 never
//    68  4  density, -1 unknown
//    72 24  reserved, zero
// Every field is read: the info code, the warps and the header's special
// sectors into the sectors, the rest into the universe's facts
// (sector_facts.h), where they are merged by their update times; what a
// record said that the sectors hold in their own way (its info code, its warp
// count and order) and the header's words are kept too, so that an export
// read and written again comes back byte for byte (writeTwxExport).
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "universe/sector_facts.h"
#include "universe/sector_merge.h"
#include "universe/universe.h"

namespace covescope {

constexpr std::size_t TWX_HEADER_SIZE = 256;
constexpr std::size_t TWX_RECORD_SIZE = 96;
constexpr char TWX_ID[4] = {'T', 'W', 'E', 'X'};
constexpr std::int32_t TWX_VERSION = 1;  // the proxies refuse any other
// A universe of the game holds 100 to 65535 sectors.
constexpr std::int32_t TWX_MIN_SECTORS = 100;
constexpr std::int32_t TWX_MAX_SECTORS = 65535;
// Sol (Terra) is sector 1 in every universe; it is not one of the Class 0
// ports this program keeps in its two slots.
constexpr std::int32_t TWX_SOL_SECTOR = 1;
constexpr std::int32_t TWX_UNKNOWN = -1;

// Header offsets.
constexpr std::size_t TWX_HEADER_ID = 0;
constexpr std::size_t TWX_HEADER_TIME = 4;
constexpr std::size_t TWX_HEADER_VERSION = 8;
constexpr std::size_t TWX_HEADER_SECTORS = 12;
constexpr std::size_t TWX_HEADER_STARDOCK = 16;
constexpr std::size_t TWX_HEADER_SOL = 20;
constexpr std::size_t TWX_HEADER_ALPHA = 24;
constexpr std::size_t TWX_HEADER_RYLOS = 28;
constexpr std::size_t TWX_HEADER_CHECKSUM = 32;

// Record offsets.
constexpr std::size_t TWX_RECORD_INFO = 0;
constexpr std::size_t TWX_RECORD_NAVHAZ = 1;
constexpr std::size_t TWX_RECORD_SECTOR_UPDATE = 4;
constexpr std::size_t TWX_RECORD_FIGHTERS = 8;
constexpr std::size_t TWX_RECORD_FIGHTER_OWNER = 12;
constexpr std::size_t TWX_RECORD_FIGHTER_TYPE = 14;
constexpr std::size_t TWX_RECORD_ANOMALY = 15;
constexpr std::size_t TWX_RECORD_ARMID_MINES = 16;
constexpr std::size_t TWX_RECORD_ARMID_OWNER = 18;
constexpr std::size_t TWX_RECORD_LIMPET_MINES = 20;
constexpr std::size_t TWX_RECORD_LIMPET_OWNER = 22;
constexpr std::size_t TWX_RECORD_PORT_AMOUNTS = 24;   // 3 x 4 bytes
constexpr std::size_t TWX_RECORD_PORT_PERCENTS = 36;  // 3 x 1 byte
constexpr std::size_t TWX_RECORD_WARP_COUNT = 39;
constexpr std::size_t TWX_RECORD_WARPS = 40;  // 6 x 4 bytes
constexpr std::size_t TWX_RECORD_PORT_UPDATE = 64;
constexpr std::size_t TWX_RECORD_DENSITY = 68;

// Info codes. 1..8 are port classes, numbered as PortClass numbers them.
enum TwxInfo : std::int8_t {
  TWX_INFO_NO_DATA = -1,  // one writer only: nothing known of the sector
  TWX_INFO_CLASS0 = 0,    // Sol, Alpha Centauri or Rylos
  TWX_INFO_STARDOCK = 9,
  TWX_INFO_NO_PORT = 10,    // seen, no port
  TWX_INFO_NOT_SEEN = 11,   // may still carry warps
  TWX_INFO_DESTROYED = 12,  // seen, its port destroyed
  // Above 12: a port under construction.
};

// Big-endian signed codecs.
inline std::int32_t decodeBig32(const std::uint8_t* bytes) {
  return static_cast<std::int32_t>((std::uint32_t{bytes[0]} << 24) |
                                   (std::uint32_t{bytes[1]} << 16) |
                                   (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]});
}
inline std::int16_t decodeBig16(const std::uint8_t* bytes) {
  return static_cast<std::int16_t>((std::uint16_t{bytes[0]} << 8) | std::uint16_t{bytes[1]});
}
inline std::int8_t decodeBig8(const std::uint8_t* bytes) {
  return static_cast<std::int8_t>(*bytes);
}
inline void encodeBig32(std::uint8_t* bytes, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  bytes[0] = static_cast<std::uint8_t>(bits >> 24);
  bytes[1] = static_cast<std::uint8_t>(bits >> 16);
  bytes[2] = static_cast<std::uint8_t>(bits >> 8);
  bytes[3] = static_cast<std::uint8_t>(bits);
}
inline void encodeBig16(std::uint8_t* bytes, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  bytes[0] = static_cast<std::uint8_t>(bits >> 8);
  bytes[1] = static_cast<std::uint8_t>(bits);
}
inline void encodeBig8(std::uint8_t* bytes, std::int8_t value) {
  *bytes = static_cast<std::uint8_t>(value);
}

// The XOR of the 4-byte words of length bytes (a multiple of 4), each taken
// big-endian, so that encodeBig32 of the result stored in a zeroed field
// makes the whole XOR zero.
std::uint32_t xorWords(const std::uint8_t* bytes, std::size_t length);

// Why a file is not a valid export, in the order the tests are made.
enum class TwxFault {
  NONE,
  WRONG_ID,                   // does not begin with "TWEX"
  SHORT_HEADER,               // ends inside the header
  WRONG_VERSION,              // a version other than 1
  SECTOR_COUNT_OUT_OF_RANGE,  // outside 100..65535
  SIZE_MISMATCH,              // differs from the universe a database set
  TOO_FEW_RECORDS,            // ends before its N records
  BAD_CHECKSUM,               // the words do not XOR to zero
  READ_FAILURE,               // the input failed (not a fault of the file)
};

struct TwxCheck {
  TwxFault fault = TwxFault::NONE;
  std::uint16_t sectorCount = 0;  // valid when fault is NONE
  // What a failed test found: the version, the sector count or the number of
  // whole records present; and the universe size the file had to match.
  std::int64_t found = 0;
  std::uint16_t required = 0;
};

// Checks the whole export (the input positioned anywhere; the check starts at
// byte 0 and reads it once, up to the end of record N, in pieces of bounded
// size). requiredCount nonzero: the sector count must equal it. Bytes after
// the N-th record are not read.
TwxCheck checkTwxExport(std::istream& in, std::uint16_t requiredCount);

// One line for standard error on what the check found wrong.
std::string describeTwxFault(const TwxCheck& check);

struct TwxReadResult {
  // Warp places holding a number outside 1..N (a proxy's stale or foreign
  // data): skipped, and counted so that the caller can warn.
  std::uint32_t warpsOutsideUniverse = 0;
  // The Stardock kept, and the other sectors marked as one.
  StardockSummary stardock;
};

// Merges the export into the universe (reading from byte 0 again):
// - warps of each record in list order up to the first 0, repeats dropped,
//   numbers outside 1..N skipped and counted; a seventh distinct out-warp is
//   error 205;
// - the port class from the info code: 1..8 that class, 9 the Stardock, 0 a
//   Class 0 port (Sol, sector 1, is not kept as one), anything else no port;
// - explored for info 0..10 and 12; not for 11 (not seen), -1 (no data), the
//   other negative codes and the ports under construction (13 and above);
// - the header's Stardock, when it names a sector of the universe, is the
//   Stardock; 65535 (as 0 and -1) means "not set", the proxies' own word for
//   it, unless sector 65535's own record says Stardock. Without one the last
//   record of info 9 is the Stardock. Either way every other record of info 9
//   has no port, and the summary names them; its Alpha Centauri and
//   Rylos sectors, when they name a sector of the universe other than 1, are
//   Class 0 ports and take the Class 0 slots before the records' info-0
//   sectors.
// - every other field into the universe's facts (mergeSectorFacts, the
//   update times deciding), and the record's info code, warp count and warp
//   places, and the header's special sector words, for the writer.
// Records that hold something are marked KNOWN_FROM_TWX. The counter shows
// every 100th record and then N.
// Requires: the universe has the sector count checkTwxExport returned. A file
// that no longer passes (changed since the check) stops the run with
// TWX_FILE_INVALID; a failing input with SECTOR_FILE_READ_ERROR.
TwxReadResult readTwxExport(Universe& universe, std::istream& in, const MergeOptions& options);

// Writes the export: the header with createdAt as the time of writing, then
// one record per sector:
// - its info code: the one an export read gave it while that code still says
//   what the universe holds there (the port it gives the sector read alone,
//   and whether it is explored), so that Sol's 0, "not seen", "destroyed",
//   "under construction" and "no data" come back; else the sector's port
//   class (the Stardock 9, a Class 0 port 0), else 10 when explored and 11
//   when not;
// - its warps: the places and the count an export read gave, while they hold
//   the same sectors as the out-warps; else the out-warps in list order, the
//   count -1 when there are none (as the proxies write it);
// - every fact as the universe holds it, with the update times it holds: -1
//   for what nobody knows and 0 for no time, so that a proxy importing the
//   file keeps whatever it knows of such a sector and takes the warps (see
//   doc/formats.md); reserved bytes 0.
// The header's Stardock, Alpha Centauri and Rylos words are each that of an
// export read while it says what this program would write: one that named a
// sector, while this program would name the same; one that named none, while
// the sector this program would name is still the one right after the read
// (the records' codes 9 and 0 tell it). Otherwise its own: the Stardock and
// the two Class 0 sectors, each only when its record holds that port, -1 for
// none. Sol is written as read (1 when no export was read). Error
// TWX_WRITE_ERROR when the output fails. What it writes passes
// checkTwxExport and reads back as the same warps, ports and Stardock.
// Requires: at least TWX_MIN_SECTORS sectors (the option checks refuse
// /twxoutfile for a smaller universe), else no reader takes the file.
void writeTwxExport(const Universe& universe, std::ostream& out, std::int64_t createdAt);

// The facts fields of a record (all but the info code and the warps), as
// read and as written; the read marks the groups it gives FACTS_FROM_TWX.
SectorFacts decodeTwxFacts(const std::uint8_t* record);
void encodeTwxFacts(std::uint8_t* record, const SectorFacts& facts);

}  // namespace covescope
