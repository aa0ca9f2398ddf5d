/*
 * Compares the text written for a bubble, character by character, with literals whose sector
 * numbers can be traced through small universes. Most cases build a universe and a bubble and pass
 * them with the fixture's shared options through entryText, which returns what writeBubbleEntry
 * put on a stream. The later cases run whole reports through writeBubbleReport and check the
 * console line, the returned figures and the places where the stream is flushed. The last ones use
 * stream buffers that refuse data and child processes that are interrupted, to pin down what has
 * reached the file when a run stops.
 */
#include "report/report_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/platform.h"
#include "report/distances.h"
#include "support/process.h"
#include "support/test_support.h"
#include "universe/warp_passes.h"

namespace covescope {

namespace {

// The options are static so that the free function entryText can read them without a fixture
// object. They are reset before and after each test, so a test that sets showPorts or is left
// early by an ASSERT doesn't affect the next one.
class ReportWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { options = {}; }
  void TearDown() override { options = {}; }

 public:
  // What the entries of a test are written with.
  static ReportOptions options;
};

ReportOptions ReportWriterTest::options;

// Sorted and marked as a run leaves the universe before its report.
void finishWarps(Universe& universe) {
  // Captures the console while the two passes run, which keeps their output out of the test log.
  ConsoleCapture silent;
  sortOutWarps(universe);
  setOneWayStatus(universe);
}

// Without the distances argument no target has a value, and the entry then starts directly with
// the bubble's title.
std::string entryText(const Universe& universe, const Bubble& b,
                      const BubbleDistances& distances = {}) {
  std::ostringstream out;
  writeBubbleEntry(out, universe, b, distances, ReportWriterTest::options);
  return out.str();
}

// The text must be empty or end with a line break, since start moves to one past the break that
// was found. An empty line yields an empty string: "a\n\n" gives "a" and "".
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The text between "Sectors in bubble:\n" and the first sector line.
std::string memberSection(const std::string& entry) {
  const std::string heading = "Sectors in bubble:\n";
  std::size_t from = entry.find(heading);
  // The blank in "Sector " keeps the search from matching the word "Sectors". The result still
  // holds the empty line that closes the list, and the callers expect it there.
  std::size_t to = entry.find("Sector ", from + heading.size());
  return entry.substr(from + heading.size(), to - from - heading.size());
}

// Members include the entrances, and their order is the order of the sector lines in the entry.
// The first entrance is the one distances are measured from.
Bubble bubbleWith(std::vector<std::uint16_t> members, std::vector<std::uint16_t> entrances,
                  std::vector<std::uint16_t> oneWayExits = {}) {
  Bubble b;
  b.members = std::move(members);
  b.entrances = std::move(entrances);
  b.oneWayExits = std::move(oneWayExits);
  return b;
}

// A universe of 1000 sectors around the bubble 150, 233, 301, 412, 587, 790:
// 612 warps one-way into the entrance 150, 587 is unexplored with known warps
// and warps one-way to 955, the Stardock is 812, and sector 12 has a course
// into the bubble but none from it.
Universe exampleUniverse() {
  Universe universe =
      buildUniverse(1000,
                    "47-150 150-233 233-301 233-412 301-587 412-790 587>955 612>150 "
                    "955>812 955>900 900>901 901>902 902>1 "
                    "812>800 800>801 801>802 802>612 "
                    "1>2 2>3 3>4 4>5 5>6 6>7 7>8 8>9 9>612 "
                    "12>40 40>47 ?587");
  // The passes run after the last warp has been added, because the entry shows one-way warps with
  // marks of their own.
  finishWarps(universe);
  sectorAt(universe, 233).portClass = 1;
  // An unconfirmed port is printed with a star in front, so 233 shows *(BBS) while 412 and 790
  // show their ports without one.
  sectorAt(universe, 233).portUnconfirmed = 1;
  sectorAt(universe, 412).portClass = 8;
  sectorAt(universe, 790).portClass = 3;
  sectorAt(universe, 812).portClass = PORT_STARDOCK;
  // The port class and the stardockSector number are set separately; the distances to the Stardock
  // are measured to stardockSector.
  universe.stardockSector = 812;
  return universe;
}

Bubble exampleBubble() { return bubbleWith({150, 233, 301, 412, 587, 790}, {150}, {587}); }

// One empty line, 80 dashes and one more empty line. The first "\n" follows the line break of the
// last sector line and so makes the empty line.
const std::string SEPARATOR = "\n" + std::string(80, '-') + "\n\n";

TEST_F(ReportWriterTest, WorkedExampleWithPortsAndDistances) {
  options.showPorts = true;
  Universe universe = exampleUniverse();
  const Bubble b = exampleBubble();
  DistanceTables tables = createDistanceTables(universe);
  // Terra's 9/11 can be counted by hand: 150, 233, 301, 587, 955, 900, 901, 902, 1 is nine
  // sectors, and 1 to 9, then 612 and 150, is eleven. Sector 12 has 12, 40, 47, 150 into the
  // bubble and no way back, hence ?/4.
  const BubbleDistances distances = measureDistances(
      universe, tables, {.fromStardock = true, .fromTerra = true, .fromSector = 12}, b);

  // The title counts the members without the entrance, so six members make a 5-sector bubble. In
  // the sector lines < 612> leads one-way in, ( 955) one-way out, { 150} is an entrance and [ 587]
  // an unexplored sector.
  EXPECT_EQ(entryText(universe, b, distances),
            "Distances:  Terra=9/11  Stardock(812)=6/6  12=?/4\n"
            "\n"
            "5-sector bubble with entrance at 150.\n"
            "\n"
            "Sectors in bubble:\n"
            "  233    301    412  ( 587)   790  \n"
            "\n"
            "Sector  150         -  < 612>    47    233  \n"
            "Sector  233 *(BBS)  -  { 150}   301    412  \n"
            "Sector  301         -    233  [ 587] \n"
            "Sector  412  (BBB)  -    233    790  \n"
            "Sector  587         -    301  ( 955) \n"
            "Sector  790  (SBB)  -    412  \n" +
                SEPARATOR);
}

TEST_F(ReportWriterTest, WorkedExampleWithoutPortsOrDistances) {
  Universe universe = exampleUniverse();
  // The universe still holds its ports, but with showPorts off the whole port column goes, not
  // just its contents. Without distances the empty line after them is missing too.
  EXPECT_EQ(entryText(universe, exampleBubble()),
            "5-sector bubble with entrance at 150.\n"
            "\n"
            "Sectors in bubble:\n"
            "  233    301    412  ( 587)   790  \n"
            "\n"
            "Sector  150  -  < 612>    47    233  \n"
            "Sector  233  -  { 150}   301    412  \n"
            "Sector  301  -    233  [ 587] \n"
            "Sector  412  -    233    790  \n"
            "Sector  587  -    301  ( 955) \n"
            "Sector  790  -    412  \n" +
                SEPARATOR);
}

TEST_F(ReportWriterTest, BogusBubbleWithTwoEntrances) {
  options.bogus = true;
  Universe universe = exampleUniverse();
  // Nine members less two entrances give the 7 in the title. Entrance 233 stands last on purpose:
  // its sector line must come last too, as the lines aren't sorted by number.
  Bubble b = bubbleWith({150, 301, 412, 587, 790, 801, 802, 803, 233}, {150, 233}, {587});
  const std::string entry = entryText(universe, b);
  EXPECT_EQ(entry.substr(0, entry.find("Sector ")),
            "7-sector bogus bubble with 2 entrances at:\n"
            "  150  233\n"
            "\n"
            "Sectors in bubble:\n"
            "  301    412  ( 587)   790    801    802    803  \n"
            "\n");
  // Every member, entrances included, has its sector line, in member order.
  std::vector<std::string> sectors;
  for (const std::string& line : splitLines(entry)) {
    // rfind with position 0 tests the start of the line only. The number then follows the seven
    // characters of "Sector " in a field of four, the width for 1000 sectors.
    if (line.rfind("Sector ", 0) == 0) {
      sectors.push_back(line.substr(7, 4));
    }
  }
  EXPECT_EQ(sectors, (std::vector<std::string>{" 150", " 301", " 412", " 587", " 790", " 801",
                                               " 802", " 803", " 233"}));
}

// The expected row lengths stay under 80 characters, and one more item would reach 80 or pass it.
// At width 4 a member takes 7 characters, so 11 make 77 and 12 would make 84; an entrance takes 5,
// so 15 make 75 and 16 would make 80.
struct RowLimitCase {
  std::uint32_t universeSize;
  unsigned width;
  unsigned membersPerRow;
  unsigned entrancesPerRow;
};

// Joins the fixture, with its reset of the options, to the table of row limits.
class ReportRowLimitTest : public ReportWriterTest,
                           public ::testing::WithParamInterface<RowLimitCase> {};

TEST_P(ReportRowLimitTest, MemberRowsWrapAfterTheirLastFittingItem) {
  const RowLimitCase c = GetParam();
  Universe universe = buildUniverse(static_cast<std::uint16_t>(c.universeSize), "");
  // The other numbers of the case follow from this width, so a wrong width ends the test here
  // instead of causing a string of misleading failures.
  ASSERT_EQ(sectorNumberWidth(universe), c.width);
  // A member takes its number plus a mark or blank on both sides and one blank after that, as in
  // "( 587) ".
  const unsigned column = c.width + 3;

  // One member more than a row holds: the last starts a second row. Two-digit
  // sector numbers fit every universe size.
  std::vector<std::uint16_t> members = {1};
  // The loop includes its upper bound and so adds membersPerRow + 1 sectors. Sector 1 is the
  // entrance and isn't listed.
  for (unsigned i = 0; i <= c.membersPerRow; ++i) {
    members.push_back(static_cast<std::uint16_t>(50 + i));
  }
  std::vector<std::string> rows =
      splitLines(memberSection(entryText(universe, bubbleWith(members, {1}))));
  // The full row, the row with the one member left over, and the empty line that ends the list.
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0].size(), c.membersPerRow * column);
  EXPECT_EQ(rows[1],
            " " + std::string(c.width - 2, ' ') + std::to_string(50 + c.membersPerRow) + "  ");
  EXPECT_EQ(rows[2], "");

  // A row filled exactly by the last member is not followed by an empty row.
  members.pop_back();
  rows = splitLines(memberSection(entryText(universe, bubbleWith(members, {1}))));
  // With the extra member gone, the full row and the closing empty line are left. A row break made
  // both at the limit and at the end of the list would show up as a third line.
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].size(), c.membersPerRow * column);
  EXPECT_EQ(rows[1], "");
}

TEST_P(ReportRowLimitTest, EntranceRowsWrapAfterTheirLastFittingEntrance) {
  const RowLimitCase c = GetParam();
  Universe universe = buildUniverse(static_cast<std::uint16_t>(c.universeSize), "");
  std::vector<std::uint16_t> entrances;
  for (unsigned i = 0; i <= c.entrancesPerRow; ++i) {
    entrances.push_back(static_cast<std::uint16_t>(50 + i));
  }
  // The same list serves as members and as entrances, so nothing is left to list under the heading
  // and the title counts 0 sectors.
  const std::string entry = entryText(universe, bubbleWith(entrances, entrances));
  const std::vector<std::string> lines = splitLines(entry);
  // Guards the fixed indexes up to 5 used below.
  ASSERT_GE(lines.size(), 6U);
  EXPECT_EQ(lines[0],
            "0-sector bubble with " + std::to_string(c.entrancesPerRow + 1) + " entrances at:");
  // An entrance takes its number and one blank before it, without room for marks, so a row holds
  // more entrances than members: 15 against 11 at width 4.
  EXPECT_EQ(lines[1].size(), c.entrancesPerRow * (c.width + 1));
  EXPECT_EQ(lines[1].substr(0, c.width + 1), std::string(c.width - 1, ' ') + "50");
  EXPECT_EQ(lines[2], std::string(c.width - 1, ' ') + std::to_string(50 + c.entrancesPerRow));
  EXPECT_EQ(lines[3], "");
  // No member is listed: the heading is followed directly by the empty line.
  EXPECT_EQ(lines[4], "Sectors in bubble:");
  EXPECT_EQ(lines[5], "");
}

// The sizes sit where the number of digits changes: 9999 is the last with four and 10000 the first
// with five. 65535 is the largest size a 16-bit number can hold.
INSTANTIATE_TEST_SUITE_P(Widths, ReportRowLimitTest,
                         ::testing::Values(RowLimitCase{100, 3, 13, 19},
                                           RowLimitCase{1000, 4, 11, 15},
                                           RowLimitCase{9999, 4, 11, 15},
                                           RowLimitCase{10000, 5, 9, 13},
                                           RowLimitCase{65535, 5, 9, 13}),
                         [](const ::testing::TestParamInfo<RowLimitCase>& info) {
                           // The name is built from the universe size because GoogleTest needs
                           // distinct names of letters and digits, and the widths 4 and 5 occur
                           // twice.
                           return "Universe" + std::to_string(info.param.universeSize);
                         });

TEST_F(ReportWriterTest, LastMemberBeingAnEntranceClosesTheOpenRowOnce) {
  Universe universe = buildUniverse(1000, "");
  // Sector 30 comes last and is skipped as an entrance, yet the row that 20 left open must still
  // be closed, once, before the empty line.
  EXPECT_EQ(memberSection(entryText(universe, bubbleWith({10, 20, 30}, {10, 30}))),
            "   20  \n"
            "\n");

  // The row is already closed by its limit when the entrance is skipped.
  std::vector<std::uint16_t> members = {10};
  std::string fullRow;
  // Sectors 11 to 21 are eleven members, exactly a full row at width 4. The skipped 30 after them
  // must not add another line break, so two breaks follow the row and not three.
  for (std::uint16_t s = 11; s <= 21; ++s) {
    members.push_back(s);
    fullRow += "   " + std::to_string(s) + "  ";
  }
  members.push_back(30);
  EXPECT_EQ(memberSection(entryText(universe, bubbleWith(members, {10, 30}))), fullRow + "\n\n");
}

TEST_F(ReportWriterTest, SectorLinesMarkEveryKindOfWarp) {
  // 6 warps one-way to the entrance 8, two-way to the unexplored entrance 5,
  // two-way to the unexplored 7 and to 9; 20 warps one-way into 6; 10 has no
  // out-warps and 8 none back to 6.
  Universe universe = buildUniverse(1000, "5-6 6>8 6-7 6-9 20>6 8>5 9>10 ?5 ?7");
  finishWarps(universe);
  // The order 5, 6, 9, 10, 8 is again the order of the lines, with entrance 8 at the end.
  const Bubble b = bubbleWith({5, 6, 9, 10, 8}, {5, 8}, {6, 9});
  std::vector<std::string> sectorLines;
  for (const std::string& line : splitLines(entryText(universe, b))) {
    if (line.rfind("Sector ", 0) == 0) {
      sectorLines.push_back(line);
    }
  }
  // The direction of a warp decides before the kind of sector does. Entrance 8 appears in 6's line
  // as (   8), since that warp leads one-way out, while the two-way entrance 5 gets braces and not
  // the brackets of an unexplored sector. Sector 10 keeps its line with nothing after the dash,
  // although 9 has a warp into it.
  EXPECT_EQ(sectorLines, (std::vector<std::string>{
                             "Sector    5  -  <   8>     6  ",
                             "Sector    6  -  <  20> {   5} [   7] (   8)     9  ",
                             "Sector    9  -      6  (  10) ",
                             "Sector   10  -  ",
                             "Sector    8  -  <   6> (   5) ",
                         }));
}

TEST_F(ReportWriterTest, DamagedPortClassShowsUnknownPort) {
  options.showPorts = true;
  Universe universe = buildUniverse(1000, "233-234");
  sectorAt(universe, 233).portClass = 11;
  finishWarps(universe);
  const std::vector<std::string> lines = splitLines(entryText(universe, bubbleWith({233}, {233})));
  // Title, empty line, heading, empty line, the one sector line at index 4, and three lines of
  // separator.
  ASSERT_EQ(lines.size(), 8U);
  // The question marks are escaped because two of them followed by a closing parenthesis form a
  // trigraph, which older language standards replace by another character.
  EXPECT_EQ(lines[4], "Sector  233  (\?\?\?)  -    234  ");
}

TEST_F(ReportWriterTest, DistancesLineShowsThePresentFiguresInFixedOrder) {
  struct Case {
    const char* name;
    bool terra, stardock, class0First, class0Second, from;
    const char* expected;  // the entry's first line; empty: no distances line
  };
  const Case cases[] = {
      {"all five", true, true, true, true, true,
       "Distances:  Terra=9/11  Stardock(812)=6/6  Class 0(300)=3/?  Class 0(400)=0/0  12=?/4"},
      {"the /from sector alone", false, false, false, false, true, "Distances:  12=?/4"},
      {"one Class 0 sector", false, false, true, false, false, "Distances:  Class 0(300)=3/?"},
      {"the second Class 0 sector alone", false, false, false, true, false,
       "Distances:  Class 0(400)=0/0"},
      {"none", false, false, false, false, false, ""},
  };
  // The universe has no warps at all. The writer must print the figures it is given and not
  // measure any itself.
  const Universe universe = buildUniverse(1000, "");
  const Bubble b = bubbleWith({150}, {150});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BubbleDistances d;
    // The figures are given in warps, so 8 and 10 have to appear as 9/11, and the zero figures of
    // sector 400 further down as 0/0.
    if (c.terra) d.terra = TargetCourse{1, {8, 10}};
    if (c.stardock) d.stardock = TargetCourse{812, {5, 5}};
    if (c.class0First) d.class0[0] = TargetCourse{300, {2, std::nullopt}};
    if (c.class0Second) d.class0[1] = TargetCourse{400, {0, 0}};
    if (c.from) d.fromSector = TargetCourse{12, {std::nullopt, 3}};
    const std::string entry = entryText(universe, b, d);
    const std::string title = "0-sector bubble with entrance at 150.\n\n";
    // With nothing to show, the title must be the first thing in the entry, with no empty line
    // before it.
    if (*c.expected == '\0') {
      EXPECT_EQ(entry.substr(0, title.size()), title);
    } else {
      // The cut takes the first line, its line break, the empty line after it and the title: find
      // returns the length of the first line, and 2 covers the two breaks.
      EXPECT_EQ(entry.substr(0, entry.find('\n') + 2 + title.size()),
                std::string(c.expected) + "\n\n" + title);
    }
  }
}

TEST_F(ReportWriterTest, EntryTextIsTheEntryWithoutItsSeparator) {
  Universe universe = exampleUniverse();
  const Bubble b = exampleBubble();
  DistanceTables tables = createDistanceTables(universe);
  const BubbleDistances distances = measureDistances(universe, tables, {.fromTerra = true}, b);
  for (bool showPorts : {false, true}) {
    options.showPorts = showPorts;
    const std::string text = bubbleEntryText(universe, b, distances, options);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Distances:  Terra=9/11");
    // Holds with and without the port column, so the two ways of making an entry can't drift apart
    // in either layout.
    EXPECT_EQ(text + SEPARATOR, entryText(universe, b, distances));
  }
}

// The whole report: the entries in store order, each with the figures it was
// measured with, and one console line with its counter (short under /q).
TEST_F(ReportWriterTest, ReportWritesEveryEntryAndReturnsItsFigures) {
  Universe universe = exampleUniverse();
  const std::vector<Bubble> bubbles = {exampleBubble(), bubbleWith({612, 150}, {612})};
  struct Case {
    DistanceOptions distances;
    bool quiet;
    const char* console;
  };
  // The counter goes back over the number before it with \b, so the console shows one changing
  // digit. In quiet mode a line without a counter takes its place, and asking for any distance
  // changes the wording in both modes.
  const Case cases[] = {
      {{}, false, "\nWriting bubble:  \b1\b2\n"},
      {{}, true, "\nWriting bubbles...\n"},
      {{.fromTerra = true}, false, "\nCalculating distances and writing bubble:  \b1\b2\n"},
      {{.fromTerra = true}, true, "\nCalculating distances and writing bubbles...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.console);
    setQuietConsole(c.quiet);
    std::ostringstream report;
    std::vector<BubbleDistances> figures;
    {
      ConsoleCapture console;
      figures = writeBubbleReport(report, universe, bubbles, c.distances, options);
      // Read while the capture is still alive, which is what the inner block is for.
      EXPECT_EQ(console.text(), c.console);
    }
    // The quiet setting outlives the fixture's reset of the options, so it is put back before the
    // ASSERT below can leave the test.
    setQuietConsole(false);
    ASSERT_EQ(figures.size(), 2U);
    // The expected text is put together entry by entry from freshly measured figures, which also
    // checks that each entry got the figures of its own bubble.
    DistanceTables tables = createDistanceTables(universe);
    std::string expected;
    for (std::size_t i = 0; i < bubbles.size(); ++i) {
      const BubbleDistances d = measureDistances(universe, tables, c.distances, bubbles[i]);
      EXPECT_EQ(figures[i].terra, d.terra);
      EXPECT_EQ(figures[i].any(), c.distances.any());
      expected += entryText(universe, bubbles[i], d);
    }
    EXPECT_EQ(report.str(), expected);
  }
}

// Records where the stream was flushed.
class FlushRecorder : public std::stringbuf {
 public:
  // The length of the text at each flush. Compared with the lengths of the entries, it tells
  // whether a flush came at the end of an entry or in the middle.
  std::vector<std::size_t> flushedAt;

 protected:
  // A stream's flush ends up here. Returning 0 reports success, so the stream stays good and
  // writing goes on.
  int sync() override {
    flushedAt.push_back(str().size());
    return 0;
  }
};

TEST_F(ReportWriterTest, EachEntryIsFlushedOnceWhenItEnds) {
  Universe universe = exampleUniverse();
  FlushRecorder recorder;
  std::ostream out(&recorder);
  writeBubbleEntry(out, universe, exampleBubble(), {}, options);
  const std::size_t first = recorder.str().size();
  writeBubbleEntry(out, universe, exampleBubble(), {}, options);
  // The same entry is written twice, so the flushes must come at its length and at twice that
  // length. A flush after each line would add further positions.
  EXPECT_EQ(recorder.flushedAt, (std::vector<std::size_t>{first, 2 * first}));
}

// Keeps what is written, and fails every write-out, as a disk found full then does.
class RefusingFlush : public std::stringbuf {
 protected:
  int sync() override { return -1; }
};

// Without a flush at each entry the report is the same, written out after the
// last entry; a write-out that fails there stops the run as one at the first
// entry does, the console the same under /q. Enough entries, and they are
// made side by side in batches: the table's second case crosses a batch.
TEST_F(ReportWriterTest, ReportWithoutFlushAtEachEntryIsFlushedAfterTheLast) {
  Universe universe = exampleUniverse();
  // Three bubbles with different members and entrances, so that two entries swapped while being
  // made in batches would change the text.
  const std::vector<Bubble> kinds = {exampleBubble(), bubbleWith({301, 233, 587}, {301, 587}),
                                     bubbleWith({412, 790, 233}, {412}, {790})};
  struct Case {
    std::size_t bubbles;
    DistanceOptions distances;
  };
  for (const Case& c : {Case{3, {}}, Case{1100, {.fromTerra = true}}}) {
    std::vector<Bubble> bubbles;
    for (std::size_t i = 0; i < c.bubbles; ++i) {
      // As 7 leaves remainder 1 when divided by 3, the kinds follow in turn: 0, 1, 2, 0 and so on.
      bubbles.push_back(kinds[i * 7 % kinds.size()]);
    }
    const std::string where = std::to_string(c.bubbles) + " bubbles";
    std::ostringstream everyEntry;
    std::vector<std::size_t> entryEnds;
    // Quiet from here on because the console texts are compared below. A running counter would
    // stand at the first bubble in one run and at the last in the other.
    setQuietConsole(true);
    {
      ConsoleCapture silent;
      for (const Bubble& b : bubbles) {
        // The model report is written one bubble at a time, and its length after each one marks
        // where that entry has to end.
        writeBubbleReport(everyEntry, universe, {b}, c.distances, options);
        entryEnds.push_back(everyEntry.str().size());
      }
    }
    std::vector<std::string> consoles;
    std::vector<std::vector<BubbleDistances>> figures;
    for (const bool flushEachEntry : {true, false}) {
      options.flushEachEntry = flushEachEntry;
      FlushRecorder recorder;
      std::ostream out(&recorder);
      {
        ConsoleCapture silent;
        figures.push_back(writeBubbleReport(out, universe, bubbles, c.distances, options));
      }
      EXPECT_EQ(recorder.str(), everyEntry.str()) << where;
      // Flushing at each entry must hit all the recorded ends; without it a single flush comes, at
      // the end of the last entry.
      EXPECT_EQ(recorder.flushedAt,
                flushEachEntry ? entryEnds : std::vector<std::size_t>{entryEnds.back()})
          << where;
      RefusingFlush refusing;
      std::ostream failing(&refusing);
      // The same bubbles go to a stream whose flush fails. The fatal stop is caught, so its exit
      // code and console text can be checked.
      const FatalResult result = runCapturingFatal(
          [&] { writeBubbleReport(failing, universe, bubbles, c.distances, options); });
      EXPECT_TRUE(result.stopped) << where;
      EXPECT_EQ(result.exitCode, 4) << where;
      // When each entry is flushed, the run stops with one entry written; otherwise all entries
      // are there before the first flush fails.
      EXPECT_EQ(refusing.str().size(), flushEachEntry ? entryEnds.front() : entryEnds.back())
          << where;
      consoles.push_back(result.console);
    }
    setQuietConsole(false);
    EXPECT_EQ(consoles[0], consoles[1]) << where;
    EXPECT_NE(consoles[0].find("Error writing to report file."), std::string::npos) << where;
    // Figures are compared by index, so the sizes must match first. The quiet setting has been
    // restored by then, and TearDown resets the options if this line ends the test.
    ASSERT_EQ(figures[0].size(), bubbles.size()) << where;
    for (std::size_t i = 0; i < bubbles.size(); ++i) {
      EXPECT_EQ(figures[1][i].terra, figures[0][i].terra) << where << ", bubble " << i;
    }
    // The loop above ends with the flag off. The next case builds its model report with these same
    // options and should start from the usual setting.
    options.flushEachEntry = true;
  }
}

// An interrupt noted while entries are written stops the run at the end of the
// line being written, with that line and every one before it in the file.
TEST_F(ReportWriterTest, DeferredInterruptStopsAtTheEndOfALine) {
  Universe universe = exampleUniverse();
  TempDir work;
  const std::string path = work.file("bubbles.lst");
  // The block runs in a child process, so neither the signal handler nor the exit touches the test
  // program. What the child leaves in the file is read back here.
  EXPECT_EXIT(
      {
        installInterruptHandler();
        std::ofstream report(path);
        report << "earlier entry\n";  // still in the stream's buffer
        deferInterrupts(true);
        raise(SIGINT);
        writeBubbleEntry(report, universe, exampleBubble(), {}, options);
        std::exit(0);  // not reached: the first line end stops the run
      },
      ::testing::ExitedWithCode(1), "");
  const std::string entry = entryText(universe, exampleBubble());
  // The text still buffered before the interrupt has to reach the file, followed by the entry's
  // first line and nothing after it.
  EXPECT_EQ(readFileBytes(path), "earlier entry\n" + entry.substr(0, entry.find('\n') + 1));

  // A second interrupt does not wait for the line: nothing more is written.
  EXPECT_EXIT(
      {
        installInterruptHandler();
        std::ofstream report(path);
        deferInterrupts(true);
        raise(SIGINT);
        raise(SIGINT);
        report << "never written\n";
        report.flush();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  // The file held the text of the first child. Opening it again emptied it, and the second signal
  // ended the run before anything new was written.
  EXPECT_EQ(readFileBytes(path), "");
}

// Refuses every byte, as a full disk does.
class FailingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(ReportWriterTest, WriteFailureStopsWithError202) {
  Universe universe = exampleUniverse();
  FailingBuffer failing;
  std::ostream out(&failing);
  // The failure must end the run with exit code 4 and one message, which starts with two line
  // breaks.
  FatalResult result =
      runCapturingFatal([&] { writeBubbleEntry(out, universe, exampleBubble(), {}, options); });
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(result.console, "\n\nError writing to report file.\n");

  // A sound stream is not reported.
  std::ostringstream sound;
  // The same call on a working stream must return normally and leave the console empty, so the
  // stop above comes from the stream's state alone.
  FatalResult fine =
      runCapturingFatal([&] { writeBubbleEntry(sound, universe, exampleBubble(), {}, options); });
  EXPECT_FALSE(fine.stopped);
  EXPECT_EQ(fine.console, "");
}

}  // namespace

}  // namespace covescope
