/*
 * Runs the plot reader on short course captures and checks the warps it stores, the explored marks
 * it sets and the exact console text. The fixture builds a 1000-sector universe before each test,
 * and its read() returns the captured console with the stop state and exit code. Successive reads
 * within a test add to the same universe, so a test that needs an empty one again calls SetUp()
 * itself. The tests go from whole captures to where a plot ends, then to bad input and a failing
 * stream.
 */
#include "universe/plot_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/console.h"
#include "base/errors.h"
#include "support/test_support.h"
#include "universe/capture_test_support.h"

namespace covescope {

namespace {

using PlotReaderTest = CaptureReaderTest<readPlotFile>;

// The pair shown for a course in a 1000-sector universe.
std::string shownPair(unsigned from, unsigned to) {
  // Right-aligns a number in four columns, so 20 becomes two blanks and "20". It takes at most
  // four digits: with five, the unsigned 4 - digits.size() would wrap round to a huge length.
  auto column = [](unsigned n) {
    std::string digits = std::to_string(n);
    return std::string(4 - digits.size(), ' ') + digits;
  };
  // Two numbers of four columns and the four characters of the arrow make twelve, as many as the
  // backspaces, so each pair overwrites the one before it.
  return std::string(12, '\b') + column(from) + " -> " + column(to);
}

// Two plots as captured from the computer prompt, with CR LF line ends; the
// second is wrapped over several lines and ends on a line without a line feed.
const std::string CAPTURE =
    "Computer command [TL=00:00:00]:[1] (?=Help)? F\r\n"
    "\r\n"
    "<Course Plotted>\r\n"
    "FM > 1\r\n"
    "  TO > 500\r\n"
    "\r\n"
    "1 > 2 > (3) > 500\r\n"
    "\r\n"
    "Computer command [TL=00:00:00]:[500] (?=Help)? F\r\n"
    "FM > 500\r\n"
    "  TO > 20\r\n"
    "500 > 501 > 502 > (503) > 504 > 505 > 506 > 507 > 508 > 509 > 510 > 511 >\r\n"
    " 512 > 513 > (514) >\r\n"
    "\r\n"
    " 20";

TEST_F(PlotReaderTest, ReadsCapturedPlots) {
  sectorAt(universe, 1).explored = 0;  // the start keeps its mark
  sectorAt(universe, 500).explored = 1;
  sectorAt(universe, 3).explored = 1;  // explored since the plot: it stays explored
  sectorAt(universe, 2).explored = 0;  // a plain step marks it explored
  FatalResult result = read(CAPTURE);
  EXPECT_FALSE(result.stopped);

  EXPECT_EQ(outTargets(universe, 1), (Sectors{2}));
  EXPECT_EQ(outTargets(universe, 2), (Sectors{3}));
  EXPECT_EQ(outTargets(universe, 3), (Sectors{500}));
  EXPECT_EQ(inSources(universe, 500), (Sectors{3}));
  EXPECT_EQ(sectorAt(universe, 1).explored, 0);
  EXPECT_EQ(sectorAt(universe, 2).explored, 1);
  EXPECT_EQ(sectorAt(universe, 3).explored, 1);

  EXPECT_EQ(outTargets(universe, 500), (Sectors{501}));
  EXPECT_EQ(outTargets(universe, 511), (Sectors{512}));  // across the line break
  EXPECT_EQ(outTargets(universe, 514), (Sectors{20}));
  EXPECT_EQ(inSources(universe, 20), (Sectors{514}));
  // Steps in parentheses, such as 503 and 514, gain no mark, while the plain last step 20 does.
  EXPECT_EQ(sectorAt(universe, 503).explored, 0);
  EXPECT_EQ(sectorAt(universe, 514).explored, 0);
  EXPECT_EQ(sectorAt(universe, 20).explored, 1);
  // The path 1, 2, 3, 500 gives 3 warps. The second gives 11 from 500 to 511, 3 more to 514 and 1
  // to 20, which makes 15.
  EXPECT_EQ(totalWarps(universe), 3U + 15U);

  EXPECT_EQ(result.console, shownPair(1, 500) + shownPair(500, 20));

  // This second reading runs over warps already stored, so only its silence is checked.
  setQuietConsole(true);
  EXPECT_EQ(read(CAPTURE).console, "");
}

TEST_F(PlotReaderTest, WrappedPathGivesTheSameWarpsAsOneLine) {
  EXPECT_FALSE(read("FM 7\nTO 11\n7>8>(9)>10>11\n").stopped);
  // The copy must be taken before SetUp(), which rebuilds the fixture's universe for the wrapped
  // form.
  Universe oneLine = universe;
  SetUp();
  // A line break alone can separate two steps: there is no ">" between 9 and 10, yet the warp from
  // 9 to 10 is expected.
  EXPECT_FALSE(read("FM > 7\nTO > 11\n7\n\n> 8 >\n (9)\n10 > 11\n").stopped);
  for (std::uint16_t n = 7; n <= 11; ++n) {
    EXPECT_EQ(outTargets(universe, n), outTargets(oneLine, n)) << n;
    EXPECT_EQ(inSources(universe, n), inSources(oneLine, n)) << n;
    EXPECT_EQ(sectorAt(universe, n).explored, sectorAt(oneLine, n).explored) << n;
  }
  EXPECT_EQ(totalWarps(universe), 4U);
}

TEST_F(PlotReaderTest, PlotEndsAtTheDestinationOrAtStars) {
  // The line that reaches the destination is read to its end; "***" ends a
  // plot early and keeps the steps read so far; the next plot is still read.
  FatalResult result = read(
      "FM > 1\nTO > 3\n1 > 2 > 3 > 4\n5 > 6\n"
      "FM > 10\nTO > 90\n10 > 11\n*** Error - No route within 45 warps\n"
      "FM > 20\nTO > 21\n20 > 21\n");
  EXPECT_FALSE(result.stopped);
  // Sector 3 is the destination, but the rest of its line still counts, so the warp from 3 to 4 is
  // stored. The next line, 5 > 6, lies outside the plot.
  EXPECT_EQ(outTargets(universe, 3), (Sectors{4}));
  EXPECT_EQ(outTargets(universe, 5), Sectors{});
  EXPECT_EQ(outTargets(universe, 10), (Sectors{11}));
  EXPECT_EQ(outTargets(universe, 20), (Sectors{21}));
  EXPECT_EQ(result.console, shownPair(1, 3) + shownPair(10, 90) + shownPair(20, 21));
}

// The line after a start has to name the destination. Here it is another prompt, and the reading
// ends there without an error: the complete plot further down stores nothing, and no pair is shown
// because a pair needs both ends.
TEST_F(PlotReaderTest, StartWithoutDestinationEndsTheReading) {
  FatalResult result = read("FM > 1\nComputer command? F\nFM > 1\nTO > 2\n1 > 2\n");
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(totalWarps(universe), 0U);
  EXPECT_EQ(result.console, "");
  // So does a start line at the very end.
  EXPECT_FALSE(read("FM > 1").stopped);
}

// With 5 as both start and destination, the first 5 must not count as the arrival. Otherwise the
// plot would end with its first line and the warp from 7 to 5 would be lost.
TEST_F(PlotReaderTest, CourseBackToItsStartRunsUntilTheStartComesAgain) {
  EXPECT_FALSE(read("FM > 5\nTO > 5\n5 > 6 > (7)\n> 5\n").stopped);
  EXPECT_EQ(outTargets(universe, 5), (Sectors{6}));
  EXPECT_EQ(outTargets(universe, 7), (Sectors{5}));
}

// Forty zeros before the 8 still mean sector 8, and 300 blanks do not split the line. The
// destination is matched by value, zeros and parentheses aside; if it were missed, the reading
// would stop at the end of the file.
TEST_F(PlotReaderTest, ReadsLongTokensAndLinesWhole) {
  const std::string zeros(40, '0');
  const std::string padding(300, ' ');
  EXPECT_FALSE(
      read("FM > 7\nTO > 89\n7 > " + zeros + "8" + padding + "> (" + zeros + "89)\n").stopped);
  EXPECT_EQ(outTargets(universe, 7), (Sectors{8}));
  EXPECT_EQ(outTargets(universe, 8), (Sectors{89}));
  EXPECT_EQ(sectorAt(universe, 89).explored, 0);
}

TEST_F(PlotReaderTest, BadPlotsStopTheRun) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const std::string prompt = "Computer command [TL=00:00:00]:[1] (?=Help)? F\r\n";
  const std::string plot = "FM > 1\r\n  TO > 5\r\n";
  const std::string pair = shownPair(1, 5);
  // A fault in a start or destination line is reported alone; one in the path follows the pair,
  // which is shown once both ends are valid. Zero and letters are no integers, but negative
  // numbers count as too large, as does 65537, which would become sector 1 if cut to 16 bits. In
  // the last case sector 1 already leads to 2, 4, 5, 6, 7 and 8, so 9 is the seventh warp.
  const Case cases[] = {
      {"start without a number", prompt + "FM >\r\n", sectorDataMessage(2, "N/A", MALFORMED_PLOT)},
      {"start 0", prompt + "FM > 0\r\n", sectorDataMessage(2, "0", NOT_INTEGER)},
      {"start of letters", "FM > x1\n", sectorDataMessage(1, "x1", NOT_INTEGER)},
      {"start above the universe", "FM > 1001\n", sectorDataMessage(1, "1001", EXCEEDS_1000)},
      {"destination without a number", "FM > 1\nTO\n", sectorDataMessage(2, "N/A", MALFORMED_PLOT)},
      {"destination 0", "FM > 1\nTO > 0x\n", sectorDataMessage(2, "0x", NOT_INTEGER)},
      {"destination of 65536, no sector of any universe", "FM > 1\nTO > 65536\n",
       sectorDataMessage(2, "65536", EXCEEDS_1000)},
      {"negative start", "FM > -1\n", sectorDataMessage(1, "-1", EXCEEDS_1000)},
      {"path starting at 65537", "FM > 1\nTO > 5\n65537 > 5\n",
       shownPair(1, 5) + sectorDataMessage(3, "65537", EXCEEDS_1000)},
      {"negative step in parentheses", plot + "1 > (-3) > 5\r\n",
       pair + sectorDataMessage(3, "(-3)", EXCEEDS_1000)},
      {"destination above the universe", "FM > 1\nTO > 1001\n",
       sectorDataMessage(2, "1001", EXCEEDS_1000)},
      {"path from elsewhere", prompt + plot + "\r\n2 > 5\r\n",
       pair + sectorDataMessage(5, "N/A", MALFORMED_PLOT)},
      {"path starting in parentheses", plot + "(1) > 5\r\n",
       pair + sectorDataMessage(3, "(1)", NOT_INTEGER)},
      {"path starting above the universe", plot + "1001 > 5\r\n",
       pair + sectorDataMessage(3, "1001", EXCEEDS_1000)},
      {"unclosed parenthesis", plot + "1 > (3 > 5\r\n",
       pair + sectorDataMessage(3, "(3", MALFORMED_PLOT)},
      {"lone parenthesis", plot + "1 > ( 3) > 5\r\n",
       pair + sectorDataMessage(3, "(", MALFORMED_PLOT)},
      {"empty parentheses", plot + "1 > () > 5\r\n", pair + sectorDataMessage(3, "", NOT_INTEGER)},
      {"zero in parentheses", plot + "1 > (0) > 5\r\n",
       pair + sectorDataMessage(3, "0", NOT_INTEGER)},
      {"zero step", plot + "1 > 2\r\n0 > 5\r\n", pair + sectorDataMessage(4, "0", NOT_INTEGER)},
      {"step above the universe", plot + "1 > (1001) > 5\r\n",
       pair + sectorDataMessage(3, "(1001)", EXCEEDS_1000)},
      {"end of file inside a path", plot + "1 > 2 > 3\r\n", pair + READ_ERROR_MESSAGE},
      {"end of file before the path", plot, pair + READ_ERROR_MESSAGE},
      {"seventh warp",
       "FM > 1\nTO > 9\n1 > 2 > 3 > 1 > 4 > 1 > 5 > 1 > 6 > 1 > 7 > 1 > 8 > 1 > 9\n",
       shownPair(1, 9) + TOO_MANY_WARPS_MESSAGE},
  };
  for (const Case& c : cases) {
    // Warps left by an earlier case would count towards the limit of six for sector 1.
    SetUp();
    FatalResult result = read(c.text);
    EXPECT_TRUE(result.stopped) << c.name;
    // Either message can follow a pair, so only the end of the text is compared.
    const bool fileError =
        c.message.ends_with(READ_ERROR_MESSAGE) || c.message.ends_with(TOO_MANY_WARPS_MESSAGE);
    EXPECT_EQ(result.exitCode, fileError ? EXIT_FILE_ERROR : EXIT_DATA_ERROR) << c.name;
    EXPECT_EQ(result.console, c.message) << c.name;
  }
}

TEST_F(PlotReaderTest, ReadFailureIsError201) {
  // The text ends inside the path line, so the failure strikes after the pair was shown.
  FailingInput input("junk\nFM > 1\nTO > 3\n1 > 2 ");
  FatalResult result = runCapturingFatal([&] { readPlotFile(universe, input.in); });
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.exitCode, EXIT_FILE_ERROR);
  EXPECT_EQ(result.console, shownPair(1, 3) + READ_ERROR_MESSAGE);
  // The step from 1 to 2 was read only as part of an unfinished line, so it must not be stored.
  EXPECT_EQ(totalWarps(universe), 0U);
}

}  // namespace

}  // namespace covescope
