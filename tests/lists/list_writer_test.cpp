/*
 * Compares the written list file with expected text, character by character, so column padding,
 * blank lines and notes are all fixed. The tests build a universe and its lists, write them to a
 * string stream, and then cut out the part they are about by searching for table titles. The
 * tables up to "Where to scout" are checked apart from those added after them, with and without
 * bubbles and in both sort orders. A change to a title can therefore break the cutting as well as
 * the comparison.
 */
#include "lists/list_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "lists/lists_fixture.h"
#include "lists/sector_lists.h"

namespace covescope {

namespace {

std::string wholeFile(const Universe& u, const SectorLists& lists) {
  std::ostringstream out;
  writeListFile(out, u, lists);
  return out.str();
}

// The file up to the tables it gained later: the five a player's reader of
// the file has always found, which must stay as they were.
std::string listFile(const Universe& u, const SectorLists& lists) {
  const std::string text = wholeFile(u, lists);
  // The search text starts with the newline of the blank line before the title, so the part
  // returned ends with a single newline after the last row or column line.
  const std::size_t later = text.find("\nTunnels not confirmed: ");
  // EXPECT and not ASSERT, because googletest's fatal checks can't be used in a function that
  // returns a value. If the title is missing, the failure is recorded and substr with npos returns
  // the whole text.
  EXPECT_NE(later, std::string::npos);
  return text.substr(0, later);
}

const char* const HEAD_BY_SECTOR =
    "Dead ends, tunnels, one-way warps and port pairs of a 100-sector universe, sorted by sector "
    "number.\n"
    "Terra: fewest warps from Terra to the item's sector (- none known). [n]: a sector not "
    "explored, which may have warps not yet known.\n";

TEST(ListFile, HandMadeUniverseWithBubbles) {
  const Universe u = handMadeUniverse();
  const std::vector<Bubble> bubbles = handMadeBubbles();
  // The last column is not padded, so no line ends in spaces. "Where to scout" has no rows here
  // but keeps its note and its column line, and the note speaks of the Stardock because this
  // universe has one, at sector 3.
  EXPECT_EQ(listFile(u, buildSectorLists(u, &bubbles, ListOrder::BY_SECTOR)),
            std::string(HEAD_BY_SECTOR) +
                "\n"
                "Dead ends: 5\n"
                "\n"
                "Dead end  Terra  Length  Mouth  Two-way  Explored  Corridor\n"
                "      14      6       5      2  yes      yes       14 13 12 11 10\n"
                "      32      4       3      5  no       yes       32 31 30\n"
                "      51      3       2      6  ?        no        [51] 50\n"
                "      80      -       3      -  yes      yes       80 81 82\n"
                "      83      -       3      -  yes      yes       83 82 81\n"
                "\n"
                "Tunnels: 1\n"
                "\n"
                "Mouth  Mouth  Terra  Length  Explored  Tunnel\n"
                "    3      4      2       3  yes       20 21 22\n"
                "\n"
                "One-way warps: 2\n"
                "\n"
                "From   To  Terra  Explored  From bubble  To bubble  Back door\n"
                "  30   31      2  yes                 -          -          -\n"
                "  64    1      5  yes                 2          -          -\n"
                "\n"
                "Port pairs: 2\n"
                "\n"
                "Port  Class  Port  Class  Terra  Confirmed  First sells             Second sells\n"
                "  12  SBB      13  *BSS       4  no         Fuel Ore                Organics and "
                "Equipment\n"
                "  40  BBS      41  BSB        2  yes        Equipment               Organics\n"
                "\n"
                "Where to scout: 0\n"
                "\n"
                "The bubbles' members not explored or known only from plots, whose visit would "
                "confirm or break the bubbles that hold them: most bubbles first, then fewest "
                "warps from the Stardock.\n"
                "Sector  Bubbles  Stardock  Plot only  Explored  Held by\n");
}

// Without a search: no bubble columns; by Terra, the unreachable dead ends last.
TEST(ListFile, HandMadeUniverseByTerraWithoutSearch) {
  const Universe u = handMadeUniverse();
  const std::string text = listFile(u, buildSectorLists(u, nullptr, ListOrder::BY_TERRA_DISTANCE));
  // The two spaces make this match the column line and not the title "Dead ends: 5" or the first
  // line of the file.
  const std::size_t deadEnds = text.find("Dead end  Terra");
  const std::size_t oneWay = text.find("One-way warps: 2");
  const std::size_t pairs = text.find("Port pairs: 2");
  ASSERT_NE(deadEnds, std::string::npos);
  ASSERT_NE(oneWay, std::string::npos);
  ASSERT_NE(pairs, std::string::npos);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "Dead ends, tunnels, one-way warps and port pairs of a 100-sector universe, sorted by "
            "distance from Terra.\n");
  // Cut at the next blank line, so the last expected row has no newline. The distances run 3, 4, 6
  // and then "-" twice, where the order by sector number would put 14 first.
  EXPECT_EQ(text.substr(deadEnds, text.find("\n\n", deadEnds) - deadEnds),
            "Dead end  Terra  Length  Mouth  Two-way  Explored  Corridor\n"
            "      51      3       2      6  ?        no        [51] 50\n"
            "      32      4       3      5  no       yes       32 31 30\n"
            "      14      6       5      2  yes      yes       14 13 12 11 10\n"
            "      80      -       3      -  yes      yes       80 81 82\n"
            "      83      -       3      -  yes      yes       83 82 81");
  EXPECT_EQ(text.substr(oneWay, pairs - oneWay),
            "One-way warps: 2\n"
            "\n"
            "From   To  Terra  Explored\n"
            "  30   31      2  yes\n"
            "  64    1      5  yes\n"
            "\n");
  // Port pairs end this text, since there is no scouting table without bubbles. The pair 40 and
  // 41, at distance 2, now comes before 12 and 13, at distance 4.
  EXPECT_EQ(text.substr(pairs),
            "Port pairs: 2\n"
            "\n"
            "Port  Class  Port  Class  Terra  Confirmed  First sells             Second sells\n"
            "  40  BBS      41  BSB        2  yes        Equipment               Organics\n"
            "  12  SBB      13  *BSS       4  no         Fuel Ore                Organics and "
            "Equipment\n");
}

// The later tables after the first five: the one-way tunnel 61 -> 1 (the
// warp 64 -> 1 has no way back) in the way it is passed; the pairs with
// their kinds and no stock known; the corridors' ports in walking order.
TEST(ListFile, LaterTablesFollowTheFirstFive) {
  const Universe u = handMadeUniverse();
  const std::vector<Bubble> bubbles = handMadeBubbles();
  const std::string text = wholeFile(u, buildSectorLists(u, &bubbles, ListOrder::BY_SECTOR));
  // Looking for both lines together proves that the later tables start right after the scouting
  // table's column line, and that the table of unconfirmed tunnels is there even with a count of
  // 0.
  const std::size_t later = text.find("Held by\n\nTunnels not confirmed: 0\n");
  ASSERT_NE(later, std::string::npos);
  // Compared up to the end of the file, so a table added at the end has to be added here too.
  // Ports 12 and 13 lie in bubble 1, which the pair's last column shows; 40 and 41 lie in none. In
  // the last table 13 stands before 12 because the corridor is walked from its dead end, 14 13 12
  // 11 10.
  EXPECT_EQ(text.substr(text.find("One-way tunnels:")),
            "One-way tunnels: 1\n"
            "\n"
            "Chains shaped as tunnels with a one-way link: From and To in the way a ship passes "
            "it, the tunnel written that way; Through no: one-way links point both ways and no "
            "ship passes (From the lower mouth); Confirmed ?: a link is not known.\n"
            "From   To  Terra  Length  Through  Confirmed  Explored  Tunnel\n"
            "  61    1      4       2  yes      yes        yes       63 64\n"
            "\n"
            "Port pairs by stock: 2\n"
            "\n"
            "Kind: the two commodities a trader carries, one each way (A and B, in that order). "
            "Stock: a port's units on hand and percentage of the most it holds (? or - not "
            "known). Lowest: the lowest of the four percentages (- not all known), highest "
            "first.\n"
            "Lowest  Kind                  Port  Stock A  Stock B  Port  Stock A  Stock B  Terra  "
            "Bubble\n"
            "     -  Fuel Ore & Equipment    12  -        -          13  -        -            4  "
            "     1\n"
            "     -  Organics & Equipment    40  -        -          41  -        -            2  "
            "     -\n"
            "\n"
            "Dead-end and tunnel sectors: 4\n"
            "\n"
            "The sectors of dead ends and tunnels with a port or fighters. In: the list; Item: "
            "the dead end, or a tunnel's mouths. Fighters: the count and type last seen (- not "
            "known).\n"
            "Sector  In              Item  Class  Fighters\n"
            "    13  dead end        14    *BSS   -\n"
            "    12  dead end        14    SBB    -\n"
            "    31  dead end        32    BSB    -\n"
            "    30  dead end        32    BBS    -\n");
}

// Five-digit sectors widen the sector columns; a sector in two bubbles shows
// the first and the count of the others; an empty list keeps its column line.
TEST(ListFile, WideSectorsAndSharedMembership) {
  // In this notation "-" adds a warp in both directions and ">" only one, so 19998>4 is the single
  // one-way warp. Its distance of 2 is the course 1, 3, 19998.
  Universe u = buildUniverse(20000, "1-2 1-3 2-3 3-4 4-19999 19999-5 5-3 19998>4 19998-3");
  // 19998 > 4 enters bubble 1 at its entrance, bubble 2 behind its entrance.
  const std::vector<Bubble> bubbles = {bubbleOf({4, 19999, 5}), bubbleOf({3, 4, 19999, 5})};
  const std::string text = listFile(u, buildSectorLists(u, &bubbles, ListOrder::BY_SECTOR));
  const std::size_t oneWay = text.find("One-way warps:");
  ASSERT_NE(oneWay, std::string::npos);
  // Sector 4 is in bubble 1 and one more, hence "1+1". The back door is 2 alone, because 4 is the
  // entrance of bubble 1 but an inner sector of bubble 2. The Port columns are five wide without a
  // single row, so their width can't come from the rows. No Stardock is set, and the scouting note
  // and heading name Terra instead.
  EXPECT_EQ(text.substr(oneWay),
            "One-way warps: 1\n"
            "\n"
            " From     To  Terra  Explored  From bubble  To bubble  Back door\n"
            "19998      4      2  yes                 -        1+1          2\n"
            "\n"
            "Port pairs: 0\n"
            "\n"
            " Port  Class   Port  Class  Terra  Confirmed  First sells             Second sells\n"
            "\n"
            "Where to scout: 0\n"
            "\n"
            "The bubbles' members not explored or known only from plots, whose visit would "
            "confirm or break the bubbles that hold them: most bubbles first, then fewest "
            "warps from Terra.\n"
            "Sector  Bubbles  Terra  Plot only  Explored  Held by\n");
}

}  // namespace

}  // namespace covescope
