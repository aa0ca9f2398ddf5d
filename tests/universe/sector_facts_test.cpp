#include "universe/sector_facts.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "universe/universe.h"

namespace covescope {

namespace {

// Sector facts given at a time: only the fighters and the density.
SectorFacts sectorGroup(std::int32_t time, std::int32_t fighters, std::int32_t density) {
  SectorFacts facts;
  facts.sectorUpdate = time;
  facts.fighters = fighters;
  facts.density = density;
  facts.sectorFrom = FACTS_FROM_TWX;
  return facts;
}

// Port facts given at a time: the first commodity's amount and percentage.
SectorFacts portGroup(std::int32_t time, std::int32_t amount, std::int8_t percent,
                      std::uint8_t from) {
  SectorFacts facts;
  facts.portUpdate = time;
  facts.portAmount[0] = amount;
  facts.portPercent[0] = percent;
  facts.portFrom = from;
  return facts;
}

TEST(SectorFacts, NoneAreHeldUntilAnInputGivesOne) {
  Universe universe;
  createUniverse(universe, 100);
  EXPECT_FALSE(holdsSectorFacts(universe));
  EXPECT_EQ(sectorFactsOf(universe, 5), nullptr);
  // Nothing given (every field -1, no time): still no room taken.
  mergeSectorFacts(universe, 5, SectorFacts{});
  dropPortFacts(universe, 5);
  EXPECT_TRUE(universe.facts.recordOf.empty());
  EXPECT_TRUE(universe.facts.records.empty());

  mergeSectorFacts(universe, 5, sectorGroup(0, 12, -1));
  ASSERT_TRUE(holdsSectorFacts(universe));
  // A place for every sector, a record for the one given a fact.
  EXPECT_EQ(universe.facts.recordOf.size(), 100U);
  EXPECT_EQ(universe.facts.records.size(), 1U);
  EXPECT_EQ(sectorFactsOf(universe, 5)->fighters, 12);
  EXPECT_EQ(*sectorFactsOf(universe, 6), SectorFacts{});
  // A fresh universe forgets them.
  createUniverse(universe, 100);
  EXPECT_FALSE(holdsSectorFacts(universe));
}

TEST(SectorFacts, EachSectorReadsItsOwnRecordWhateverOrderTheyCameIn) {
  // Records are kept in the order sectors were first given a fact, so a mix-up
  // of places shows as one sector reading another's facts.
  Universe universe;
  createUniverse(universe, 100);
  const std::uint32_t order[] = {90, 3, 100, 47, 1};
  for (const std::uint32_t s : order) {
    mergeSectorFacts(universe, s, sectorGroup(1000, static_cast<std::int32_t>(s) * 10, -1));
  }
  mergeSectorFacts(universe, 3, portGroup(2000, 77, 40, FACTS_FROM_PORT_CAPTURE));
  dropPortFacts(universe, 50);  // no record: none is made for it
  EXPECT_EQ(universe.facts.records.size(), 5U);
  SectorFacts three = sectorGroup(1000, 30, -1);
  three.portUpdate = 2000;
  three.portAmount[0] = 77;
  three.portPercent[0] = 40;
  three.portFrom = FACTS_FROM_PORT_CAPTURE;
  for (std::uint32_t s = 1; s <= 100; ++s) {
    const SectorFacts* facts = sectorFactsOf(universe, s);
    ASSERT_NE(facts, nullptr);
    if (s == 3) {
      EXPECT_EQ(*facts, three);
    } else if (s == 1 || s == 47 || s == 90 || s == 100) {
      EXPECT_EQ(*facts, sectorGroup(1000, static_cast<std::int32_t>(s) * 10, -1)) << s;
    } else {
      EXPECT_EQ(*facts, SectorFacts{}) << s;
    }
  }
  EXPECT_EQ(summarizeFacts(universe).sectors, 5U);
}

TEST(SectorFacts, LaterFactsReplaceEarlierOnesWhenAtLeastAsNew) {
  // Held: 300 fighters and density 40 seen at 1000. Then a later input.
  struct Case {
    const char* name;
    SectorFacts given;
    std::int32_t fighters;
    std::int32_t density;
    std::int32_t time;
  };
  const Case cases[] = {
      {"newer", sectorGroup(2000, 5, 41), 5, 41, 2000},
      {"as new", sectorGroup(1000, 5, 41), 5, 41, 1000},
      {"older", sectorGroup(999, 5, 41), 300, 40, 1000},
      {"no time (never) is older than any", sectorGroup(0, 5, 41), 300, 40, 1000},
      {"newer, density not given: kept", sectorGroup(2000, 5, -1), 5, 40, 2000},
      {"newer, nothing given but the time: the held facts keep theirs", sectorGroup(2000, -1, -1),
       300, 40, 1000},
      {"a never-seen sector's zeros tell nothing", sectorGroup(0, 0, 0), 300, 40, 1000},
      {"zeros seen at a time are facts", sectorGroup(1500, 0, 0), 0, 0, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Universe universe;
    createUniverse(universe, 100);
    mergeSectorFacts(universe, 7, sectorGroup(1000, 300, 40));
    mergeSectorFacts(universe, 7, c.given);
    const SectorFacts& held = *sectorFactsOf(universe, 7);
    EXPECT_EQ(held.fighters, c.fighters);
    EXPECT_EQ(held.density, c.density);
    EXPECT_EQ(held.sectorUpdate, c.time);
    // The port group is not touched by sector facts.
    EXPECT_EQ(held.portUpdate, 0);
    EXPECT_EQ(held.portAmount[0], -1);
  }
}

TEST(SectorFacts, AnOlderInputFillsInOnlyWhatNobodyKnew) {
  Universe universe;
  createUniverse(universe, 100);
  mergeSectorFacts(universe, 7, sectorGroup(1000, 300, -1));
  mergeSectorFacts(universe, 7, sectorGroup(500, 9, 40));
  SectorFacts held = *sectorFactsOf(universe, 7);
  EXPECT_EQ(held.fighters, 300);
  EXPECT_EQ(held.density, 40);
  EXPECT_EQ(held.sectorUpdate, 1000);

  // Held zeros of a sector never seen are replaced by anything given, and
  // kept when nothing better comes, so that they are written back as read.
  createUniverse(universe, 100);
  mergeSectorFacts(universe, 7, sectorGroup(0, 0, 0));
  EXPECT_EQ(sectorFactsOf(universe, 7)->fighters, 0);
  mergeSectorFacts(universe, 7, sectorGroup(0, 0, -1));
  mergeSectorFacts(universe, 7, sectorGroup(0, 0, 0));
  EXPECT_EQ(*sectorFactsOf(universe, 7), sectorGroup(0, 0, 0));
  mergeSectorFacts(universe, 7, sectorGroup(0, 25, -1));
  EXPECT_EQ(sectorFactsOf(universe, 7)->fighters, 25);
  EXPECT_EQ(sectorFactsOf(universe, 7)->density, 0);
}

TEST(SectorFacts, CaptureAgainstExportByTheirTimes) {
  // The export saw the port at 1000 with 2000 units at 80 %; the capture's
  // time is its file's.
  struct Case {
    std::int32_t captured;
    std::int32_t amount;
    std::int8_t percent;
    std::int32_t time;
    std::uint8_t from;
  };
  const Case cases[] = {
      {999, 2000, 80, 1000, FACTS_FROM_TWX},
      {1000, 1500, 60, 1000, FACTS_FROM_TWX | FACTS_FROM_PORT_CAPTURE},
      {1001, 1500, 60, 1001, FACTS_FROM_TWX | FACTS_FROM_PORT_CAPTURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.captured);
    Universe universe;
    createUniverse(universe, 100);
    mergeSectorFacts(universe, 9, portGroup(1000, 2000, 80, FACTS_FROM_TWX));
    mergeSectorFacts(universe, 9, portGroup(c.captured, 1500, 60, FACTS_FROM_PORT_CAPTURE));
    const SectorFacts& held = *sectorFactsOf(universe, 9);
    EXPECT_EQ(held.portAmount[0], c.amount);
    EXPECT_EQ(held.portPercent[0], c.percent);
    EXPECT_EQ(held.portUpdate, c.time);
    EXPECT_EQ(held.portFrom, c.from);
    // What neither gave stays unknown.
    EXPECT_EQ(held.portAmount[1], -1);
  }
}

TEST(SectorFacts, DroppingThePortKeepsTheSectorGroup) {
  Universe universe;
  createUniverse(universe, 100);
  SectorFacts both = sectorGroup(1000, 30, 2);
  both.portUpdate = 900;
  both.portAmount[2] = 400;
  both.portPercent[2] = 50;
  both.portFrom = FACTS_FROM_TWX;
  mergeSectorFacts(universe, 3, both);
  dropPortFacts(universe, 3);
  EXPECT_EQ(*sectorFactsOf(universe, 3), sectorGroup(1000, 30, 2));
}

TEST(SectorFacts, SummaryCountsWhatTellsSomething) {
  Universe universe;
  createUniverse(universe, 100);
  SectorFacts seen;
  seen.sectorUpdate = 5000;
  seen.fighters = 0;  // seen empty: a fact
  seen.fighterType = FIGHTERS_DEFENSIVE;
  seen.armidMines = 3;
  seen.anomaly = 0;
  mergeSectorFacts(universe, 1, seen);
  mergeSectorFacts(universe, 2, sectorGroup(0, 0, 0));  // never seen: nothing
  mergeSectorFacts(universe, 3, sectorGroup(2000, 7, 100));
  mergeSectorFacts(universe, 4, portGroup(3000, 10, 0, FACTS_FROM_PORT_CAPTURE));
  SectorFacts percentOnly;
  percentOnly.portUpdate = 1000;
  percentOnly.portPercent[1] = 20;
  mergeSectorFacts(universe, 5, percentOnly);
  SectorFacts limpets;
  limpets.limpetMines = 9;
  limpets.navHaz = 0;  // a 0 at no time
  mergeSectorFacts(universe, 6, limpets);

  const FactSummary summary = summarizeFacts(universe);
  EXPECT_EQ(summary.sectors, 5U);
  EXPECT_EQ(summary.fighters, 2U);
  EXPECT_EQ(summary.fighterTypes, 1U);
  EXPECT_EQ(summary.armidMines, 1U);
  EXPECT_EQ(summary.limpetMines, 1U);
  EXPECT_EQ(summary.density, 1U);
  EXPECT_EQ(summary.anomaly, 1U);
  EXPECT_EQ(summary.navHaz, 0U);
  EXPECT_EQ(summary.portAmounts, 1U);
  EXPECT_EQ(summary.portPercents, 2U);
  EXPECT_EQ(summary.oldestSectorUpdate, 2000);
  EXPECT_EQ(summary.newestSectorUpdate, 5000);
  EXPECT_EQ(summary.oldestPortUpdate, 1000);
  EXPECT_EQ(summary.newestPortUpdate, 3000);
}

}  // namespace

}  // namespace covescope
