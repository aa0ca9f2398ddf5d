// How every output words the facts of a player's proxy (universe/
// sector_facts.h): a fighter type, an update time, a port's stock. The list
// file, the console lines, the web page and the JSON file take their words
// from here, so that no two of them read a fact two ways.
//
// Times are shown as the update time itself, in UTC, never as an age counted
// from now: the same inputs give the same files whenever they are run.
#pragma once

#include <cstdint>
#include <string>

#include "universe/sector_facts.h"

namespace covescope {

// "mercenary", "toll", "offensive", "defensive"; "type N" for any other
// number an export holds.
std::string fighterTypeName(std::int32_t type);

// "2026-12-01 14:03:00 UTC"; the number of seconds itself when the system
// cannot show it as a date.
std::string factTimeText(std::int32_t seconds);

// "2026-12-01T14:03:00Z", for the JSON file; the same fallback.
std::string factTimeIso(std::int32_t seconds);

// One commodity of a port: its amount and percentage as known, -1 each when
// not (factKnown with the port group's time).
struct CommodityStock {
  std::int32_t amount = FACT_UNKNOWN;
  std::int32_t percent = FACT_UNKNOWN;
  bool known() const { return amount != FACT_UNKNOWN || percent != FACT_UNKNOWN; }
};

// Commodity c (COMMODITY_NAMES order) of the port in a sector with facts
// (null: none known).
CommodityStock commodityStock(const SectorFacts* facts, unsigned c);

// "1800/60%", "?" for the part not known, "-" when neither is.
std::string stockText(const CommodityStock& stock);

// Whether the sector group's value v tells something (factKnown).
inline bool sectorFactKnown(const SectorFacts& f, std::int32_t v) {
  return factKnown(v, f.sectorUpdate);
}

// "1200 toll", "1200" (type not known), "0" (no type shown), "-" (count not
// known).
std::string fightersText(const SectorFacts* facts);

}  // namespace covescope
