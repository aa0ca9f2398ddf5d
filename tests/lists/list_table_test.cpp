/*
 * Checks the tables built from SectorLists before they become text: their order, headings, column
 * widths, cells and the sectors attached to the rows. The fixture builds a universe, bubbles and
 * lists, and tables() turns the lists into tables afresh on each call, so a test can alter the
 * lists and look again. Tables are picked by position, and that position depends on whether
 * bubbles were given. The scouting test has a universe of its own, because it needs doubtful
 * bubble members and a Stardock that comes and goes.
 */
#include "lists/list_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/lists_fixture.h"
#include "lists/sector_lists.h"

namespace covescope {

namespace {

using ::testing::ElementsAre;

// "heading:R5" for a right-aligned column five wide, "heading:L0" for free
// text.
std::string columnsText(const ListTable& table) {
  std::string text;
  for (const ListColumn& c : table.columns) {
    text += (text.empty() ? "" : " ") + c.heading + (c.align == ColumnAlign::RIGHT ? ":R" : ":L") +
            std::to_string(c.width);
  }
  return text;
}

// Members are initialised in the order they are declared, so the universe and the bubbles must
// stay above the lists built from them. The lists are not const because some tests edit or replace
// them; googletest makes a new fixture object for each test, so such edits don't carry over.
class ListTableTest : public ::testing::Test {
 protected:
  const Universe universe = handMadeUniverse();
  const std::vector<Bubble> bubbles = handMadeBubbles();
  SectorLists lists = buildSectorLists(universe, &bubbles, ListOrder::BY_SECTOR);

  std::vector<ListTable> tables() const { return buildListTables(universe, lists); }
};

TEST_F(ListTableTest, NineTablesInTheFileOrderWithBubblesEightWithout) {
  const std::vector<ListTable> without =
      buildListTables(universe, buildSectorLists(universe, nullptr, ListOrder::BY_SECTOR));
  // Without bubbles the scouting table is left out and the later ones move up by one, so index 4
  // is then the unconfirmed tunnels.
  ASSERT_EQ(without.size(), 8U);
  EXPECT_EQ(without[4].kind, ListKind::UNCONFIRMED_TUNNELS);
  const std::vector<ListTable> all = tables();
  ASSERT_EQ(all.size(), 9U);
  EXPECT_EQ(all[0].kind, ListKind::DEAD_ENDS);
  EXPECT_EQ(all[1].kind, ListKind::TUNNELS);
  EXPECT_EQ(all[2].kind, ListKind::ONE_WAY_WARPS);
  EXPECT_EQ(all[3].kind, ListKind::PORT_PAIRS);
  EXPECT_EQ(all[4].kind, ListKind::SCOUT);
  EXPECT_EQ(all[5].kind, ListKind::UNCONFIRMED_TUNNELS);
  EXPECT_EQ(all[6].kind, ListKind::ONE_WAY_TUNNELS);
  EXPECT_EQ(all[7].kind, ListKind::PAIR_STOCK);
  EXPECT_EQ(all[8].kind, ListKind::PASSAGE_SECTORS);
  for (const ListTable& table : all) {
    SCOPED_TRACE(table.title);
    for (const ListRow& row : table.rows) {
      // A row with a cell too many or too few would put its values under the wrong headings.
      EXPECT_EQ(row.cells.size(), table.columns.size());
    }
  }
}

TEST_F(ListTableTest, DeadEnds) {
  // A copy, not a reference: the vector that tables() returns is gone at the end of this
  // statement.
  const ListTable table = tables()[0];
  EXPECT_EQ(table.title, "Dead ends");
  EXPECT_EQ(columnsText(table),
            "Dead end:R8 Terra:R5 Length:R6 Mouth:R5 Two-way:L7 Explored:L8 Corridor:L0");
  ASSERT_EQ(table.rows.size(), 5U);
  EXPECT_THAT(table.rows[0].cells,
              ElementsAre("14", "6", "5", "2", "yes", "yes", "14 13 12 11 10"));
  EXPECT_THAT(table.rows[0].sectors, ElementsAre(14, 13, 12, 11, 10, 2));  // the mouth last
  // An unexplored dead end whose link to it is not known.
  EXPECT_THAT(table.rows[2].cells, ElementsAre("51", "3", "2", "6", "?", "no", "[51] 50"));
  // A corridor ending at another dead end: no mouth, no course from Terra.
  EXPECT_THAT(table.rows[3].cells, ElementsAre("80", "-", "3", "-", "yes", "yes", "80 81 82"));
  EXPECT_THAT(table.rows[3].sectors, ElementsAre(80, 81, 82));
}

TEST_F(ListTableTest, Tunnels) {
  const ListTable table = tables()[1];
  EXPECT_EQ(table.title, "Tunnels");
  EXPECT_EQ(columnsText(table), "Mouth:R5 Mouth:R5 Terra:R5 Length:R6 Explored:L8 Tunnel:L0");
  ASSERT_EQ(table.rows.size(), 1U);
  EXPECT_THAT(table.rows[0].cells, ElementsAre("3", "4", "2", "3", "yes", "20 21 22"));
  // The tunnel's own sectors come first and its two mouths last; the Length of 3 leaves the mouths
  // out.
  EXPECT_THAT(table.rows[0].sectors, ElementsAre(20, 21, 22, 3, 4));
}

TEST_F(ListTableTest, OneWayWarpsHaveBubbleColumnsOnlyAfterASearch) {
  ListTable table = tables()[2];
  EXPECT_EQ(table.title, "One-way warps");
  EXPECT_EQ(columnsText(table),
            "From:R4 To:R3 Terra:R5 Explored:L8 From bubble:R11 To bubble:R9 Back door:R9");
  ASSERT_EQ(table.rows.size(), 2U);
  EXPECT_THAT(table.rows[1].cells, ElementsAre("64", "1", "5", "yes", "2", "-", "-"));
  EXPECT_THAT(table.rows[1].sectors, ElementsAre(64, 1));

  // A null bubble pointer stands for no search having been made. The three bubble columns then
  // disappear, and the row drops from seven cells to four, where before a "-" marked a sector in
  // no bubble.
  lists = buildSectorLists(universe, nullptr, ListOrder::BY_SECTOR);
  table = tables()[2];
  EXPECT_EQ(columnsText(table), "From:R4 To:R3 Terra:R5 Explored:L8");
  EXPECT_THAT(table.rows[1].cells, ElementsAre("64", "1", "5", "yes"));
}

TEST_F(ListTableTest, OneWayBubbleColumnsAreAllAsWideAsTheLongestCell) {
  ASSERT_EQ(lists.oneWayWarps.size(), 2U);
  // The cell shows the first bubble and how many others there are, so a count of 1000 gives
  // "+999". That makes 9 + 1 + 3 = 13 characters, and the three bubble columns all grow to 13 from
  // their heading widths of 11, 9 and 9.
  lists.oneWayWarps[0].toBubble = 123456789;
  lists.oneWayWarps[0].toBubbleCount = 1000;
  const ListTable table = tables()[2];
  EXPECT_EQ(table.rows[0].cells[5], "123456789+999");
  EXPECT_EQ(columnsText(table),
            "From:R4 To:R3 Terra:R5 Explored:L8 From bubble:R13 To bubble:R13 Back door:R13");
}

TEST_F(ListTableTest, PortPairs) {
  ListTable table = tables()[3];
  EXPECT_EQ(table.title, "Port pairs");
  EXPECT_EQ(columnsText(table),
            "Port:R4 Class:L5 Port:R4 Class:L5 Terra:R5 Confirmed:L9 First sells:L22 "
            "Second sells:L0");
  ASSERT_EQ(table.rows.size(), 2U);
  // 13's port is not confirmed by the port capture.
  EXPECT_THAT(table.rows[0].cells, ElementsAre("12", "SBB", "13", "*BSS", "4", "no", "Fuel Ore",
                                               "Organics and Equipment"));
  EXPECT_THAT(table.rows[0].sectors, ElementsAre(12, 13));

  // Commodities as words, "-" for none.
  lists.portPairs[0].sells[0] = 0b111;
  lists.portPairs[0].sells[1] = 0;
  table = tables()[3];
  EXPECT_EQ(table.rows[0].cells[6], "Fuel Ore, Organics and Equipment");
  EXPECT_EQ(table.rows[0].cells[7], "-");
}

// Row 0 is sector 11, held by two bubbles, so it comes before sectors held by one. Sector 41 can't
// be reached from the Stardock and stands last with "-". Sector 30 is explored and still plot
// only, so the two columns answer different questions.
TEST(ScoutTable, RanksTheDoubtfulMembersAndNamesTheirBubbles) {
  Universe u = scoutUniverse();
  const std::vector<Bubble> bubbles = scoutBubbles();
  u.stardockSector = 6;
  const ListTable table =
      buildListTables(u, buildSectorLists(u, &bubbles, ListOrder::BY_SECTOR))[4];
  EXPECT_EQ(table.title, "Where to scout");
  EXPECT_NE(table.note.find("from the Stardock."), std::string::npos);
  EXPECT_EQ(columnsText(table),
            "Sector:R6 Bubbles:R7 Stardock:R8 Plot only:L9 Explored:L8 Held by:L0");
  ASSERT_EQ(table.rows.size(), 5U);
  EXPECT_THAT(table.rows[0].cells, ElementsAre("11", "2", "4", "no", "no", "1 2"));
  EXPECT_THAT(table.rows[2].cells, ElementsAre("30", "1", "2", "yes", "yes", "3"));
  EXPECT_THAT(table.rows[4].cells, ElementsAre("41", "1", "-", "no", "no", "4"));
  EXPECT_THAT(table.rows[4].sectors, ElementsAre(41));

  // With no Stardock known, the distances are Terra's, and the heading says so.
  u.stardockSector = 0;
  const ListTable fromTerra =
      buildListTables(u, buildSectorLists(u, &bubbles, ListOrder::BY_SECTOR))[4];
  EXPECT_EQ(fromTerra.columns[2].heading, "Terra");
  EXPECT_NE(fromTerra.note.find("from Terra."), std::string::npos);
  EXPECT_THAT(fromTerra.rows[0].cells, ElementsAre("11", "2", "3", "no", "no", "1 2"));
}

}  // namespace

}  // namespace covescope
