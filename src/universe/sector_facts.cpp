/*
 * Stores, merges, clears and counts the optional facts of sectors, held as an index of places
 * beside a list of records. A merge first sees which groups the input gives, so that an empty one
 * creates no record, then settles each group field by field against the times both sides had at
 * the start. Records are only appended, never removed or reordered here, which keeps every place
 * in the index valid. Growing the list can move it, so references to records do not outlive the
 * next new one.
 */
#include "universe/sector_facts.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "universe/universe.h"

namespace covescope {

namespace {

// "At least as new": 0 (never) is older than any other time, one before 1970
// too, so that whatever an input gives is kept as it came.
bool atLeastAsNew(std::int32_t given, std::int32_t held) {
  if (held == FACT_TIME_NEVER) {
    return true;
  }
  // The test for 0 is needed because times may be negative: against a held -5, a given 0 would
  // pass as newer by number alone.
  return given != FACT_TIME_NEVER && given >= held;
}

// One field by the merge rule; true when the held value was replaced.
template <class T>
bool mergeField(T& held, T given, std::int32_t heldTime, std::int32_t givenTime) {
  // A missing value never erases a held one, however new its group is.
  if (given == FACT_UNKNOWN) {
    return false;
  }
  // With 50 held at time 200, a 30 given at time 100 is refused, and at time 200 it is taken. A 0
  // with time 0 cannot displace the 50, but does replace a held -1. An equal value that is taken
  // still returns true, so its source gets credited.
  if (factKnown(held, heldTime) &&
      !(factKnown(given, givenTime) && atLeastAsNew(givenTime, heldTime))) {
    return false;
  }
  held = given;
  return true;
}

bool givesSectorFields(const SectorFacts& f) {
  return f.fighters != FACT_UNKNOWN || f.density != FACT_UNKNOWN || f.armidMines != FACT_UNKNOWN ||
         f.limpetMines != FACT_UNKNOWN || f.fighterOwner != FACT_UNKNOWN ||
         f.armidOwner != FACT_UNKNOWN || f.limpetOwner != FACT_UNKNOWN ||
         f.fighterType != FACT_UNKNOWN || f.anomaly != FACT_UNKNOWN || f.navHaz != FACT_UNKNOWN;
}

bool givesPortFields(const SectorFacts& f) {
  for (unsigned c = 0; c < COMMODITY_COUNT; ++c) {
    if (f.portAmount[c] != FACT_UNKNOWN || f.portPercent[c] != FACT_UNKNOWN) {
      return true;
    }
  }
  return false;
}

void mergeSectorGroup(SectorFacts& held, const SectorFacts& given) {
  const std::int32_t heldTime = held.sectorUpdate;
  const std::int32_t givenTime = given.sectorUpdate;
  const bool fields = givesSectorFields(given);
  bool taken = false;
  // The |= runs every merge; a chain of || would stop at the first field taken and skip the rest.
  taken |= mergeField(held.fighters, given.fighters, heldTime, givenTime);
  taken |= mergeField(held.density, given.density, heldTime, givenTime);
  taken |= mergeField(held.armidMines, given.armidMines, heldTime, givenTime);
  taken |= mergeField(held.limpetMines, given.limpetMines, heldTime, givenTime);
  taken |= mergeField(held.fighterOwner, given.fighterOwner, heldTime, givenTime);
  taken |= mergeField(held.armidOwner, given.armidOwner, heldTime, givenTime);
  taken |= mergeField(held.limpetOwner, given.limpetOwner, heldTime, givenTime);
  taken |= mergeField(held.fighterType, given.fighterType, heldTime, givenTime);
  taken |= mergeField(held.anomaly, given.anomaly, heldTime, givenTime);
  taken |= mergeField(held.navHaz, given.navHaz, heldTime, givenTime);
  // The held fields were read before the time changes: the rule compares the
  // times the two inputs gave.
  if (atLeastAsNew(givenTime, heldTime) && (fields || !givesSectorGroup(held))) {
    // Compared before the assignment below, so that a changed time counts as taken even when no
    // field was.
    taken |= held.sectorUpdate != givenTime;
    held.sectorUpdate = givenTime;
  }
  if (taken) {
    // Bits are added and not cleared, so a source stays listed after later input has replaced its
    // values.
    held.sectorFrom |= given.sectorFrom;
  }
}

// Works as the sector group does, with one time for all amounts and percentages. Say an amount of
// 500 is held at time 200 with no percentage: input of time 100 giving 300 and 40 % leaves the
// 500, fills in the 40, and the time stays 200.
void mergePortGroup(SectorFacts& held, const SectorFacts& given) {
  const std::int32_t heldTime = held.portUpdate;
  const std::int32_t givenTime = given.portUpdate;
  const bool fields = givesPortFields(given);
  bool taken = false;
  for (unsigned c = 0; c < COMMODITY_COUNT; ++c) {
    taken |= mergeField(held.portAmount[c], given.portAmount[c], heldTime, givenTime);
    taken |= mergeField(held.portPercent[c], given.portPercent[c], heldTime, givenTime);
  }
  if (atLeastAsNew(givenTime, heldTime) && (fields || !givesPortGroup(held))) {
    taken |= held.portUpdate != givenTime;
    held.portUpdate = givenTime;
  }
  if (taken) {
    held.portFrom |= given.portFrom;
  }
}

// Here 0 also marks a bound not yet set, so the first real time sets both; without the early
// return, a group with no time would pass for one seen in 1970.
void countTime(std::int32_t time, std::int32_t& oldest, std::int32_t& newest) {
  if (time == FACT_TIME_NEVER) {
    return;
  }
  if (oldest == FACT_TIME_NEVER || time < oldest) {
    oldest = time;
  }
  if (newest == FACT_TIME_NEVER || time > newest) {
    newest = time;
  }
}

// What a sector without a record of its own reads as.
constexpr SectorFacts NOTHING_KNOWN;

}  // namespace

bool holdsSectorFacts(const Universe& universe) { return !universe.facts.recordOf.empty(); }

const SectorFacts* sectorFactsOf(const Universe& universe, std::uint32_t n) {
  const UniverseFacts& facts = universe.facts;
  if (facts.recordOf.empty()) {
    return nullptr;
  }
  const std::uint16_t place = facts.recordOf[n - 1];
  // Places count from 1, leaving 0 free for "no record". Those sectors share one constant blank,
  // so null means only that the whole index is empty.
  return place == 0 ? &NOTHING_KNOWN : &facts.records[place - 1U];
}

SectorFacts& factsToWrite(Universe& universe, std::uint32_t n) {
  UniverseFacts& facts = universe.facts;
  if (facts.recordOf.empty()) {
    facts.recordOf.assign(universe.sectorCount, 0);
  }
  std::uint16_t& place = facts.recordOf[n - 1];
  if (place == 0) {
    facts.records.emplace_back();
    // The size after appending is the new record's index + 1: the first record gets place 1.
    place = static_cast<std::uint16_t>(facts.records.size());
  }
  return facts.records[place - 1U];
}

void reserveFactRecords(Universe& universe, std::size_t more) {
  std::vector<SectorFacts>& records = universe.facts.records;
  // A sector has at most one record, so the sector count caps the room: 30 held and 100 more in a
  // universe of 100 sectors reserve 100.
  records.reserve(std::min<std::size_t>(records.size() + more, universe.sectorCount));
}

bool givesSectorGroup(const SectorFacts& facts) {
  // A time alone counts as giving the group, so an input can date it without any field.
  return facts.sectorUpdate != FACT_TIME_NEVER || givesSectorFields(facts);
}

bool givesPortGroup(const SectorFacts& facts) {
  return facts.portUpdate != FACT_TIME_NEVER || givesPortFields(facts);
}

void mergeSectorFacts(Universe& universe, std::uint32_t n, const SectorFacts& given) {
  const bool sectorGroup = givesSectorGroup(given);
  const bool portGroup = givesPortGroup(given);
  // Returning before factsToWrite keeps the index and records from being created for nothing.
  if (!sectorGroup && !portGroup) {
    return;
  }
  SectorFacts& held = factsToWrite(universe, n);
  if (held == SectorFacts{}) {
    // Nothing held: the rule takes every field given, and the times, as they
    // are (the common case of an export read into a fresh universe).
    held = given;
    // A source bit is kept only for a group really given, even if the input set both.
    held.sectorFrom = sectorGroup ? given.sectorFrom : 0;
    held.portFrom = portGroup ? given.portFrom : 0;
    return;
  }
  if (sectorGroup) {
    mergeSectorGroup(held, given);
  }
  if (portGroup) {
    mergePortGroup(held, given);
  }
}

// The record and its place stay, and the sector group is untouched; only the port half returns to
// its defaults.
void dropPortFacts(Universe& universe, std::uint32_t n) {
  // A sector without a record holds no port group to forget.
  UniverseFacts& facts = universe.facts;
  const std::uint16_t place = facts.recordOf.empty() ? 0 : facts.recordOf[n - 1];
  if (place == 0) {
    return;
  }
  SectorFacts& held = facts.records[place - 1U];
  const SectorFacts none;
  std::copy(std::begin(none.portAmount), std::end(none.portAmount), held.portAmount);
  std::copy(std::begin(none.portPercent), std::end(none.portPercent), held.portPercent);
  // Left in place, the old time would date the new port's facts wrongly whenever they came from an
  // older input.
  held.portUpdate = none.portUpdate;
  held.portFrom = none.portFrom;
}

FactSummary summarizeFacts(const Universe& universe) {
  // A sector without a record knows nothing and has no time, so it counts
  // nowhere.
  FactSummary summary;
  for (const SectorFacts& f : universe.facts.records) {
    const std::int32_t st = f.sectorUpdate;
    const std::int32_t pt = f.portUpdate;
    bool amounts = false;
    bool percents = false;
    for (unsigned c = 0; c < COMMODITY_COUNT; ++c) {
      // Joined over the three commodities, so a port adds at most one to each count.
      amounts |= factKnown(f.portAmount[c], pt);
      percents |= factKnown(f.portPercent[c], pt);
    }
    const bool fighters = factKnown(f.fighters, st);
    const bool types = factKnown(f.fighterType, st);
    const bool armid = factKnown(f.armidMines, st);
    const bool limpet = factKnown(f.limpetMines, st);
    const bool density = factKnown(f.density, st);
    const bool anomaly = factKnown(f.anomaly, st);
    const bool navHaz = factKnown(f.navHaz, st);
    // Counts sectors, not fighters: a sector holding 5,000 adds 1.
    summary.fighters += fighters ? 1U : 0U;
    summary.fighterTypes += types ? 1U : 0U;
    summary.armidMines += armid ? 1U : 0U;
    summary.limpetMines += limpet ? 1U : 0U;
    summary.density += density ? 1U : 0U;
    summary.anomaly += anomaly ? 1U : 0U;
    summary.navHaz += navHaz ? 1U : 0U;
    summary.portAmounts += amounts ? 1U : 0U;
    summary.portPercents += percents ? 1U : 0U;
    // A time with no known field is enough to count the sector, while a record emptied by
    // dropPortFacts adds nothing.
    const bool any = fighters || types || armid || limpet || density || anomaly || navHaz ||
                     amounts || percents || st != FACT_TIME_NEVER || pt != FACT_TIME_NEVER;
    summary.sectors += any ? 1U : 0U;
    countTime(st, summary.oldestSectorUpdate, summary.newestSectorUpdate);
    countTime(pt, summary.oldestPortUpdate, summary.newestPortUpdate);
  }
  return summary;
}

}  // namespace covescope
