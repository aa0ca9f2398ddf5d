// The web page and the JSON file through the programs: the JSON agrees with
// the report of the same run, neither option changes the console or the
// report, and the files are replaced whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace covescope {

namespace {

using nlohmann::json;

// What the text report says of one bubble. parseReport fills it line by line, so a part the report
// doesn't print stays empty, or 0 for the size.
struct ReportEntry {
  std::vector<int> entrances;
  // The order is kept because the test compares this list with the JSON's members element by
  // element.
  std::vector<int> members;  // each once, in report order
  int size = 0;
  // The text is kept as printed, such as "5/7", a single figure or "?"; the test splits it later.
  std::vector<std::pair<std::string, std::string>> distances;  // label, text
};

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

// The entries of a report, each ended by its separator line.
std::vector<ReportEntry> parseReport(const std::string& text) {
  // Group 1 is the size. Group 4 is the entrance's number and matches only in the one-entrance
  // form; with several entrances it stays unmatched and the numbers are read from the lines below
  // the title.
  static const std::regex title(
      R"(^(\d+)-sector (bogus )?bubble with (entrance at (\d+)\.|\d+ entrances at:))");
  // A label may hold blanks and parentheses, as in "Class 0(9)", so only the equals sign ends it;
  // the value runs to the next blank.
  static const std::regex distance(R"(([A-Za-z0-9() ]+)=(\S+))");
  // There is one open entry from the start, so entries.back() is valid on every line; each
  // separator closes it and opens the next.
  std::vector<ReportEntry> entries(1);
  const std::vector<std::string> lines = splitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Bound afresh for each line, since emplace_back below may move the entries and leave an older
    // reference dangling.
    ReportEntry& e = entries.back();
    std::smatch m;
    if (line == std::string(80, '-')) {
      entries.emplace_back();
    } else if (line.rfind("Distances:", 0) == 0) {
      const std::string rest = line.substr(10);
      for (auto it = std::sregex_iterator(rest.begin(), rest.end(), distance);
           it != std::sregex_iterator(); ++it) {
        std::string label = (*it)[1];
        // From the second pair on, the match begins with the blank that follows the previous
        // value, which would make the label " Terra" instead of "Terra".
        label.erase(0, label.find_first_not_of(' '));
        e.distances.emplace_back(label, (*it)[2]);
      }
    } else if (std::regex_search(line, m, title)) {
      e.size = std::stoi(m[1]);
      if (m[4].matched) {
        e.entrances.push_back(std::stoi(m[4]));
      } else {
        // The rows of entrances end at an empty line or at the end of the text. i isn't advanced,
        // so the outer loop meets these rows again, but plain rows of numbers match none of its
        // branches.
        for (std::size_t j = i + 1; j < lines.size() && !lines[j].empty(); ++j) {
          std::istringstream row(lines[j]);
          int n = 0;
          while (row >> n) {
            e.entrances.push_back(n);
          }
        }
      }
    } else if (line.rfind("Sector ", 0) == 0) {
      // stoi stops at the first character after the number, so the rest of the line doesn't
      // matter.
      const int s = std::stoi(line.substr(7));
      if (std::find(e.members.begin(), e.members.end(), s) == e.members.end()) {
        e.members.push_back(s);
      }
    }
  }
  // A report without any separator therefore gives no entries, and text after the last one never
  // counts as a bubble.
  entries.pop_back();  // what follows the last separator
  return entries;
}

// The report's label of a distance, from the JSON's target and sector.
std::string reportLabel(const json& d) {
  // Terra is printed without its sector and the other named targets with it: Stardock in sector 40
  // becomes "Stardock(40)". Any other target is labelled by the sector number alone, such as "17".
  const std::string target = d["target"];
  const std::string sector = std::to_string(d["sector"].get<int>());
  if (target == "Terra") return "Terra";
  if (target == "Stardock") return "Stardock(" + sector + ")";
  if (target == "Class 0") return "Class 0(" + sector + ")";
  return sector;
}

// Returns just the digits of the console's count, or an empty string when the line is absent, so
// that a comparison with a number's text fails instead of throwing.
std::string foundLine(const std::string& output) {
  std::smatch m;
  static const std::regex found("Number of bubbles found: (\\d+)");
  return std::regex_search(output, m, found) ? m[1].str() : "";
}

struct GeneratedCase {
  unsigned seed;
  unsigned size;
  // Handed to covegen as written, so it stays text.
  const char* explored;
  std::vector<std::string> options;
};

TEST(WebOutputsTest, JsonAgreesWithTheReportOfTheSameRun) {
  const GeneratedCase cases[] = {
      {1, 1000, "1", {"/fromterra", "/ports"}},
      {2, 5000, "0.7", {"/maxent:2", "/fromterra", "/from:17", "/stardock:40", "/fromsd"}},
      {3, 3000, "1", {"/bogus", "/maxent:3", "/class0:9", "/fromc0"}},
  };
  for (const GeneratedCase& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    TempDir dir;
    ASSERT_EQ(runProgram(COVEGEN_PATH,
                         {"--seed", std::to_string(c.seed), "--size", std::to_string(c.size),
                          "--explored", c.explored, "--out", dir.path()},
                         dir.path())
                  .exitCode,
              0);
    // No /outfile is given, and the report is read from bubbles.lst below. The finished list is
    // also compared with the options recorded in the JSON, so its order and spelling count.
    std::vector<std::string> arguments = {
        "/sectfile:sectors.txt",  "/portfile:ports.txt",
        "/plotfile:plots.txt",    "/unisize:" + std::to_string(c.size),
        "/jsonfile:bubbles.json", "/q"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProcessResult run = runProgram(COVESCAN32_PATH, arguments, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<ReportEntry> report = parseReport(readFileBytes(dir.file("bubbles.lst")));
    expectJsonFitsSchema(dir.file("bubbles.json"));
    const json doc = json::parse(readFileBytes(dir.file("bubbles.json")));
    // Without this an empty report and an empty JSON list would agree, and the loop below would
    // check nothing.
    ASSERT_GT(report.size(), 0U);
    ASSERT_EQ(std::to_string(doc["bubbles"].size()), foundLine(run.output));
    // The loop indexes both lists by the same i, so their lengths must match before it starts.
    ASSERT_EQ(doc["bubbles"].size(), report.size());
    EXPECT_EQ(doc["run"]["foundBubbles"], report.size());
    EXPECT_EQ(doc["run"]["universeSize"], c.size);
    EXPECT_EQ(doc["run"]["options"], json(arguments));
    for (std::size_t i = 0; i < report.size(); ++i) {
      const json& b = doc["bubbles"][i];
      const ReportEntry& e = report[i];
      EXPECT_EQ(b["number"], i + 1);
      EXPECT_EQ(b["entrances"], json(e.entrances)) << "bubble " << i + 1;
      EXPECT_EQ(b["members"], json(e.members)) << "bubble " << i + 1;
      EXPECT_EQ(b["size"], e.size) << "bubble " << i + 1;
      // The report measures from the primary entrance, in sectors: its
      // figures are those of the first entrance's own, one more than the
      // warps (0 at the target itself), "?" for none or more than 255 warps.
      for (const auto& figure : e.distances) {
        const std::string& label = figure.first;
        const std::string& text = figure.second;
        // Looked up by label, not by position: each distance in the report must be in the JSON,
        // while the JSON may hold others besides.
        const auto d = std::find_if(b["distances"].begin(), b["distances"].end(),
                                    [&](const json& x) { return reportLabel(x) == label; });
        ASSERT_NE(d, b["distances"].end()) << "bubble " << i + 1 << " " << label;
        const json& primary = (*d)["byEntrance"][0];
        EXPECT_EQ(primary["entrance"], e.entrances[0]);
        const std::size_t slash = text.find('/');
        // "5/7" splits into "5" there and "7" back. Without a slash, find gives npos, and npos + 1
        // wraps to 0, so both sides take the whole text and one figure stands for both ways.
        const std::pair<std::string, const char*> sides[] = {{text.substr(0, slash), "there"},
                                                             {text.substr(slash + 1), "back"}};
        for (const auto& [side, way] : sides) {
          if (side == "?") {
            EXPECT_TRUE(primary[way].is_null() || primary[way] > 255) << label;
          } else {
            // A printed 5 means 4 warps. The 0 printed at the target itself would become -1, so it
            // is held at 0.
            EXPECT_EQ(primary[way], std::max(std::stoi(side) - 1, 0)) << label;
          }
        }
      }
    }
  }
}

TEST(WebOutputsTest, ConsoleAndReportStayAsTheyAreWithBothFiles) {
  const std::vector<std::string> base = {"/unisize:700",
                                         std::string("/sectfile:") + EXAMPLES_DIR + "/sectors.txt",
                                         std::string("/portfile:") + EXAMPLES_DIR + "/ports.txt",
                                         std::string("/plotfile:") + EXAMPLES_DIR + "/plots.txt",
                                         "/ports",
                                         "/fromterra"};
  // Each program runs twice, in two folders, because both runs write their report under the same
  // name, bubbles.lst.
  for (const char* program : {COVESCAN32_PATH, COVESCAN_PATH}) {
    TempDir plain;
    TempDir web;
    std::vector<std::string> withFiles = base;
    withFiles.emplace_back("/htmlfile:page.html");
    withFiles.emplace_back("/jsonfile:bubbles.json");
    const ProcessResult a = runProgram(program, base, plain.path());
    const ProcessResult b = runProgram(program, withFiles, web.path());
    ASSERT_EQ(a.exitCode, 0);
    EXPECT_EQ(b.exitCode, 0);
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(readFileBytes(plain.file("bubbles.lst")), readFileBytes(web.file("bubbles.lst")));
    const std::string page = readFileBytes(web.file("page.html"));
    // rfind from position 0 can match only at the very start, so nothing may precede the doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0U);
    EXPECT_NE(page.find("</html>\n"), std::string::npos);
    expectJsonFitsSchema(web.file("bubbles.json"));
    const json doc = json::parse(readFileBytes(web.file("bubbles.json")));
    EXPECT_EQ(doc["bubbles"].size(), 4U);  // the examples' four bubbles
    EXPECT_EQ(doc["run"]["program"],
              program == std::string(COVESCAN_PATH) ? "covescan" : "covescan32");
  }
}

// The runs share one folder and build on each other: the first replaces a longer old page, the
// second must reproduce both files, and the last must leave the page alone.
TEST(WebOutputsTest, FilesAreReplacedWholeAndTheSameInputsGiveTheSameBytes) {
  TempDir dir;
  const std::vector<std::string> arguments = {
      "/unisize:700", std::string("/sectfile:") + EXAMPLES_DIR + "/sectors.txt",
      "/htmlfile:page.html", "/jsonfile:bubbles.json", "/q"};
  // Far more filler than the check below needs: if the new page were written over the old bytes
  // without cutting them off, a long run of x would remain at its end.
  writeFileBytes(dir.file("page.html"), std::string(100000, 'x'));
  // The date of the run comes from SOURCE_DATE_EPOCH where it is set.
  auto fixedClock = [] { setenv("SOURCE_DATE_EPOCH", "86400", 1); };
  ASSERT_EQ(runProgram(COVESCAN32_PATH, arguments, dir.path(), fixedClock).exitCode, 0);
  const std::string first = readFileBytes(dir.file("page.html"));
  const std::string firstJson = readFileBytes(dir.file("bubbles.json"));
  expectJsonFitsSchema(dir.file("bubbles.json"));
  // Looks for 21 x in a row, so a lone x in the page's own text does no harm.
  EXPECT_EQ(first.find('x' + std::string(20, 'x')), std::string::npos);
  // 86400 seconds are one day after the epoch, hence the second of January at midnight.
  EXPECT_EQ(json::parse(firstJson)["run"]["date"], "1970-01-02T00:00:00Z");
  // The same clock is needed again, since the date is part of the JSON and would otherwise differ
  // between the runs.
  ASSERT_EQ(runProgram(COVESCAN32_PATH, arguments, dir.path(), fixedClock).exitCode, 0);
  EXPECT_EQ(readFileBytes(dir.file("page.html")), first);
  EXPECT_EQ(readFileBytes(dir.file("bubbles.json")), firstJson);

  // /update searches nothing, and the files stay as they were.
  std::vector<std::string> update = arguments;
  update.emplace_back("/update");
  update.emplace_back("/binfile:universe.db");
  EXPECT_EQ(runProgram(COVESCAN32_PATH, update, dir.path()).exitCode, 0);
  EXPECT_EQ(readFileBytes(dir.file("page.html")), first);
}

}  // namespace

}  // namespace covescope
