// The example captures under examples/ give the run that examples/README.md
// describes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace covescope {

namespace {

// The distance and title lines of every entry of a report, in order.
std::vector<std::string> entryHeadings(const std::string& report) {
  std::vector<std::string> headings;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    // getline removes only the LF, so a report with CR LF line ends would leave a CR on each
    // heading and no heading would equal its expected text.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    // rfind with position 0 can match only at the start of the line, so it works as a prefix test.
    // "-sector " may stand anywhere, which takes in "5-sector bubble" and "25-sector bogus bubble"
    // alike.
    if (line.rfind("Distances:", 0) == 0 || line.find("-sector ") != std::string::npos) {
      headings.push_back(line);
    }
  }
  return headings;
}

// Each case runs the scanner once on the same captures and checks both the count on the console
// and the ordered headings of the report file.
TEST(Examples, ReadmeRunsFindTheBubblesItDescribes) {
  struct Case {
    std::vector<std::string> options;
    // The line feeds on both sides hold the whole line: "found: 1" alone would also match a count
    // of 10.
    const char* countLine;
    // Two lines for each bubble, distance first and title second, so a count of 10 needs 20
    // strings here.
    std::vector<std::string> headings;
  };
  // The entries stand in ascending order of entrance sector, and the comparison depends on that
  // order. With /min:2 and /max:5 the 30-sector bubble at 540 drops out and pockets of 2 to 5
  // sectors come in.
  const Case cases[] = {
      {{},
       "\nNumber of bubbles found: 4\n",
       {"Distances:  Terra=7/7", "5-sector bubble with entrance at 32.", "Distances:  Terra=4/4",
        "5-sector bubble with entrance at 190.", "Distances:  Terra=9/9",
        "5-sector bubble with entrance at 473.", "Distances:  Terra=8/8",
        "30-sector bubble with entrance at 540."}},
      {{"/bogus"},
       "\nNumber of bubbles found: 1\n",
       {"Distances:  Terra=7/7", "25-sector bogus bubble with entrance at 24."}},
      // Pockets of exactly /max sectors are found whole, however many warps
      // their members have: the 30 sectors behind 540, and at /max:5 the three
      // 5-sector pockets, not their pieces (2 sectors at 170 inside the pocket
      // behind 190, 3 at 289 behind 32, 3 at 360 behind 473).
      {{"/max:30"},
       "\nNumber of bubbles found: 4\n",
       {"Distances:  Terra=7/7", "5-sector bubble with entrance at 32.", "Distances:  Terra=4/4",
        "5-sector bubble with entrance at 190.", "Distances:  Terra=9/9",
        "5-sector bubble with entrance at 473.", "Distances:  Terra=8/8",
        "30-sector bubble with entrance at 540."}},
      {{"/min:2", "/max:5"},
       "\nNumber of bubbles found: 10\n",
       {"Distances:  Terra=2/2",   "2-sector bubble with entrance at 6.",
        "Distances:  Terra=7/7",   "5-sector bubble with entrance at 32.",
        "Distances:  Terra=3/3",   "3-sector bubble with entrance at 46.",
        "Distances:  Terra=9/9",   "3-sector bubble with entrance at 57.",
        "Distances:  Terra=4/4",   "5-sector bubble with entrance at 190.",
        "Distances:  Terra=5/5",   "2-sector bubble with entrance at 287.",
        "Distances:  Terra=10/10", "3-sector bubble with entrance at 343.",
        "Distances:  Terra=8/8",   "2-sector bubble with entrance at 425.",
        "Distances:  Terra=9/9",   "5-sector bubble with entrance at 473.",
        "Distances:  Terra=9/9",   "3-sector bubble with entrance at 681."}},
  };
  const std::string dir = EXAMPLES_DIR;
  for (const Case& c : cases) {
    // A case without options would otherwise leave an empty trace, and a failure could not be told
    // apart from the others.
    std::string trace = c.options.empty() ? "README command" : "";
    for (const std::string& o : c.options) {
      trace += " " + o;
    }
    SCOPED_TRACE(trace);
    // A new directory for each case keeps the report of an earlier case from being read as the
    // result of this one.
    TempDir work;
    std::vector<std::string> arguments = {"/sectfile:" + dir + "/sectors.txt",
                                          "/portfile:" + dir + "/ports.txt",
                                          "/plotfile:" + dir + "/plots.txt",
                                          "/unisize:700",
                                          "/ports",
                                          "/fromterra",
                                          "/outfile:" + work.file("bubbles.lst")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProcessResult result = runProgram(COVESCAN32_PATH, arguments, work.path());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(c.countLine), std::string::npos) << result.output;
    // Comparing the whole vectors makes a missing, extra or reordered bubble fail, which the count
    // line alone could not show.
    EXPECT_EQ(entryHeadings(readFileBytes(work.file("bubbles.lst"))), c.headings);
  }
}

// The lists, /find and /info as the top README shows them.
TEST(Examples, ReadmeListsLookupAndSummary) {
  const std::string dir = EXAMPLES_DIR;
  TempDir work;
  const ProcessResult result =
      runProgram(COVESCAN32_PATH,
                 {"/sectfile:" + dir + "/sectors.txt", "/portfile:" + dir + "/ports.txt",
                  "/plotfile:" + dir + "/plots.txt", "/unisize:700", "/ports", "/fromterra",
                  "/outfile:" + work.file("bubbles.lst"), "/listfile:" + work.file("lists.txt"),
                  "/find:94", "/info", "/q"},
                 work.path());
  // The run must have succeeded before its list file is worth reading, so this check ends the test
  // where the later ones go on.
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // Pieces of several lines also fix which lines follow each other, such as the four answers for
  // sector 94 directly after the bubble count.
  for (const char* text : {"\nWarps: 1879\n  Two-way pairs: 838\n  One-way: 62\n",
                           "\nDead ends: 53 (19 not explored)\nTunnels: 20\n",
                           "\nNumber of bubbles found: 4\n\n"
                           "Sector 94: in bubble 1 of the report (5 sectors, entrance 32).\n"
                           "Sector 94: in the corridor of the dead end 485 (7 sectors, mouth 32).\n"
                           "Sector 94: port SSS.\n"
                           "Sector 94: explored, 2 neighbours.\n"}) {
    EXPECT_NE(result.output.find(text), std::string::npos) << text;
  }
  const std::string lists = readFileBytes(work.file("lists.txt"));
  // The totals 53, 20 and 62 must agree with the console text above. The row of dead end 485 gives
  // 7 sectors and mouth 32, as /find:94 does, and its path names those seven sectors, from 485 to
  // 94.
  for (const char* line :
       {"\nDead ends: 53\n", "\nTunnels: 20\n", "\nOne-way warps: 62\n", "\nPort pairs: 69\n",
        "\n     485     13       7     32  no       no        [485] [356] 27 628 217 289 94\n",
        "\n  27  356     11  no                  1          -          -\n"}) {
    EXPECT_NE(lists.find(line), std::string::npos) << line;
  }
}

}  // namespace

}  // namespace covescope
