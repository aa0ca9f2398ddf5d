/*
 * Checks the exact console text of two queries: what is known about one sector, and the summary of
 * a universe. The tests prepare a universe, derive SectorLists from it, and pass both to the
 * function that returns the lines, so changes to the universe or the bubbles come before that
 * build. Whole strings are compared, which makes wording, plural forms and line order part of what
 * is checked. The summary grows and shrinks with what is known, so some tests find lines by
 * position, counted from a known start.
 */
#include "lists/console_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/lists_fixture.h"
#include "lists/sector_lists.h"
#include "universe/sector_facts.h"

namespace covescope {

namespace {

using Lines = std::vector<std::string>;

// The cases walk through the forms a sector's lines can take. Sector 81 lies on the chain 80 81 82
// 83, whose two ends are both dead ends, so it is in the corridor of 80 (80 81 82) and in that of
// 83 (83 82 81) and gets a line for each. Sector 3 has a Stardock line in place of a port line,
// and 51, not explored, has its neighbours reported as "known".
TEST(FindLines, HandMadeSectors) {
  const Universe u = handMadeUniverse();
  // Pushed before the lists are built, so that the lists and the vector passed to findSectorLines
  // describe the same bubbles. It is reported as bubble 3 by its place in the vector. Seven
  // sectors are listed but the text says 5, because the entrances 2 and 3 are not counted.
  std::vector<Bubble> bubbles = handMadeBubbles();
  // A second, overlapping bubble with two entrances, for the multi-entrance line.
  bubbles.push_back(bubbleOf({2, 10, 11, 12, 13, 14, 3}, 2));
  const SectorLists lists = buildSectorLists(u, &bubbles, ListOrder::BY_SECTOR);
  struct Case {
    std::uint16_t sector;
    Lines lines;
  };
  const Case cases[] = {
      {14,
       {"Sector 14: in bubble 1 of the report (5 sectors, entrance 2).",
        "Sector 14: in bubble 3 of the report (5 sectors, entrances 2 and 3).",
        "Sector 14: a dead end; its corridor has 5 sectors, mouth 2.", "Sector 14: no port.",
        "Sector 14: explored, 1 neighbour."}},
      {2,
       {"Sector 2: in bubble 1 of the report (5 sectors, entrance 2), as its entrance.",
        "Sector 2: in bubble 3 of the report (5 sectors, entrances 2 and 3), as one of its "
        "entrances.",
        "Sector 2: in no dead end corridor and no tunnel.", "Sector 2: no port.",
        "Sector 2: explored, 4 neighbours."}},
      {13,
       {"Sector 13: in bubble 1 of the report (5 sectors, entrance 2).",
        "Sector 13: in bubble 3 of the report (5 sectors, entrances 2 and 3).",
        "Sector 13: in the corridor of the dead end 14 (5 sectors, mouth 2).",
        "Sector 13: port BSS, from the database, not confirmed by a port capture.",
        "Sector 13: explored, 2 neighbours."}},
      {81,
       {"Sector 81: in no bubble found.",
        "Sector 81: in the corridor of the dead end 80 (3 sectors, ending at another dead end).",
        "Sector 81: in the corridor of the dead end 83 (3 sectors, ending at another dead end).",
        "Sector 81: no port.", "Sector 81: explored, 2 neighbours."}},
      {21,
       {"Sector 21: in no bubble found.", "Sector 21: in the tunnel between 3 and 4 (3 sectors).",
        "Sector 21: no port.", "Sector 21: explored, 2 neighbours."}},
      {51,
       {"Sector 51: in no bubble found.",
        "Sector 51: a dead end; its corridor has 2 sectors, mouth 6.", "Sector 51: no port.",
        "Sector 51: not explored, 1 neighbour known."}},
      {3,
       {"Sector 3: in bubble 3 of the report (5 sectors, entrances 2 and 3), as one of its "
        "entrances.",
        "Sector 3: in no dead end corridor and no tunnel.", "Sector 3: the Stardock.",
        "Sector 3: explored, 4 neighbours."}},
      {40,
       {"Sector 40: in no bubble found.", "Sector 40: in no dead end corridor and no tunnel.",
        "Sector 40: port BBS.", "Sector 40: explored, 3 neighbours."}},
  };
  for (const Case& c : cases) {
    // The sector number in the message tells which case failed, as the loop goes on after a
    // mismatch.
    EXPECT_EQ(findSectorLines(u, lists, bubbles, c.sector), c.lines) << "sector " << c.sector;
  }
}

// The warp counts add up: 38 two-way pairs are 76 warps, and with 2 one-way, 1 into a sector with
// no known warps and 1 self-warp they make 80. The confirmed ports add up too: 3 + 2 + 1 + 1 + 1 =
// 8 over the classes. A change to the shared fixture shifts these numbers.
TEST(InfoLines, HandMadeUniverse) {
  Universe u = handMadeUniverse();
  u.class0Sectors[1] = 90;
  addWarp(u, 90, 90);  // a self-warp has a line of its own
  const SectorLists lists = buildSectorLists(u, nullptr, ListOrder::BY_SECTOR);
  EXPECT_EQ(universeInfoLines(u, lists), (Lines{
                                             "Universe: 100 sectors",
                                             "Sectors explored: 31",
                                             "Sectors with known warps: 32",
                                             "Warps: 80",
                                             "  Two-way pairs: 38",
                                             "  One-way: 2",
                                             "  Into sectors with no known warps: 1",
                                             "  To the same sector: 1",
                                             "Ports: 8 confirmed, 1 unconfirmed",
                                             "  BBS: 3 confirmed, 0 unconfirmed",
                                             "  BSB: 2 confirmed, 0 unconfirmed",
                                             "  SBB: 1 confirmed, 0 unconfirmed",
                                             "  SSB: 0 confirmed, 0 unconfirmed",
                                             "  SBS: 0 confirmed, 0 unconfirmed",
                                             "  BSS: 0 confirmed, 1 unconfirmed",
                                             "  SSS: 1 confirmed, 0 unconfirmed",
                                             "  BBB: 1 confirmed, 0 unconfirmed",
                                             "Stardock: 3",
                                             "Class 0: 90",
                                             "Dead ends: 5 (1 not explored)",
                                             "Tunnels: 1",
                                         }));
}

TEST(InfoLines, NothingKnown) {
  Universe u;
  createUniverse(u, 100);
  const Lines lines = universeInfoLines(u, buildSectorLists(u, nullptr, ListOrder::BY_SECTOR));
  // One line fewer than the 21 of the test above, because the self-warp line is left out when
  // there is no such warp. The zero counts for warps and port classes stay, so the positions below
  // hold. The size is asserted first because operator[] does not check its index.
  ASSERT_EQ(lines.size(), 20U);
  EXPECT_EQ(lines[3], "Warps: 0");
  EXPECT_EQ(lines[16], "Stardock: none known");
  EXPECT_EQ(lines[17], "Class 0: none known");
  EXPECT_EQ(lines[18], "Dead ends: 0 (0 not explored)");
  EXPECT_EQ(lines[19], "Tunnels: 0");
}

TEST(InfoLines, FactsAndTheirTimes) {
  Universe u = handMadeUniverse();
  // The length of the summary with no facts merged, which is where the facts block starts once
  // there are some.
  const std::size_t plain =
      universeInfoLines(u, buildSectorLists(u, nullptr, ListOrder::BY_SECTOR)).size();
  SectorFacts guarded;
  guarded.sectorUpdate = 1700000000;  // 2023-11-14 22:13:20 UTC
  guarded.fighters = 500;
  guarded.fighterType = FIGHTERS_DEFENSIVE;
  // A zero is a known value here: the sector still counts under "Armid mines" and "Navigation
  // hazard".
  guarded.armidMines = 0;
  guarded.navHaz = 0;
  mergeSectorFacts(u, 5, guarded);
  SectorFacts older;
  // Sector 6 has the older time and sector 5 the newer, so oldest and newest can't come from
  // sector order.
  older.sectorUpdate = 1600000000;  // 2020-09-13 12:26:40 UTC
  older.density = 100;
  older.anomaly = 1;
  older.limpetMines = 2;
  older.portUpdate = 1650000000;  // 2022-04-15 05:20:00 UTC
  older.portAmount[1] = 1200;
  older.portPercent[1] = 40;
  mergeSectorFacts(u, 6, older);
  // Only zeros and no update time, which counts as nothing known: the summary stays at 2 sectors
  // with facts, and Fighters and Density stay at 1.
  SectorFacts neverSeen;
  neverSeen.fighters = 0;
  neverSeen.density = 0;
  mergeSectorFacts(u, 7, neverSeen);
  const Lines lines = universeInfoLines(u, buildSectorLists(u, nullptr, ListOrder::BY_SECTOR));
  // Twelve more lines: the heading count, nine kinds of fact and two lines of times. With a single
  // port time, that line gives it alone instead of an oldest and a newest.
  ASSERT_EQ(lines.size(), plain + 12);
  EXPECT_EQ(
      Lines(lines.begin() + static_cast<std::ptrdiff_t>(plain), lines.end()),
      (Lines{
          "Sectors with facts: 2",
          "  Fighters: 1",
          "  Fighter types: 1",
          "  Armid mines: 1",
          "  Limpet mines: 1",
          "  Density: 1",
          "  Anomaly: 1",
          "  Navigation hazard: 1",
          "  Port amounts: 1",
          "  Port percentages: 1",
          "Sector update times: oldest 2020-09-13 12:26:40 UTC, newest 2023-11-14 22:13:20 UTC",
          "Port update times: 2022-04-15 05:20:00 UTC",
      }));

  // Facts without any time.
  Universe timeless = handMadeUniverse();
  // Unlike the zeros above, an amount of 10 counts as a fact even without a time. The block keeps
  // its shape, so the time lines are again at plain + 10 and plain + 11, now with "none known".
  SectorFacts stock;
  stock.portAmount[0] = 10;
  mergeSectorFacts(timeless, 5, stock);
  const Lines bare =
      universeInfoLines(timeless, buildSectorLists(timeless, nullptr, ListOrder::BY_SECTOR));
  EXPECT_EQ(bare[plain], "Sectors with facts: 1");
  EXPECT_EQ(bare[plain + 10], "Sector update times: none known");
  EXPECT_EQ(bare[plain + 11], "Port update times: none known");
}

}  // namespace

}  // namespace covescope
