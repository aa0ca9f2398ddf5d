/*
 * Runs the port reader on port reports and checks the port class it stores for a sector, the
 * amounts and percentages it keeps as facts, and the console text. A line's three signs decide the
 * class, and its figures are then merged with what the universe already knows, where class and
 * time settle which figures win. Most tests go through the fixture's read(); those that need the
 * reader's summary call readPortFile directly. Zapping is tested here too, since it clears the
 * same class and facts that a listing sets.
 */
#include "universe/port_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/console.h"
#include "base/errors.h"
#include "support/test_support.h"
#include "universe/capture_test_support.h"
#include "universe/sector_facts.h"

namespace covescope {

namespace {

// The capture's time for its facts.
constexpr std::int64_t CAPTURED_AT = 1700000000;

// The fixture calls its reader with a universe and a stream only, so the capture time is supplied
// here. The summary that readPortFile returns is dropped.
void readPorts(Universe& universe, std::istream& in) { readPortFile(universe, in, CAPTURED_AT); }

using PortReaderTest = CaptureReaderTest<readPorts>;

// The text is the sector number as it stands in the line, leading blanks included, so a
// right-aligned 7 is expected as "   7".
std::string portMessage(std::uint64_t line, const std::string& text) {
  return "\n\nBad port data on line " + std::to_string(line) + ": " + text +
         "\n\nMalformed port string.\n";
}

// A port report as captured: prompt, CR LF line ends, right-aligned sector
// numbers, a blank line, and a last line without a line feed.
const std::string CAPTURE =
    "Command [TL=00:00:00]:[1] (?=Help)? R\r\n"
    "\r\n"
    "   2 - 2440 100% - 1570  60%   1790 100%\r\n"
    "  17   1200  80%   900  45% - 3000 100%\r\n"
    "\r\n"
    " 999 - 1010  34% - 2020  51% - 3030  99% trailing text\r\n"
    ": ENDINTERROG\r\n"
    "1000   100 100%   200 100%   300 100%";

TEST_F(PortReaderTest, ReadsACapturedPortReport) {
  FatalResult result = read(CAPTURE);
  EXPECT_FALSE(result.stopped);
  // A "-" means the port buys and a blank that it sells, in the order of the three fields: "-",
  // "-", blank is BBS, class 1.
  EXPECT_EQ(sectorAt(universe, 2).portClass, 1);     // BBS
  EXPECT_EQ(sectorAt(universe, 17).portClass, 4);    // SSB
  EXPECT_EQ(sectorAt(universe, 999).portClass, 8);   // BBB
  EXPECT_EQ(sectorAt(universe, 1000).portClass, 7);  // SSS, line without a line feed
  EXPECT_EQ(sectorAt(universe, 3).portClass, 0);
  // A port report says nothing about warps or visits, so a listed sector gains a port but stays
  // unexplored.
  EXPECT_EQ(totalWarps(universe), 0U);
  EXPECT_EQ(sectorAt(universe, 2).explored, 0);
  // Four lines are too few for a progress update, so only the closing one appears. It shows the
  // sector of the last line, not the number of lines.
  EXPECT_EQ(result.console, shownCount(1000));
}

TEST_F(PortReaderTest, SignsGiveTheEightClasses) {
  struct Case {
    char first, second, third;
    std::uint8_t portClass;
  };
  const Case cases[] = {
      {'-', '-', ' ', 1}, {'-', ' ', '-', 2}, {' ', '-', '-', 3}, {' ', ' ', '-', 4},
      {' ', '-', ' ', 5}, {'-', ' ', ' ', 6}, {' ', ' ', ' ', 7}, {'-', '-', '-', 8},
  };
  std::string text;
  std::uint16_t sector = 10;
  for (const Case& c : cases) {
    // One blank is skipped after the sector number, so the first field begins with its sign. The
    // later fields start right after a "%" and keep their blank, which makes the sign their second
    // character.
    text += std::to_string(sector++) + " " + c.first + "  100  10% " + c.second + "  200  20% " +
            c.third + "  300  30%\n";
  }
  // Only "-" buys; another character, two blanks before the first sign, or a
  // field too short to hold a sign all sell.
  text += "20 + 100 10%-x%%%y\n";  // fields "+ 100 10", "-x" and "y"
  // The extra blank becomes the first field's sign, so that commodity sells although a "-"
  // follows. The other two fields are aligned and buy.
  text += "21  - 100 10% - 200 20% - 300 30%\n";
  text += "22 -%%-%%-%\n";  // runs of "%" separate: "-", "-", "-", the last two too short
  EXPECT_FALSE(read(text).stopped) << text;
  // The text was built while counting up from 10, so the check starts there again to pair each
  // case with its sector.
  sector = 10;
  for (const Case& c : cases) {
    EXPECT_EQ(sectorAt(universe, sector).portClass, c.portClass) << sector;
    ++sector;
  }
  EXPECT_EQ(sectorAt(universe, 20).portClass, 7);  // SSS
  EXPECT_EQ(sectorAt(universe, 21).portClass, 3);  // SBB
  EXPECT_EQ(sectorAt(universe, 22).portClass, 6);  // BSS
}

TEST_F(PortReaderTest, AmountsAndPercentagesOfEachCommodity) {
  struct Case {
    const char* line;  // for sector 5
    std::uint8_t portClass;
    std::int32_t amount[3];
    std::int8_t percent[3];
    bool allRead;
  };
  // An amount may run from 0 to 2147483647 and a percentage from 0 to 100; if either cannot be
  // read, both become -1 for that commodity alone. In "-2147483647" the "-" is the buying sign,
  // not a minus. The "%" after the last figure may be missing. The amount 36893488147419103232 is
  // 2 to the power 65, which would turn into 0 in 64 bits if it wrapped.
  const Case cases[] = {
      {"5 - 2440 100% - 1570  60%   1790 100%", 1, {2440, 1570, 1790}, {100, 60, 100}, true},
      {"5   2697  72% - 1740 100%    395 100%", 5, {2697, 1740, 395}, {72, 100, 100}, true},
      {"5 -    0   0%     00  007% -2147483647 100%", 2, {0, 0, 2147483647}, {0, 7, 100}, true},
      {"5 - 2440 100% - 1570  60% -  810  22", 8, {2440, 1570, 810}, {100, 60, 22}, true},
      {"5 - 2440 100% - 1570  60%   1790 100% trailing",
       1,
       {2440, 1570, 1790},
       {100, 60, 100},
       true},
      // Not numbers, or not in range: that commodity's figures unknown.
      {"5 - 2440 100% - 15x0  60%   1790 100%", 1, {2440, -1, 1790}, {100, -1, 100}, false},
      {"5 - 12345678 100% - 123456789  60%   1234567x 100%",
       1,
       {12345678, 123456789, -1},
       {100, 60, -1},
       false},
      {"5 - 2440 101% - 1570  60%   1790 100%", 1, {-1, 1570, 1790}, {-1, 60, 100}, false},
      {"5 - 2147483648 100% - 1570  60%   1790 100%", 1, {-1, 1570, 1790}, {-1, 60, 100}, false},
      // However many digits: leading zeros keep a figure small, and a value
      // beyond any integer type is out of range, never wrapped round.
      {"5 - 000000000000000000000000002440 0000000000000000000000100% - 1570  60%   1790 100%",
       1,
       {2440, 1570, 1790},
       {100, 60, 100},
       true},
      {"5 - 36893488147419103232 100% - 1570  60%   1790 18446744073709551717%",
       1,
       {-1, 1570, -1},
       {-1, 60, -1},
       false},
      {"5 - +2440 100% - 1570 -60%   1790 100%", 1, {-1, -1, 1790}, {-1, -1, 100}, false},
      {"5 - 2440 100% - 1570%   1790 100%", 1, {2440, -1, 1790}, {100, -1, 100}, false},
      {"5 - 2440 1 00% - 1570  60%   1790 100%", 1, {-1, 1570, 1790}, {-1, 60, 100}, false},
      // Misaligned: two blanks before the first sign, and a sign that is no
      // sign; the class reads as it always did.
      {"5  - 2440 100% - 1570  60%   1790 100%", 5, {-1, 1570, 1790}, {-1, 60, 100}, false},
      {"5 2440 100% - 1570  60%   1790 100%", 5, {-1, 1570, 1790}, {-1, 60, 100}, false},
      {"5 - 2440 100%  - 1570  60%   1790 100%", 6, {2440, -1, 1790}, {100, -1, 100}, false},
      // Blanks after the second "%" make a third field that holds nothing.
      {"5 - 2440 100% - 1570  60%   ", 1, {2440, 1570, -1}, {100, 60, -1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Every case writes to sector 5, so facts left from the case before would otherwise take part
    // in the merge.
    SetUp();
    std::istringstream in(std::string("heading\n") + c.line + "\n");
    PortFileSummary summary;
    EXPECT_FALSE(
        runCapturingFatal([&] { summary = readPortFile(universe, in, CAPTURED_AT); }).stopped);
    EXPECT_EQ(summary.accepted, 1U);
    EXPECT_EQ(summary.unreadFigureLines, c.allRead ? 0U : 1U);
    EXPECT_EQ(summary.firstUnreadFigureLine, c.allRead ? 0U : 2U);
    EXPECT_EQ(sectorAt(universe, 5).portClass, c.portClass);
    const SectorFacts* facts = sectorFactsOf(universe, 5);
    // Each case has at least one commodity that can be read, so the sector must hold facts even
    // where another commodity is unknown.
    ASSERT_NE(facts, nullptr);
    for (unsigned k = 0; k < COMMODITY_COUNT; ++k) {
      EXPECT_EQ(facts->portAmount[k], c.amount[k]) << k;
      EXPECT_EQ(facts->portPercent[k], c.percent[k]) << k;
    }
    EXPECT_EQ(facts->portUpdate, CAPTURED_AT);
    EXPECT_EQ(facts->portFrom, FACTS_FROM_PORT_CAPTURE);
    // A port capture fills only the port's part of the facts, so they must not pass for a sector's
    // own data.
    EXPECT_FALSE(givesSectorGroup(*facts));
  }
}

TEST_F(PortReaderTest, LinesWithoutFiguresBringNoFactsAndTheFirstBadLineIsNamed) {
  std::istringstream in(
      "Command? R\n"
      "  5 - x 1% - y 2% - z 3%\n"
      "  6 -%-%-%\n"
      "  7 - 1 1% - 2 2% - 3 3%\n");
  const PortFileSummary summary = readPortFile(universe, in, CAPTURED_AT);
  EXPECT_EQ(summary.accepted, 3U);
  EXPECT_EQ(summary.unreadFigureLines, 2U);
  EXPECT_EQ(summary.firstUnreadFigureLine, 2U);
  ASSERT_TRUE(holdsSectorFacts(universe));
  // The figures of sector 7 are what made the universe hold facts. Sectors 5 and 6 must still
  // equal an empty record, so not even the capture time may be entered for them.
  EXPECT_EQ(*sectorFactsOf(universe, 5), SectorFacts{});
  EXPECT_EQ(*sectorFactsOf(universe, 6), SectorFacts{});
  EXPECT_EQ(sectorFactsOf(universe, 7)->portAmount[2], 3);

  // A capture whose lines hold no figures takes no room for facts.
  createUniverse(universe, 1000);
  // The first "-" still buys, and the other two fields are too short for a sign, so the class BSS
  // is stored although no figures are.
  std::istringstream bare("  5 -%-%-%\n");
  readPortFile(universe, bare, CAPTURED_AT);
  EXPECT_EQ(sectorAt(universe, 5).portClass, 6);
  EXPECT_FALSE(holdsSectorFacts(universe));
}

TEST_F(PortReaderTest, ANewClassOrAZapDropsTheOldPortsFacts) {
  // Builds facts with one amount for all three commodities and the same time for the port and
  // sector parts, so a test can see which part was replaced.
  auto portFacts = [](std::int32_t time, std::int32_t amount) {
    SectorFacts facts;
    facts.portUpdate = time;
    for (std::int32_t& a : facts.portAmount) {
      a = amount;
    }
    facts.portPercent[0] = 90;
    facts.fighters = 40;  // of the sector: kept whatever becomes of the port
    facts.sectorUpdate = time;
    return facts;
  };
  // Known from an export seen later than the capture was made.
  for (std::uint16_t n : {10, 11, 12, 13}) {
    sectorAt(universe, n).portClass = 1;
    // These facts are 100 later than the capture, so on time alone they would win every merge
    // below.
    mergeSectorFacts(universe, n, portFacts(CAPTURED_AT + 100, 777));
  }
  // Set after the merge, so that sector 13 holds the same figures as the others and differs in
  // class only.
  sectorAt(universe, 13).portClass = PORT_STARDOCK;
  ZapList zap;
  zap.items = {12};
  // Zapping prints its progress, so it runs with the console captured to keep that out of the test
  // output.
  runCapturingFatal([&] { zapPorts(universe, zap); });
  EXPECT_FALSE(read("10 - 5 5% - 6 6%   7 7%\n"   // the same class: the export is newer
                    "11 - 5 5%   6 6% - 7 7%\n"   // another class: the capture's figures
                    "13 - x 5% - 6 6% - 7 7%\n")  // the Stardock stays: newer figures kept
                   .stopped);
  // The line reads as BBS, the class the sector already had, so the times decide and the later
  // figures stay.
  const SectorFacts& same = *sectorFactsOf(universe, 10);
  EXPECT_EQ(same.portAmount[0], 777);
  EXPECT_EQ(same.portUpdate, CAPTURED_AT + 100);
  // The line reads as BSB, class 2 instead of 1. The old figures belonged to another port and are
  // dropped first, which is why the capture's figures are taken in spite of their earlier time.
  const SectorFacts& changed = *sectorFactsOf(universe, 11);
  EXPECT_EQ(changed.portAmount[0], 5);
  EXPECT_EQ(changed.portAmount[2], 7);
  EXPECT_EQ(changed.portPercent[0], 5);
  EXPECT_EQ(changed.portUpdate, CAPTURED_AT);
  EXPECT_EQ(changed.fighters, 40);
  // Zapping sets the port's figures back to -1, for unknown, and its time to 0, but leaves the
  // sector's fighters alone.
  const SectorFacts& zapped = *sectorFactsOf(universe, 12);
  EXPECT_EQ(zapped.portAmount[0], -1);
  EXPECT_EQ(zapped.portPercent[0], -1);
  EXPECT_EQ(zapped.portUpdate, 0);
  EXPECT_EQ(zapped.fighters, 40);
  EXPECT_EQ(sectorAt(universe, 13).portClass, PORT_STARDOCK);
  // Listed as BBB, the Stardock counts as the same port, so its later figures hold for the
  // commodity that was not read and for those that were.
  EXPECT_EQ(sectorFactsOf(universe, 13)->portAmount[0], 777);
  EXPECT_EQ(sectorFactsOf(universe, 13)->portAmount[1], 777);
}

TEST_F(PortReaderTest, ListingReplacesDatabasePortsButKeepsAStardockListedAsBBB) {
  Sector& dockKept = sectorAt(universe, 10);
  dockKept.portClass = PORT_STARDOCK;
  dockKept.portUnconfirmed = 1;
  sectorAt(universe, 11).portClass = PORT_STARDOCK;
  sectorAt(universe, 12).portClass = 3;
  sectorAt(universe, 12).portUnconfirmed = 1;
  sectorAt(universe, 13).portClass = PORT_CLASS0;
  sectorAt(universe, 14).portClass = 5;
  sectorAt(universe, 14).portUnconfirmed = 1;
  EXPECT_FALSE(read("10 - 1 1% - 2 2% - 3 3%\n"
                    "11   1 1%   2 2%   3 3%\n"
                    "12 - 1 1% - 2 2%   3 3%\n"
                    "13   1 1%   2 2% - 3 3%\n")
                   .stopped);
  // BBB is what the listing shows for a Stardock, so it neither changes the class nor confirms the
  // port: the unconfirmed mark stays as well.
  EXPECT_EQ(sectorAt(universe, 10).portClass, PORT_STARDOCK);
  EXPECT_EQ(sectorAt(universe, 10).portUnconfirmed, 1);
  // Listed as SSS, this port cannot be a Stardock, so the listing wins. The class 0 port in sector
  // 13 is likewise replaced by SSB, class 4.
  EXPECT_EQ(sectorAt(universe, 11).portClass, 7);
  EXPECT_EQ(sectorAt(universe, 12).portClass, 1);
  // A port whose class comes from the listing is no longer unconfirmed.
  EXPECT_EQ(sectorAt(universe, 12).portUnconfirmed, 0);
  EXPECT_EQ(sectorAt(universe, 13).portClass, 4);
  // Not listed: still as the database had it.
  EXPECT_EQ(sectorAt(universe, 14).portClass, 5);
  EXPECT_EQ(sectorAt(universe, 14).portUnconfirmed, 1);
}

TEST_F(PortReaderTest, BadLinesStopTheRun) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const std::string heading = "Command [TL=00:00:00]:[1] (?=Help)? R\r\n\r\n";
  const std::string tail = " - 1 1% - 2 2% - 3 3%\r\n";
  const Case cases[] = {
      {"sector above the universe", heading + "1001" + tail,
       sectorDataMessage(3, "1001", EXCEEDS_1000)},
      {"repeated sector", heading + "  10" + tail + "  10" + tail,
       sectorDataMessage(4, "10", DUPLICATE_DATA)},
      {"falling sector", heading + "  10" + tail + "\r\n   9" + tail,
       sectorDataMessage(5, "9", DUPLICATE_DATA)},
      {"two fields", heading + "   5" + tail + "   7 - 2440 100% - 1570  60%\r\n",
       portMessage(4, "   7")},
      {"no fields", "7\n", portMessage(1, "7")},
      {"blank after the number", "   7 \n", portMessage(1, "   7")},
      {"only separators", "7 %%%%%%\n", portMessage(1, "7")},
  };
  for (const Case& c : cases) {
    // The fixture sets up once per test, not per case, so each case asks for a fresh universe and
    // counter.
    SetUp();
    FatalResult result = read(c.text);
    EXPECT_TRUE(result.stopped) << c.name;
    EXPECT_EQ(result.exitCode, EXIT_DATA_ERROR) << c.name;
    EXPECT_EQ(result.console, c.message) << c.name;
  }
}

TEST_F(PortReaderTest, ReadFailureIsError207) {
  // The failure comes in the second line, after the first has been read whole.
  FailingInput input("5 - 1 1% - 2 2% - 3 3%\n6 ");
  FatalResult result = runCapturingFatal([&] { readPorts(universe, input.in); });
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.exitCode, EXIT_FILE_ERROR);
  EXPECT_EQ(result.console, "\n\n");
  // Lines are stored as they are read, so the port from before the failure remains.
  EXPECT_EQ(sectorAt(universe, 5).portClass, 8);
}

TEST_F(PortReaderTest, ShowsEveryFiftiethAcceptedLineThenTheLast) {
  std::string text;
  for (int n = 1; n <= 120; ++n) {
    // Headings and blank lines are mixed in to show that they do not count: the 50th accepted line
    // is still sector 50, although more lines than that were read.
    if (n % 9 == 0) {
      text += "Sector  Fuel Ore     Organics    Equipment\n\n";
    }
    text += std::to_string(n) + " - 1 1% - 2 2% - 3 3%\n";
  }
  text += "junk at the end\n";
  // The closing update follows the last line of the file even if it is no port line; the junk has
  // no sector number, so 0 is shown.
  EXPECT_EQ(read(text).console, shownCount(50) + shownCount(100) + shownCount(0));

  setQuietConsole(true);
  EXPECT_EQ(read(text).console, "");
  // The rest of this test compares console text again, so the output must be back on.
  setQuietConsole(false);

  // A line is counted (and shown) before its fields are looked at, so the
  // 50th line's count comes before the message that it is malformed.
  std::string malformed;
  for (int n = 1; n < 50; ++n) {
    malformed += std::to_string(n) + " - 1 1% - 2 2% - 3 3%\n";
  }
  // Only two fields, so the line is malformed, but it is also the 50th with a sector number.
  malformed += "50 - 1 1% - 2 2%\n";
  EXPECT_EQ(read(malformed).console, shownCount(50) + portMessage(50, "50"));
}

TEST_F(PortReaderTest, ZappingClearsListedPortsAndTheListingRestoresThem) {
  for (std::uint16_t n : {5, 9, 11}) {
    sectorAt(universe, n).portClass = 4;
    sectorAt(universe, n).portUnconfirmed = 1;
  }
  ZapList list;
  // Sector 5 is listed twice on purpose: a repeated number is harmless, and progress is shown for
  // each entry, not for each sector.
  list.items = {5, 5, 9};
  FatalResult zapped = runCapturingFatal([&] { zapPorts(universe, list); });
  EXPECT_FALSE(zapped.stopped);
  EXPECT_EQ(zapped.console, shownCount(5) + shownCount(5) + shownCount(9));
  EXPECT_EQ(sectorAt(universe, 5).portClass, 0);
  EXPECT_EQ(sectorAt(universe, 5).portUnconfirmed, 0);
  EXPECT_EQ(sectorAt(universe, 9).portClass, 0);
  // Not in the list, so its port must be left as it was.
  EXPECT_EQ(sectorAt(universe, 11).portClass, 4);

  // Zapping does not bar a sector from getting a port again; three blanks as signs give SSS, class
  // 7.
  EXPECT_FALSE(read("5   1 1%   2 2%   3 3%\n").stopped);
  EXPECT_EQ(sectorAt(universe, 5).portClass, 7);

  // A number beyond the universe names no sector; it must not be reached.
  list.items = {1001, 65535};
  EXPECT_FALSE(runCapturingFatal([&] { zapPorts(universe, list); }).stopped);

  // Quiet mode may silence the progress only, so the port is checked to be gone. TearDown() turns
  // the console on again.
  setQuietConsole(true);
  list.items = {11};
  EXPECT_EQ(runCapturingFatal([&] { zapPorts(universe, list); }).console, "");
  EXPECT_EQ(sectorAt(universe, 11).portClass, 0);
}

}  // namespace

}  // namespace covescope
