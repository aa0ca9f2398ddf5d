// The universe generator covegen: its captures are deterministic, shaped like a
// real game's, readable by covescan32, and hold bubbles for it to find.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace covescope {

namespace {

// Names relative to the output directory. The TWX export is left out because it is written only on
// request.
const char* const CAPTURE_FILES[] = {"sectors.txt", "ports.txt", "plots.txt"};

// Runs covegen with the directory both as --out and as working directory. The explored share is
// passed as text, so "0.7" reaches the command line exactly as the test writes it. The caller must
// check the exit code before reading the files.
ProcessResult generate(const TempDir& dir, std::uint32_t seed, std::uint32_t size,
                       const std::string& explored = "1") {
  return runProgram(COVEGEN_PATH,
                    {"--seed", std::to_string(seed), "--size", std::to_string(size), "--explored",
                     explored, "--out", dir.path()},
                    dir.path());
}

// The lines of a capture; each must end in CR LF.
std::vector<std::string> captureLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    // The ASSERT macros need a function returning void, so this helper records the failure and
    // leaves the loop by hand. Without the break, npos + 2 would wrap to 1 and the loop would
    // start again near the beginning, without end.
    EXPECT_NE(end, std::string::npos) << "last line not ended by CR LF";
    if (end == std::string::npos) {
      break;
    }
    std::string line = bytes.substr(start, end - start);
    // The split took out each CR LF pair, so a CR or LF still in the line stands alone.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "bare CR or LF in: " << line;
    // The size leaves out the CR LF, so a line may take up to 256 bytes in the file.
    EXPECT_LE(line.size(), 254u) << line;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

// Splits at runs of white space, so column padding yields no empty tokens and a blank line gives
// an empty vector.
std::vector<std::string> tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> result;
  std::string t;
  while (in >> t) {
    result.push_back(t);
  }
  return result;
}

// Accepts plain digits only: "-5", "7%" and "(12)" are refused. The empty test is needed because a
// search in an empty string also returns npos.
bool isNumber(const std::string& t) {
  return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
}

// Sector number -> listed out-warps, read back from sectors.txt the way the
// scanner reads it (lines whose first token is not a number are headings and
// prompts). Checks the layout of every data line on the way.
std::map<std::uint32_t, std::vector<std::uint32_t>> readSectorListing(const std::string& bytes,
                                                                      std::uint32_t size) {
  std::map<std::uint32_t, std::vector<std::uint32_t>> warps;
  // Starting at 0 makes a listed sector 0 fail the first comparison. The strict comparison also
  // catches a sector listed twice.
  std::uint32_t previous = 0;
  for (const std::string& line : captureLines(bytes)) {
    const std::vector<std::string> t = tokens(line);
    if (t.empty() || !isNumber(t[0])) {
      continue;
    }
    const std::uint32_t sector = static_cast<std::uint32_t>(std::stoul(t[0]));
    EXPECT_GT(sector, previous) << "sectors not ascending at: " << line;
    previous = sector;
    EXPECT_GE(t.size(), 2u) << "sector without warps: " << line;
    // The sector itself is the first token, so seven tokens are six warps.
    EXPECT_LE(t.size(), 7u) << "more than six warps: " << line;
    // Made anew for each line: two sectors may share a target, but one sector may not list it
    // twice.
    std::set<std::uint32_t> seen;
    for (std::size_t i = 1; i < t.size(); ++i) {
      EXPECT_TRUE(isNumber(t[i])) << line;
      const std::uint32_t w = static_cast<std::uint32_t>(std::stoul(t[i]));
      EXPECT_TRUE(w >= 1 && w <= size && w != sector) << "bad warp " << w << " in: " << line;
      EXPECT_TRUE(seen.insert(w).second) << "repeated warp in: " << line;
      // An entry comes into being with its first warp, so the size of the map counts the sectors
      // that have at least one. The order of the line is kept, and the test of Terra's warps
      // compares it.
      warps[sector].push_back(w);
    }
  }
  return warps;
}

// Sectors reached from sector 1 along the listed warps.
std::set<std::uint32_t> reachableFromTerra(
    const std::map<std::uint32_t, std::vector<std::uint32_t>>& warps) {
  std::set<std::uint32_t> seen = {1};
  std::vector<std::uint32_t> queue = {1};
  // An index is used because push_back may move the vector's storage, which would invalidate an
  // iterator.
  for (std::size_t head = 0; head < queue.size(); ++head) {
    auto it = warps.find(queue[head]);
    // A target that is not listed itself still counts as reached, but nothing can be followed
    // beyond it.
    if (it == warps.end()) {
      continue;
    }
    for (std::uint32_t t : it->second) {
      // Only the first sight of a sector queues it, so the walk ends even though warps form loops.
      if (seen.insert(t).second) {
        queue.push_back(t);
      }
    }
  }
  return seen;
}

// Looks in one direction only. False may mean that the sector has no such warp or that it is not
// listed at all; a caller that must tell these apart checks the map first.
bool hasWarp(const std::map<std::uint32_t, std::vector<std::uint32_t>>& warps, std::uint32_t from,
             std::uint32_t to) {
  auto it = warps.find(from);
  if (it == warps.end()) {
    return false;
  }
  for (std::uint32_t w : it->second) {
    if (w == to) {
      return true;
    }
  }
  return false;
}

std::uint32_t bubblesFound(const std::string& output) {
  std::smatch m;
  const std::regex pattern("Number of bubbles found: ([0-9]+)");
  if (!std::regex_search(output, m, pattern)) {
    // A missing count is recorded as a failure of its own, and the 0 returned then also fails
    // callers that expect at least one bubble.
    ADD_FAILURE() << "no bubble count in output:\n" << output;
    return 0;
  }
  return static_cast<std::uint32_t>(std::stoul(m[1]));
}

// The file names are relative and resolve in the working directory, where generate put the
// captures. Each scan in a directory writes the same bubbles.lst, so a caller comparing two runs
// must read the first report before starting the second.
ProcessResult scan(const TempDir& dir, std::uint32_t size, std::vector<std::string> extra) {
  std::vector<std::string> arguments = {"/sectfile:sectors.txt", "/portfile:ports.txt",
                                        "/plotfile:plots.txt",   "/unisize:" + std::to_string(size),
                                        "/outfile:bubbles.lst",  "/q"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return runProgram(COVESCAN32_PATH, arguments, dir.path());
}

TEST(Generator, SameSeedGivesIdenticalFilesAndAnotherSeedDoesNot) {
  TempDir first;
  TempDir second;
  TempDir other;
  ASSERT_EQ(generate(first, 42, 3000, "0.7").exitCode, 0);
  ASSERT_EQ(generate(second, 42, 3000, "0.7").exitCode, 0);
  ASSERT_EQ(generate(other, 43, 3000, "0.7").exitCode, 0);
  for (const char* name : CAPTURE_FILES) {
    const std::string bytes = readFileBytes(first.file(name));
    // Two empty files would compare equal below, so content is required first.
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(bytes, readFileBytes(second.file(name))) << name;
  }
  EXPECT_NE(readFileBytes(first.file("sectors.txt")), readFileBytes(other.file("sectors.txt")));
}

// The run without --twx is the reference: asking for the export must not shift what the generator
// puts into the three captures.
TEST(Generator, TheTwxExportIsTheSameForTheSameSeedAndLeavesTheCapturesAsTheyWere) {
  TempDir plain;
  TempDir first;
  TempDir second;
  ASSERT_EQ(generate(plain, 42, 3000, "0.7").exitCode, 0);
  for (const TempDir* dir : {&first, &second}) {
    ASSERT_EQ(runProgram(COVEGEN_PATH,
                         {"--seed", "42", "--size", "3000", "--explored", "0.7", "--out",
                          dir->path(), "--twx", "game.twx"},
                         dir->path())
                  .exitCode,
              0);
  }
  const std::string twx = readFileBytes(first.file("game.twx"));
  // A header of 256 bytes and 96 bytes for each sector: 256 + 96 * 3000 = 288256.
  EXPECT_EQ(twx.size(), 256U + 96U * 3000U);
  EXPECT_EQ(twx, readFileBytes(second.file("game.twx")));
  for (const char* name : CAPTURE_FILES) {
    EXPECT_EQ(readFileBytes(first.file(name)), readFileBytes(plain.file(name))) << name;
  }
}

TEST(Generator, WarpMixMatchesRealGames) {
  constexpr std::uint32_t SIZE = 20000;
  TempDir dir;
  ASSERT_EQ(generate(dir, 7, SIZE).exitCode, 0);
  const auto warps = readSectorListing(readFileBytes(dir.file("sectors.txt")), SIZE);
  // The shares below divide by SIZE and the lookups use at(), so a listing with gaps stops the
  // test here.
  ASSERT_EQ(warps.size(), SIZE) << "a fully explored universe lists every sector";

  // Out-warp counts: 1..6 warps for about 8/31/32/18/7/4 % of the sectors.
  const double expectedShare[] = {8, 31, 32, 18, 7, 4};
  // Indexed by the number of warps itself, which leaves element 0 unused.
  std::uint32_t count[7] = {};
  std::uint32_t total = 0;
  std::uint32_t oneWay = 0;
  for (const auto& [sector, list] : warps) {
    ++count[list.size()];
    total += static_cast<std::uint32_t>(list.size());
    for (std::uint32_t t : list) {
      // A warp is one-way when its target has no warp back. A two-way pair is met from both ends,
      // adding two to the total and nothing here.
      oneWay += hasWarp(warps, t, sector) ? 0 : 1;
    }
  }
  for (unsigned n = 1; n <= 6; ++n) {
    // The tolerance is in percentage points: for two warps, 31 % of 20000 is 6200 sectors, and
    // 5800 to 6600 pass.
    EXPECT_NEAR(100.0 * count[n] / SIZE, expectedShare[n - 1], 2.0) << n << " out-warps";
  }
  EXPECT_NEAR(100.0 * oneWay / total, 3.0, 1.0) << "share of one-way warps";

  // Terra's neighbourhood: 1 warps to 2..7, and 2..10 warp mostly among 1..10.
  EXPECT_EQ(warps.at(1), (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7}));
  for (std::uint32_t s = 2; s <= 10; ++s) {
    // Counts the warps that stay within sectors 1 to 10; two are enough, and the others may lead
    // anywhere.
    unsigned core = 0;
    for (std::uint32_t t : warps.at(s)) {
      core += t <= 10 ? 1u : 0u;
    }
    EXPECT_GE(core, 2u) << "sector " << s << " is loosely tied to the core";
  }
}

TEST(Generator, EveryListedSectorIsReachableFromTerra) {
  struct Case {
    std::uint32_t size;
    const char* explored;
    std::uint32_t expectedListed;
  };
  // 100 and 65535 are the ends of the accepted size range; the test of bad arguments tries 99 and
  // 65536. A share of 0.7 of 5000 asks for 3500 sectors, and a share of 0 still lists one.
  for (const Case c : {Case{100, "1", 100}, Case{65535, "1", 65535}, Case{5000, "0.7", 3500},
                       Case{1000, "0", 1}}) {
    SCOPED_TRACE(std::to_string(c.size) + " sectors, explored " + c.explored);
    TempDir dir;
    ASSERT_EQ(generate(dir, 3, c.size, c.explored).exitCode, 0);
    const auto warps = readSectorListing(readFileBytes(dir.file("sectors.txt")), c.size);
    // Exploring a pocket means exploring all of it, so a partial share may
    // overshoot by up to one pocket.
    EXPECT_GE(warps.size(), c.expectedListed);
    EXPECT_LE(warps.size(), c.expectedListed + 60);
    // The walk follows listed sectors only, so a listed sector that could be reached only through
    // unexplored space would fail.
    const std::set<std::uint32_t> reached = reachableFromTerra(warps);
    for (const auto& entry : warps) {
      EXPECT_EQ(reached.count(entry.first), 1u) << "sector " << entry.first << " unreachable";
    }
  }
}

TEST(Generator, PortAndPlotCapturesAgreeWithTheSectorListing) {
  constexpr std::uint32_t SIZE = 20000;
  TempDir dir;
  ASSERT_EQ(generate(dir, 5, SIZE, "0.7").exitCode, 0);
  const auto warps = readSectorListing(readFileBytes(dir.file("sectors.txt")), SIZE);

  // Ports: ascending explored sectors, three "%"-ended fields with the buy
  // sign at the fixed columns, about 40 % of the explored sectors.
  const std::regex portLine(" *([0-9]+)( [- ] *[0-9]+ +[0-9]+%){3}");
  std::uint32_t previous = 0;
  std::uint32_t ports = 0;
  for (const std::string& line : captureLines(readFileBytes(dir.file("ports.txt")))) {
    const std::vector<std::string> t = tokens(line);
    if (t.empty() || !isNumber(t[0])) {
      continue;
    }
    std::smatch m;
    // The sector is taken from the match below, so a line that does not match has to end the test.
    ASSERT_TRUE(std::regex_match(line, m, portLine)) << line;
    const std::uint32_t sector = static_cast<std::uint32_t>(std::stoul(m[1]));
    EXPECT_GT(sector, previous) << line;
    EXPECT_EQ(warps.count(sector), 1u) << "port listed for an unexplored sector: " << line;
    previous = sector;
    ++ports;
  }
  // The base is the number of listed sectors, not SIZE, since ports appear only in explored ones.
  EXPECT_NEAR(100.0 * ports / static_cast<double>(warps.size()), 40.0, 3.0);

  // Plots: "FM > a", "TO > b", then the course from a to b over one or more
  // lines; every step is a warp that the listing agrees with wherever it lists
  // the sector, and exactly the unexplored (unlisted) sectors are bracketed.
  const std::vector<std::string> lines = captureLines(readFileBytes(dir.file("plots.txt")));
  unsigned plots = 0;
  // These two flags gather over all courses: no single course has to wrap or pass through
  // unexplored space, but the capture as a whole must show both.
  bool wrapped = false;
  bool bracketed = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> fm = tokens(lines[i]);
    if (fm.empty() || fm[0] != "FM") {
      continue;
    }
    ASSERT_EQ(fm.size(), 3u) << lines[i];
    // Guards the TO line and the first course line, which are read by index below.
    ASSERT_LT(i + 2, lines.size());
    const std::vector<std::string> to = tokens(lines[i + 1]);
    ASSERT_EQ(to.size(), 3u);
    ASSERT_EQ(to[0], "TO");
    const std::uint32_t from = static_cast<std::uint32_t>(std::stoul(fm[2]));
    const std::uint32_t destination = static_cast<std::uint32_t>(std::stoul(to[2]));
    std::vector<std::uint32_t> course;
    std::size_t line = i + 2;
    // Reads whole lines until the last sector read is the destination. The empty test comes first
    // because back() needs an element. If the destination never turns up, the loop runs to the end
    // of the capture and the comparison of the last sector fails.
    for (; line < lines.size() && (course.empty() || course.back() != destination); ++line) {
      for (const std::string& t : tokens(lines[line])) {
        if (t == ">") {
          continue;
        }
        const bool inBrackets = t.front() == '(';
        // Takes off both brackets: "(123)" has five characters, and the three from index 1 remain.
        const std::string digits = inBrackets ? t.substr(1, t.size() - 2) : t;
        ASSERT_TRUE(isNumber(digits)) << t;
        const std::uint32_t s = static_cast<std::uint32_t>(std::stoul(digits));
        // The first sector has no step leading to it, and its brackets are not checked either.
        if (!course.empty()) {
          EXPECT_EQ(inBrackets, warps.count(s) == 0) << "step " << t;
          const std::uint32_t before = course.back();
          // The warps of an unlisted sector are unknown here, so a step out of one cannot be
          // checked.
          if (warps.count(before) != 0) {
            EXPECT_TRUE(hasWarp(warps, before, s)) << before << " > " << s;
          }
        }
        bracketed = bracketed || inBrackets;
        course.push_back(s);
      }
    }
    // line now stands one past the last course line. With FM at index 10 and the course on 12 and
    // 13, line is 14 and the difference is 2, so the course wrapped.
    wrapped = wrapped || line - (i + 2) > 1;
    ASSERT_FALSE(course.empty());
    EXPECT_EQ(course.front(), from);
    EXPECT_EQ(course.back(), destination);
    ++plots;
    // The loop's own increment then lands on line, the first one after this course.
    i = line - 1;
  }
  EXPECT_GE(plots, 3u);
  EXPECT_TRUE(wrapped) << "no course wrapped over several lines";
  EXPECT_TRUE(bracketed) << "no course through unexplored sectors";
}

// The planted pockets are bubbles to covescan32: plain ones for the default
// search, multi-entrance ones for /maxent:3, and pockets with a one-way warp
// in for /bogus.
TEST(Generator, ScannerReadsTheCapturesAndFindsThePlantedBubbles) {
  struct Case {
    const char* explored;
    std::vector<std::string> options;
    const char* reportText;  // must appear in the report
  };
  // The texts leave out numbers, since sizes and entrances depend on the generated universe. "
  // entrances at:" is in the plural, so a bubble with a single entrance does not satisfy it.
  const Case cases[] = {
      {"1", {}, "-sector bubble with entrance at "},
      {"0.7", {}, "-sector bubble with entrance at "},
      {"1", {"/maxent:3", "/maxbub:100000"}, " entrances at:"},
      {"1", {"/bogus"}, "-sector bogus bubble with "},
  };
  constexpr std::uint32_t SIZE = 4000;
  for (const Case& c : cases) {
    std::string label = std::string("explored ") + c.explored;
    for (const std::string& o : c.options) {
      label += " " + o;
    }
    SCOPED_TRACE(label);
    TempDir dir;
    ASSERT_EQ(generate(dir, 11, SIZE, c.explored).exitCode, 0);
    const ProcessResult result = scan(dir, SIZE, c.options);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_GE(bubblesFound(result.output), 1u);
    EXPECT_NE(readFileBytes(dir.file("bubbles.lst")).find(c.reportText), std::string::npos);
  }
}

// /eatmem changes how list room is taken during the search, never what is
// found: the console and the report are the same byte for byte.
TEST(Generator, EatmemGivesTheSameRunAsWithoutIt) {
  constexpr std::uint32_t SIZE = 5000;
  const std::vector<std::vector<std::string>> optionSets = {
      {"/ports", "/fromterra"},
      {"/maxent:3", "/maxbub:100000", "/ports"},
      {"/bogus", "/max:120", "/fromterra"},
      {"/tunnel", "/avoidunex"},
  };
  for (std::uint32_t seed : {5U, 6U}) {
    // One universe for each seed serves all option sets, as the scans only replace the report.
    TempDir dir;
    ASSERT_EQ(generate(dir, seed, SIZE, "0.9").exitCode, 0);
    for (const std::vector<std::string>& options : optionSets) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " " + options[0]);
      const ProcessResult plain = scan(dir, SIZE, options);
      // Must be read before the second scan, which writes to the same file.
      const std::string plainReport = readFileBytes(dir.file("bubbles.lst"));
      std::vector<std::string> eating = options;
      eating.emplace_back("/eatmem");
      const ProcessResult eatmem = scan(dir, SIZE, eating);
      EXPECT_EQ(plain.exitCode, 0) << plain.output;
      EXPECT_EQ(eatmem.exitCode, 0) << eatmem.output;
      // Without at least one bubble the comparisons below would only show that two empty results
      // agree.
      EXPECT_GE(bubblesFound(plain.output), 1U);
      EXPECT_EQ(eatmem.output, plain.output);
      EXPECT_EQ(readFileBytes(dir.file("bubbles.lst")), plainReport);
    }
  }
}

TEST(Generator, RejectsBadArgumentsAndWritesNothing) {
  // Each row breaks one rule: a size just outside 100 to 65535, text after a number, a negative
  // seed, a required option left out, a share out of range, an unknown option, an option without
  // its value, or an export name that is empty or has a folder in it. No row gives --out, so files
  // are looked for in the working directory.
  const std::vector<std::vector<std::string>> cases = {
      {"--seed", "1", "--size", "99"},
      {"--seed", "1", "--size", "65536"},
      {"--seed", "1", "--size", "1000x"},
      {"--seed", "-1", "--size", "1000"},
      {"--size", "1000"},
      {"--seed", "1"},
      {"--seed", "1", "--size", "1000", "--explored", "1.5"},
      {"--seed", "1", "--size", "1000", "--oneway", "-0.1"},
      {"--seed", "1", "--size", "1000", "--oneway", "0.3"},
      {"--seed", "1", "--size", "1000", "--colour", "red"},
      {"--seed", "1", "--size"},
      {"--seed", "1", "--size", "1000", "--twx", "sub/game.twx"},
      {"--seed", "1", "--size", "1000", "--twx", ""},
  };
  for (const auto& arguments : cases) {
    // A directory for each row, so a file found in it can only come from that row's run.
    TempDir dir;
    const ProcessResult result = runProgram(COVEGEN_PATH, arguments, dir.path());
    std::string label;
    for (const std::string& a : arguments) {
      label += a + " ";
    }
    EXPECT_EQ(result.exitCode, 1) << label;
    for (const char* name : CAPTURE_FILES) {
      EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << label << name;
    }
  }
}

}  // namespace

}  // namespace covescope
