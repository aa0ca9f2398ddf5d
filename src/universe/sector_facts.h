// What a player's proxy knows of a sector beside its warps, port class and
// explored state: the fighters and mines in it, its density, anomaly and
// navigation hazard, its port's stock and percentages, and when each group of
// these was last seen. They come from a TWX export (every field of its
// records) and from the port capture (the amounts and percentages of its
// lines); the binary database has no room for them.
//
// The facts live beside the sectors (Universe::facts), out of the way of the
// search: its vectors stay empty, costing nothing, unless an input brings a
// fact. Then each sector has a place in an index, and a record of its own
// once an input gives it a fact; a sector without one reads as SectorFacts{}
// (nothing known). A port capture gives facts to the sectors with ports
// alone, about two in five of an explored universe, and a record is 48 bytes
// where a place is 2: the run touches that much less memory.
//
// Every value is kept as the input gave it, whatever the number, so that an
// export comes back as it was read; only FACT_UNKNOWN (-1) means "not known".
// A proxy writes 0, not -1, in the counts of a sector it has never seen, with
// an update time of 0: a 0 in a group whose time is 0 tells nothing, and
// factKnown says so (it is still written back as read).
//
// The facts form two groups, each with its own time of the last update,
// merged one group at a time (mergeSectorFacts):
// - the sector group: sectorUpdate, fighters and their type and owner, armid
//   and limpet mines and their owners, density, anomaly, navigation hazard;
// - the port group: portUpdate, the three amounts and percentages.
// A time is in seconds since 1970-01-01 UTC, as the export's 32-bit fields
// hold it; 0 means "never" (no time known) and is older than every other
// (one before 1970 too: such a number is kept as it came, like any other).
//
// Merge rule, for each field the later input gives (is not -1): when the
// held value tells nothing (factKnown), the given one takes its place;
// otherwise it does when it tells something and its group's time is at least
// the held group's. A field the later input does not give keeps its value.
// The held group takes the later time when that is at least its own and the
// later input gives a field of the group or the held group has none. So an
// older input only fills in what nobody knew, the time staying that of the
// newer facts, and an input read twice changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "universe/port_names.h"

namespace covescope {

struct Universe;

constexpr std::int32_t FACT_UNKNOWN = -1;
constexpr std::int32_t FACT_TIME_NEVER = 0;

// Fighter types as the export numbers them.
enum FighterType : std::int8_t {
  FIGHTERS_MERCENARY = 0,
  FIGHTERS_TOLL = 1,
  FIGHTERS_OFFENSIVE = 2,
  FIGHTERS_DEFENSIVE = 3,
};

// Which inputs gave the facts a group holds, as bits.
enum FactSource : std::uint8_t {
  FACTS_FROM_TWX = 1,
  FACTS_FROM_PORT_CAPTURE = 2,
};

struct SectorFacts {
  // The sector group.
  std::int32_t sectorUpdate = FACT_TIME_NEVER;  // when the sector was last seen
  std::int32_t fighters = FACT_UNKNOWN;         // fighters in the sector
  std::int32_t density = FACT_UNKNOWN;          // what a density scan reads
  std::int16_t armidMines = FACT_UNKNOWN;
  std::int16_t limpetMines = FACT_UNKNOWN;
  // The export's owner fields (reserved by the format, written -1 by every
  // proxy): kept as read for the way back, shown nowhere.
  std::int16_t fighterOwner = FACT_UNKNOWN;
  std::int16_t armidOwner = FACT_UNKNOWN;
  std::int16_t limpetOwner = FACT_UNKNOWN;
  std::int8_t fighterType = FACT_UNKNOWN;  // FighterType
  std::int8_t anomaly = FACT_UNKNOWN;      // 0 none, 1 an anomaly
  std::int8_t navHaz = FACT_UNKNOWN;       // navigation hazard, percent 0..100

  // The port group, commodities in COMMODITY_NAMES order.
  std::int8_t portPercent[COMMODITY_COUNT] = {FACT_UNKNOWN, FACT_UNKNOWN, FACT_UNKNOWN};
  std::int32_t portUpdate = FACT_TIME_NEVER;  // when the port was last seen
  // Units on hand; the percentage is of the most the port holds (100 % is a
  // full port, whatever it buys or sells).
  std::int32_t portAmount[COMMODITY_COUNT] = {FACT_UNKNOWN, FACT_UNKNOWN, FACT_UNKNOWN};

  std::uint8_t sectorFrom = 0;  // FactSource bits of the sector group's facts
  std::uint8_t portFrom = 0;    // and of the port group's

  bool operator==(const SectorFacts&) const = default;
};

// What a sector's record in the TWX export read said that the universe holds
// in its own way (or not at all), so that the writer can give the record back
// byte for byte while the run changed nothing of it.
struct TwxRecordAsRead {
  // The order of the record's out-warp places, when they were clean (every
  // number in 1..N, none repeated, only zeros after the first 0): bits 0..2
  // the number of places, then 3 bits for each place in turn, its rank among
  // the places in ascending order. No input takes a warp away, so the places
  // are still the sector's out-warps while it has as many as the record had.
  std::uint32_t warpOrder = 0;
  std::int8_t info = 0;       // the info code as read
  std::int8_t warpCount = 0;  // the number-of-warps byte as read (-1, 0 or a count)
  std::uint8_t flags = 0;     // TwxRecordFlags
};

enum TwxRecordFlags : std::uint8_t {
  TWX_RECORD_READ = 1,         // the sector's record was read
  TWX_RECORD_WARPS_CLEAN = 2,  // warpOrder holds the order of the record's places
};

// The special sector words of the export's header as read; for the Stardock,
// Alpha Centauri and Rylos words, the sector the reader took each to name (0:
// none, as for -1, 0, 65535 or Sol where they do not name one) and the word
// this program would have written right after the read.
struct TwxHeaderAsRead {
  bool read = false;
  std::int32_t stardock = 0;
  std::int32_t sol = 0;
  std::int32_t alpha = 0;
  std::int32_t rylos = 0;
  std::uint16_t named[3] = {0, 0, 0};     // Stardock, Alpha Centauri, Rylos
  std::int32_t afterRead[3] = {0, 0, 0};  // the same order
};

struct UniverseFacts {
  // Empty, or one per sector (index = sector number - 1): 0 for a sector
  // without a record, else its record's place in `records` + 1 (a universe
  // has at most 65,535 sectors, and so at most as many records).
  std::vector<std::uint16_t> recordOf;
  std::vector<SectorFacts> records;         // in the order their sectors were first given a fact
  std::vector<TwxRecordAsRead> twxRecords;  // empty unless an export was read
  TwxHeaderAsRead twxHeader;
};

// True when a value of a group whose time is groupTime tells something: it
// is not -1, and not a 0 that a proxy wrote for a sector it never saw.
constexpr bool factKnown(std::int32_t value, std::int32_t groupTime) {
  return value != FACT_UNKNOWN && !(value == 0 && groupTime == FACT_TIME_NEVER);
}

// True when the universe holds facts (an input brought some).
bool holdsSectorFacts(const Universe& universe);

// The facts of sector n, or null when the universe holds none. Requires:
// 1 <= n <= sectorCount.
const SectorFacts* sectorFactsOf(const Universe& universe, std::uint32_t n);

// The facts of sector n to be written, a record of SectorFacts{} made for it
// when it had none (and the index when the universe held no facts). Requires:
// 1 <= n <= sectorCount.
SectorFacts& factsToWrite(Universe& universe, std::uint32_t n);

// Room for `more` records beyond those held, taken at once before a reader
// that may give that many sectors their first facts: grown record by record,
// the list would copy itself into fresh memory again and again.
void reserveFactRecords(Universe& universe, std::size_t more);

// Whether facts give anything of a group: a field that is not -1, or a time.
bool givesSectorGroup(const SectorFacts& facts);
bool givesPortGroup(const SectorFacts& facts);

// Merges what a later input gives of sector n by the rule above, the facts
// made room for on the first group given. Requires: 1 <= n <= sectorCount.
void mergeSectorFacts(Universe& universe, std::uint32_t n, const SectorFacts& given);

// Forgets the port group of sector n: its port was removed or replaced by
// another class, and the facts told of the old one.
void dropPortFacts(Universe& universe, std::uint32_t n);

// How many sectors hold each kind of fact (factKnown), and the oldest and
// newest time of each group (0 when no sector has one).
struct FactSummary {
  std::uint32_t sectors = 0;  // with any known fact or a time
  std::uint32_t fighters = 0;
  std::uint32_t fighterTypes = 0;
  std::uint32_t armidMines = 0;
  std::uint32_t limpetMines = 0;
  std::uint32_t density = 0;
  std::uint32_t anomaly = 0;
  std::uint32_t navHaz = 0;
  std::uint32_t portAmounts = 0;   // any of the three
  std::uint32_t portPercents = 0;  // any of the three
  std::int32_t oldestSectorUpdate = FACT_TIME_NEVER;
  std::int32_t newestSectorUpdate = FACT_TIME_NEVER;
  std::int32_t oldestPortUpdate = FACT_TIME_NEVER;
  std::int32_t newestPortUpdate = FACT_TIME_NEVER;
};
FactSummary summarizeFacts(const Universe& universe);

}  // namespace covescope
