#include "universe/sector_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/console.h"
#include "base/errors.h"
#include "support/test_support.h"
#include "universe/capture_test_support.h"

namespace covescope {

namespace {

void readSectors(Universe& universe, std::istream& in) { readSectorFile(universe, in); }

using SectorReaderTest = CaptureReaderTest<readSectors>;

// A capture as a terminal program saves it: the prompt and the command, the
// right-aligned CIM columns, CR LF line ends, a blank line, the closing
// prompt, and a last line without a line feed.
const std::string CAPTURE =
    "Command [TL=00:00:00]:[1] (?=Help)? ^\r\n"
    ": \r\n"
    "   1    2    3    4    5    6    7\r\n"
    "   2    1    3    7    8\r\n"
    "\r\n"
    "   9\r\n"
    " 998  997  999 1000\r\n"
    ": ENDINTERROG\r\n"
    " 500  499";

TEST_F(SectorReaderTest, ReadsACapturedListing) {
  FatalResult result = read(CAPTURE);
  EXPECT_FALSE(result.stopped);

  EXPECT_EQ(outTargets(universe, 1), (Sectors{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(outTargets(universe, 2), (Sectors{1, 3, 7, 8}));
  EXPECT_EQ(outTargets(universe, 998), (Sectors{997, 999, 1000}));
  EXPECT_EQ(outTargets(universe, 500), (Sectors{499}));  // the line without a line feed
  EXPECT_EQ(inSources(universe, 3), (Sectors{1, 2}));
  EXPECT_EQ(inSources(universe, 1), (Sectors{2}));
  EXPECT_EQ(totalWarps(universe), 14U);

  // Listed sectors are explored, a dead end included; warp targets are not.
  for (std::uint16_t n : {1, 2, 9, 998, 500}) {
    EXPECT_EQ(sectorAt(universe, n).explored, 1) << n;
  }
  for (std::uint16_t n : {3, 8, 999, 499}) {
    EXPECT_EQ(sectorAt(universe, n).explored, 0) << n;
  }
  // The counter ends on the first number of the last line with a token.
  EXPECT_EQ(result.console, shownCount(500));
}

TEST_F(SectorReaderTest, MergesRepeatedLinesAndDropsDuplicateWarps) {
  EXPECT_FALSE(read("5 3 3\n5 4 3\n4 5\n").stopped);
  EXPECT_EQ(outTargets(universe, 5), (Sectors{3, 4}));
  EXPECT_EQ(inSources(universe, 3), (Sectors{5}));
  EXPECT_EQ(inSources(universe, 5), (Sectors{4}));
}

TEST_F(SectorReaderTest, InWarpsFollowTheReadingOrderAfterThoseKnownBefore) {
  addWarp(universe, 9, 3);  // known before the capture, as from a database
  EXPECT_FALSE(read("7 3\n2 3 7\n5 3\n7 3\n").stopped);
  EXPECT_EQ(inSources(universe, 3), (Sectors{9, 7, 2, 5}));
  EXPECT_EQ(inSources(universe, 7), (Sectors{2}));
}

TEST_F(SectorReaderTest, IgnoresLinesWithoutASectorNumber) {
  // Whatever follows a first token that reads as 0 is not looked at.
  FatalResult result = read("Sector  Warps\n0 1 2\nabc 0 junk\n-0 5\n\n   \n");
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(totalWarps(universe), 0U);
  EXPECT_EQ(result.console, shownCount(0));
}

TEST_F(SectorReaderTest, EmptyInputShowsZero) {
  FatalResult result = read("");
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.console, shownCount(0));
}

TEST_F(SectorReaderTest, NoExploredSetLeavesTheFlagsAlone) {
  sectorAt(universe, 6).explored = 1;
  std::istringstream in("5\n6 7\n");
  SectorReadOptions options;
  options.markExplored = false;
  EXPECT_FALSE(runCapturingFatal([&] { readSectorFile(universe, in, options); }).stopped);
  EXPECT_EQ(sectorAt(universe, 5).explored, 0);
  EXPECT_EQ(sectorAt(universe, 6).explored, 1);
  EXPECT_EQ(outTargets(universe, 6), (Sectors{7}));
}

TEST_F(SectorReaderTest, ReadsLongLinesWhole) {
  // Padding past the old 254-character room must not cut the line or split it.
  const std::string line = "7" + std::string(300, ' ') + "8" + std::string(300, ' ') + "9\n";
  EXPECT_FALSE(read(line + "10 11\n").stopped);
  EXPECT_EQ(outTargets(universe, 7), (Sectors{8, 9}));
  EXPECT_EQ(outTargets(universe, 10), (Sectors{11}));
  EXPECT_EQ(totalWarps(universe), 3U);
}

TEST_F(SectorReaderTest, ShowsEveryFiftiethAcceptedLineThenTheLast) {
  std::string text;
  for (int n = 1; n <= 120; ++n) {
    if (n % 7 == 0) {
      text += "--- page break ---\n\n";  // ignored lines do not count
    }
    text += std::to_string(n) + " " + std::to_string(n + 1) + "\n";
  }
  FatalResult result = read(text);
  EXPECT_EQ(result.console, shownCount(50) + shownCount(100) + shownCount(120));

  setQuietConsole(true);
  EXPECT_EQ(read(text).console, "");
}

TEST_F(SectorReaderTest, BadLinesStopTheRun) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const std::string heading = "Command [TL=00:00:00]:[1] (?=Help)? ^\r\n\r\n: \r\n";
  const Case cases[] = {
      {"sector above the universe", heading + "1001 2\r\n",
       sectorDataMessage(4, "1001", EXCEEDS_1000)},
      {"warp above the universe", heading + "   5  999 1001\r\n",
       sectorDataMessage(4, "1001", EXCEEDS_1000)},
      {"warp wrapping to a large number", "5 70000\n", sectorDataMessage(1, "70000", EXCEEDS_1000)},
      {"negative warp", "5 -1\n", sectorDataMessage(1, "-1", EXCEEDS_1000)},
      {"zero warp", "5 3\n5 0\n", sectorDataMessage(2, "0", NOT_INTEGER)},
      {"warp of 65536, no sector of any universe", "5 65536\n",
       sectorDataMessage(1, "65536", EXCEEDS_1000)},
      {"sector of 65537, no sector of any universe", "65537 2\n",
       sectorDataMessage(1, "65537", EXCEEDS_1000)},
      {"negative sector", heading + "-5 2\r\n", sectorDataMessage(4, "-5", EXCEEDS_1000)},
      {"warp of -0", "5 -0\n", sectorDataMessage(1, "-0", NOT_INTEGER)},
      {"warp of letters", heading + "5 3 abc 4\r\n", sectorDataMessage(4, "abc", NOT_INTEGER)},
      {"first bad token wins", "5 1001 x\n", sectorDataMessage(1, "1001", EXCEEDS_1000)},
      {"seventh warp on one line", "1 2 3 4 5 6 7 2 3 8\n", TOO_MANY_WARPS_MESSAGE},
      {"seventh warp over two lines", "1 2 3 4\n1 5 6 7 4 8\n", TOO_MANY_WARPS_MESSAGE},
  };
  for (const Case& c : cases) {
    SetUp();
    FatalResult result = read(c.text);
    EXPECT_TRUE(result.stopped) << c.name;
    EXPECT_EQ(result.exitCode,
              c.message == TOO_MANY_WARPS_MESSAGE ? EXIT_FILE_ERROR : EXIT_DATA_ERROR)
        << c.name;
    EXPECT_EQ(result.console, c.message) << c.name;
  }
}

TEST_F(SectorReaderTest, LineNumbersAreNotLimitedTo16Bits) {
  FatalResult result = read(std::string(70000, '\n') + "5 0\n");
  EXPECT_EQ(result.console, sectorDataMessage(70001, "0", NOT_INTEGER));
}

TEST_F(SectorReaderTest, ReadFailureIsError201) {
  FailingInput input("1 2\n3 4\n5 ");
  FatalResult result = runCapturingFatal([&] { readSectorFile(universe, input.in); });
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.exitCode, EXIT_FILE_ERROR);
  EXPECT_EQ(result.console, READ_ERROR_MESSAGE);
  // The lines read before the failure were taken in; the cut one was not.
  EXPECT_EQ(totalWarps(universe), 2U);
  EXPECT_EQ(sectorAt(universe, 5).explored, 0);
  EXPECT_EQ(inSources(universe, 2), (Sectors{1}));
  EXPECT_EQ(inSources(universe, 4), (Sectors{3}));
}

}  // namespace

}  // namespace covescope
