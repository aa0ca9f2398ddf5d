// The example captures under examples/ give the run that examples/README.md
// describes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

// The distance and title lines of every entry of a report, in order.
std::vector<std::string> entryHeadings(const std::string& report) {
  std::vector<std::string> headings;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.rfind("Distances:", 0) == 0 || line.find("-sector ") != std::string::npos) {
      headings.push_back(line);
    }
  }
  return headings;
}

TEST(Examples, ReadmeRunsFindTheBubblesItDescribes) {
  struct Case {
    std::vector<std::string> options;
    const char* countLine;
    std::vector<std::string> headings;
  };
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
  };
  const std::string dir = EXAMPLES_DIR;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "README command" : c.options[0]);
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
  ASSERT_EQ(result.exitCode, 0) << result.output;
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
  for (const char* line :
       {"\nDead ends: 53\n", "\nTunnels: 20\n", "\nOne-way warps: 62\n", "\nPort pairs: 69\n",
        "\n     485     13       7     32  no       no        [485] [356] 27 628 217 289 94\n",
        "\n  27  356     11  no                  1          -          -\n"}) {
    EXPECT_NE(lists.find(line), std::string::npos) << line;
  }
}

}  // namespace
