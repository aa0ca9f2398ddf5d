// covebench: times covescan32 on universes written by covegen.
//
//   covebench [--runs N] [--seed N] [--sizes 1000,5000,...] [--no-scaling]
//             [--no-lists] [--no-json] [--no-web] [--web-only] [--no-facts] [--work DIR]
//             [--covegen PATH] [--covescan32 PATH] [--baseline PATH]
//             [--core | --core-only] [--baseline2 PATH]
//
// For every size (default 1,000, 5,000, 20,000 and 65,535 sectors), fully and
// partly (70 %) explored, it runs covescan32 with its default options and with
// /max:200, /maxent:3, /bogus and the wide searches below, each with /q /bench
// and the report in the work folder. A run's time is the best wall time of N
// runs (default 3), measured from the fork to the end of the child; the search
// time is the best of the "Search time = " figures the program prints under
// /bench. With --baseline a second covescan32 (another version, say) runs on
// the same universes with the same options, its runs taking turns with the
// first one's so that both meet the same load, and the first table gives both
// times side by side with their ratio.
//
// It prints these tables: times per run with the time per sector; the growth
// of the times from each size to the next, all measured in this one run so the
// ratios compare like with like; the thread scaling of the 65,535-sector
// universes, each run pinned to the first 1, 2, 4, 8, ... of the processors
// this program may use (what taskset -c 0-(k-1) does on an unrestricted
// machine), up to all of them; what the list file (/listfile, with and
// without /fromterra) adds to a run on one processor; what the JSON file and
// the list file each add to a run on the 65,535-sector universes, on one
// processor and on all, for the program and the baseline; what the web page,
// the JSON file and the list file together add to a wide search of the 90 %
// explored 65,535-sector universe and to the default search of the fully
// explored one, on all processors and on one, with the maps the page holds;
// and, in this process, reading a TWX export of each 65,535-sector universe
// against reading its binary database twice over (a main and an auxiliary
// database, as a merge reads them); and what the facts cost: runs without
// them, with the port capture's and with a TWX export holding every fact
// (covegen --twx), beside the baseline, and reading that export in this
// process against the same records without their facts.
//
// With --core (or --core-only, that table alone) it first prints the whole
// runs a player makes most, beside the baseline and a second one
// (--baseline2): the default search and /update of the 65,535-sector
// universes, the default search of a 100-sector one and the two wide
// searches, each fully and 90 % explored, on all processors and pinned to
// the first two, with every program's peak resident memory (the largest of
// its runs).
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "twx_timing.h"

namespace covescope {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t SCALING_SIZE = 65535;  // the largest universe the game allows

struct RunResult {
  int exitCode = -1;
  std::string output;
  double seconds = 0.0;
  long maxRssKb = 0;  // the child's peak resident memory
  // Processor time, user and system, of the program and of the children it
  // waited for (the map workers among them).
  double cpuSeconds = 0.0;
};

// Runs program with arguments in folder cwd, standard output captured,
// standard input from /dev/null. cores > 0 pins the child to the first `cores`
// processors of `allowed`.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& cwd, const std::vector<int>& allowed = {},
                     unsigned cores = 0) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("covebench: pipe");
    std::exit(2);
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("covebench: fork");
    std::exit(2);
  }
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    // The program's warnings (a full store, say) are the table's notes.
    dup2(devNull, STDERR_FILENO);
    if (cores > 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (unsigned i = 0; i < cores && i < allowed.size(); ++i) {
        CPU_SET(allowed[i], &set);
      }
      if (sched_setaffinity(0, sizeof set, &set) != 0) {
        _exit(125);
      }
    }
    if (chdir(cwd.c_str()) != 0) {
      _exit(126);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  RunResult result;
  char buffer[65536];
  ssize_t got = 0;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  result.maxRssKb = usage.ru_maxrss;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The processors this program may run on, in ascending order.
std::vector<int> allowedProcessors() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) {
        cpus.push_back(cpu);
      }
    }
  }
  return cpus;
}

struct Universe {
  std::uint32_t size = 0;
  const char* explored = "1";
  std::string dir;
};

struct OptionSet {
  const char* label;
  std::vector<std::string> arguments;
  // The inputs of the run; empty: the three captures.
  std::vector<std::string> inputs = {};
};

const std::vector<OptionSet>& optionSets() {
  // /maxent:3 fills the default store of 1,024 potential bubbles from about
  // 20,000 sectors on, which cuts its search short; the last set shows the
  // whole search.
  static const std::vector<OptionSet> sets = {
      {"(default)", {}},
      {"/max:200", {"/max:200"}},
      {"/maxent:3", {"/maxent:3"}},
      {"/bogus", {"/bogus"}},
      {"/maxent:3 /maxbub:99999", {"/maxent:3", "/maxbub:99999"}},
      {"/max:200 /maxent:5 /bogus", {"/max:200", "/maxent:5", "/bogus", "/maxbub:99999999"}}};
  return sets;
}

// The runs of the list file table: each with and without the list file.
// The cases of the web table, each run without and with the three files: a
// wide search of a universe 90 % explored, whose page has most maps, and
// the default search of a fully explored one.
struct WebCase {
  const char* explored;
  OptionSet set;
};
const std::vector<WebCase>& webCases() {
  static const std::vector<WebCase> cases = {
      {"0.9", {"/min:2 /maxent:5 /maxbub:99999", {"/min:2", "/maxent:5", "/maxbub:99999"}}},
      {"1", {"(default)", {}}}};
  return cases;
}

// The runs of the facts table: without facts, with the port capture's, and
// with a TWX export holding every fact, read alone (/update) and searched.
const std::vector<OptionSet>& factOptionSets() {
  static const std::vector<OptionSet> sets = {
      {"sectors + plots (no facts)", {}, {"/sectfile:sectors.txt", "/plotfile:plots.txt"}},
      {"three captures (port facts)", {}, {}},
      {"TWX export, /update", {"/update"}, {"/twxfile:game.twx"}},
      {"TWX export", {}, {"/twxfile:game.twx"}},
  };
  return sets;
}

// The runs of the JSON and list file table: the default search of a fully
// explored universe, and the widest a player runs on a mostly explored one,
// where thousands of bubbles, many with several entrances, are found.
struct FileCostSet {
  const char* explored;
  OptionSet options;
};

const std::vector<FileCostSet>& fileCostSets() {
  static const std::vector<FileCostSet> sets = {
      {"1", {"(default)", {}}},
      {"0.9", {"/min:2 /maxent:5 /maxbub:99999", {"/min:2", "/maxent:5", "/maxbub:99999"}}}};
  return sets;
}

const std::vector<OptionSet>& listOptionSets() {
  static const std::vector<OptionSet> sets = {{"(default)", {}}, {"/fromterra", {"/fromterra"}}};
  return sets;
}

// The option sets of the thread-scaling table: the light default search, a
// wide one and the widest a player runs, where the threads have most to do.
const std::vector<OptionSet>& scalingOptionSets() {
  static const std::vector<OptionSet> sets = {
      {"(default)", {}},
      {"/max:200", {"/max:200"}},
      {"/max:200 /maxent:5 /bogus", {"/max:200", "/maxent:5", "/bogus", "/maxbub:99999999"}},
      {"/maxent:3 /maxbub:99999", {"/maxent:3", "/maxbub:99999"}}};
  return sets;
}

// Best of `runs` runs of covescan32 on one universe.
struct Timing {
  double wall = 0.0;
  double cpu = 0.0;      // processor seconds of the fastest run (see RunResult)
  double search = -1.0;  // < 0: no "Search time" line seen
  long maxRssKb = 0;     // the largest peak resident memory of the runs
  long bubbles = -1;
  std::string note;  // exit code or a full bubble store, when it happened
};

// Best of `runs` runs of each scanner on one universe, the scanners taking
// turns run by run.
std::vector<Timing> timeScans(const std::vector<std::string>& scanners, const Universe& u,
                              const OptionSet& options, unsigned runs,
                              const std::vector<int>& allowed = {}, unsigned cores = 0) {
  std::vector<std::string> arguments = options.inputs;
  if (arguments.empty()) {
    arguments = {"/sectfile:sectors.txt", "/portfile:ports.txt", "/plotfile:plots.txt"};
  }
  for (const char* fixedArgument : {"/outfile:bubbles.lst", "/q", "/bench"}) {
    arguments.emplace_back(fixedArgument);
  }
  arguments.push_back("/unisize:" + std::to_string(u.size));
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  static const std::regex searchTime("Search time = ([0-9.]+) seconds\\.");
  static const std::regex found("Number of bubbles found: ([0-9]+)");
  std::vector<Timing> timings(scanners.size());
  for (unsigned run = 0; run < runs; ++run) {
    for (std::size_t k = 0; k < scanners.size(); ++k) {
      Timing& timing = timings[k];
      const RunResult r = runProgram(scanners[k], arguments, u.dir, allowed, cores);
      if (run == 0 || r.seconds < timing.wall) {
        timing.wall = r.seconds;
        timing.cpu = r.cpuSeconds;
      }
      timing.maxRssKb = std::max(timing.maxRssKb, r.maxRssKb);
      std::smatch m;
      if (std::regex_search(r.output, m, searchTime)) {
        const double s = std::stod(m[1]);
        if (timing.search < 0 || s < timing.search) {
          timing.search = s;
        }
      }
      if (std::regex_search(r.output, m, found)) {
        timing.bubbles = std::stol(m[1]);
      }
      if (r.exitCode != 0) {
        timing.note = "exit code " + std::to_string(r.exitCode);
      } else if (r.output.find("Maximum bubbles (") != std::string::npos) {
        timing.note = "store full, search cut short";
      }
    }
  }
  return timings;
}

Timing timeScan(const std::string& scanner, const Universe& u, const OptionSet& options,
                unsigned runs, const std::vector<int>& allowed = {}, unsigned cores = 0) {
  return timeScans({scanner}, u, options, runs, allowed, cores).front();
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string ratio(double numerator, double denominator) {
  if (numerator <= 0.0 || denominator <= 0.0) {
    return "-";
  }
  return "x" + fixed(numerator / denominator, 2);
}

std::string searchText(double search) { return search < 0 ? "-" : fixed(search, 3); }

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "covebench: " << problem << "\n"
            << "usage: covebench [--runs N] [--seed N] [--sizes 1000,5000,...] [--no-scaling]\n"
            << "                 [--no-lists] [--no-json] [--no-web] [--web-only] [--no-facts]\n"
            << "                 [--work DIR]\n"
            << "                 [--covegen PATH] [--covescan32 PATH] [--baseline PATH]\n"
            << "                 [--core | --core-only] [--baseline2 PATH]\n";
  std::exit(1);
}

struct Options {
  unsigned runs = 3;
  std::string seed = "1";
  std::vector<std::uint32_t> sizes = {1000, 5000, 20000, 65535};
  bool scaling = true;
  bool lists = true;
  bool json = true;
  bool web = true;
  bool main = true;  // the first two tables
  bool twx = true;
  bool facts = true;
  std::string work;  // empty: a temporary folder, removed at the end
  std::string generator = COVEGEN_PATH;
  std::string scanner = COVESCAN32_PATH;
  std::string baseline;   // empty: none
  std::string baseline2;  // a second baseline for the whole-run table; empty: none
  bool core = false;      // the whole-run table
  bool coreOnly = false;  // that table alone
};

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--no-scaling") {
      o.scaling = false;
      continue;
    }
    if (name == "--no-web") {
      o.web = false;
      continue;
    }
    if (name == "--web-only") {
      o.main = o.scaling = o.lists = o.json = o.twx = false;
      o.web = true;
      continue;
    }
    if (name == "--no-lists") {
      o.lists = false;
      continue;
    }
    if (name == "--no-facts") {
      o.facts = false;
      continue;
    }
    if (name == "--core") {
      o.core = true;
      continue;
    }
    if (name == "--core-only") {
      o.core = o.coreOnly = true;
      o.main = o.scaling = o.lists = o.json = o.web = o.twx = o.facts = false;
      continue;
    }
    if (name == "--no-json") {
      o.json = false;
      continue;
    }
    if (i + 1 >= argc) {
      usage("missing value after " + name);
    }
    const std::string value = argv[++i];
    if (name == "--runs") {
      o.runs = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
      if (o.runs == 0) {
        usage("--runs must be at least 1");
      }
    } else if (name == "--seed") {
      o.seed = value;
    } else if (name == "--sizes") {
      o.sizes.clear();
      std::size_t start = 0;
      while (start <= value.size()) {
        std::size_t end = value.find(',', start);
        if (end == std::string::npos) {
          end = value.size();
        }
        const unsigned long size =
            std::strtoul(value.substr(start, end - start).c_str(), nullptr, 10);
        if (size < 100 || size > 65535) {
          usage("sizes must be 100 to 65535: " + value);
        }
        o.sizes.push_back(static_cast<std::uint32_t>(size));
        start = end + 1;
      }
      std::sort(o.sizes.begin(), o.sizes.end());
    } else if (name == "--work") {
      o.work = value;
    } else if (name == "--covegen") {
      o.generator = value;
    } else if (name == "--covescan32") {
      o.scanner = value;
    } else if (name == "--baseline") {
      o.baseline = value;
    } else if (name == "--baseline2") {
      o.baseline2 = value;
    } else {
      usage("unknown option " + name);
    }
  }
  return o;
}

// The universe of `size` sectors, `explored` of them explored, in its own
// folder of work, written by covegen unless an earlier table wrote it. False
// (with a message) when covegen fails.
// With twx, in a folder of its own, with covegen's TWX export game.twx too.
bool prepareUniverse(const Options& options, const fs::path& work, std::uint32_t size,
                     const char* explored, Universe& u, bool twx = false) {
  u.size = size;
  u.explored = explored;
  u.dir = (work / ("u" + std::to_string(size) + "-" + explored + (twx ? "-twx" : ""))).string();
  if (fs::exists(fs::path(u.dir) / "sectors.txt")) {
    return true;
  }
  fs::create_directories(u.dir);
  std::vector<std::string> arguments = {"--seed",     options.seed, "--size", std::to_string(size),
                                        "--explored", explored,     "--out",  u.dir};
  if (twx) {
    arguments.insert(arguments.end(), {"--twx", "game.twx"});
  }
  const RunResult r = runProgram(options.generator, arguments, u.dir);
  if (r.exitCode != 0) {
    std::cerr << "covebench: covegen failed for " << size << " sectors, explored " << explored
              << "\n";
    return false;
  }
  return true;
}

// What the facts cost: runs without facts, with the port capture's and with
// a TWX export holding every fact (covegen --twx), beside the baseline when
// there is one; then, in this process, reading that export against reading
// the same records without their facts.
bool printFactsTables(const Options& options, const fs::path& work, bool compare,
                      const std::vector<std::string>& scanners) {
  Universe u;
  if (!prepareUniverse(options, work, SCALING_SIZE, "0.7", u, true)) {
    return false;
  }
  std::cout << "\nFacts: " << SCALING_SIZE << " sectors, 70 % explored, default options, best of "
            << options.runs << " runs\n\n";
  std::cout << "Inputs                       Options   Wall s  Bubbles";
  if (compare) {
    std::cout << "  Base wall s  Base bubbles  Wall ratio";
  }
  std::cout << "  Note\n";
  for (const OptionSet& set : factOptionSets()) {
    const std::vector<Timing> both = timeScans(scanners, u, set, options.runs);
    const Timing& t = both[0];
    std::cout << padRight(set.label, 29)
              << padRight(set.arguments.empty() ? "" : set.arguments.front(), 8)
              << padLeft(fixed(t.wall, 3), 9)
              << padLeft(t.bubbles < 0 ? "-" : std::to_string(t.bubbles), 9);
    std::string note = t.note;
    if (compare) {
      const Timing& b = both[1];
      std::cout << padLeft(fixed(b.wall, 3), 13)
                << padLeft(b.bubbles < 0 ? "-" : std::to_string(b.bubbles), 14)
                << padLeft(ratio(t.wall, b.wall), 12);
      if (b.note != t.note) {
        note += (note.empty() ? "" : "; ") + ("baseline: " + (b.note.empty() ? "-" : b.note));
      }
    }
    std::cout << "  " << note << "\n" << std::flush;
  }

  const TwxFactsTiming t = timeTwxFactsReading(
      u.dir + "/game.twx", static_cast<std::uint16_t>(SCALING_SIZE), options.runs);
  if (!t.problem.empty()) {
    std::cerr << "covebench: TWX facts timing failed: " << t.problem << "\n";
    return false;
  }
  std::cout << "\nReading that export in this process (check and read), best of " << options.runs
            << " runs\n\n";
  std::cout << "With every fact s  Same records without facts s  Ratio\n";
  std::cout << padLeft(fixed(t.withFacts, 4), 17) << padLeft(fixed(t.withoutFacts, 4), 30)
            << padLeft(ratio(t.withFacts, t.withoutFacts), 7) << "\n"
            << std::flush;
  return true;
}

// The first two tables: every size, fully and 70 % explored, with every
// option set; then the growth from size to size. False when covegen fails.
bool mainTables(const Options& options, const fs::path& work,
                const std::vector<std::string>& scanners) {
  const bool compare = scanners.size() > 1;
  std::vector<Universe> universes;
  for (std::uint32_t size : options.sizes) {
    for (const char* explored : {"1", "0.7"}) {
      Universe u;
      if (!prepareUniverse(options, work, size, explored, u)) {
        return false;
      }
      universes.push_back(u);
    }
  }

  std::cout << "covescan32 on covegen universes (seed " << options.seed << "), best of "
            << options.runs << " runs; wall = whole run, search = its \"Search time\"\n\n";
  if (compare) {
    std::cout << "baseline = " << options.baseline
              << "; ratios are this build over the baseline\n\n";
  }
  std::cout << "Sectors  Explored  Options                      Wall s  Search s  Wall us/sector  "
               "Bubbles";
  if (compare) {
    std::cout << "  Base wall s  Base search s  Base bubbles  Wall ratio  Search ratio";
  }
  std::cout << "  Note\n";
  // timings[universe][option set]
  std::vector<std::vector<Timing>> timings(universes.size());
  for (std::size_t u = 0; u < universes.size(); ++u) {
    for (const OptionSet& set : optionSets()) {
      const std::vector<Timing> both = timeScans(scanners, universes[u], set, options.runs);
      const Timing& t = both[0];
      timings[u].push_back(t);
      std::cout << padLeft(std::to_string(universes[u].size), 7) << "  "
                << padLeft(universes[u].explored, 8) << "  " << padRight(set.label, 27)
                << padLeft(fixed(t.wall, 3), 7) << padLeft(searchText(t.search), 10)
                << padLeft(fixed(t.wall * 1e6 / universes[u].size, 2), 16)
                << padLeft(t.bubbles < 0 ? "-" : std::to_string(t.bubbles), 9);
      std::string note = t.note;
      if (compare) {
        const Timing& b = both[1];
        std::cout << padLeft(fixed(b.wall, 3), 13) << padLeft(searchText(b.search), 15)
                  << padLeft(b.bubbles < 0 ? "-" : std::to_string(b.bubbles), 14)
                  << padLeft(ratio(t.wall, b.wall), 12) << padLeft(ratio(t.search, b.search), 14);
        if (b.note != t.note) {
          note += (note.empty() ? "" : "; ") + ("baseline: " + (b.note.empty() ? "-" : b.note));
        }
      }
      std::cout << "  " << note << "\n" << std::flush;
    }
  }

  if (options.sizes.size() > 1) {
    std::cout << "\nGrowth from each size to the next: wall ratio / search ratio (size ratio in "
                 "the heading)\n\n";
    std::string heading = padRight("Explored  Options", 37);
    for (std::size_t i = 1; i < options.sizes.size(); ++i) {
      heading += "  " + padRight(std::to_string(options.sizes[i - 1]) + "->" +
                                     std::to_string(options.sizes[i]) + " " +
                                     ratio(options.sizes[i], options.sizes[i - 1]),
                                 21);
    }
    std::cout << heading << "\n";
    for (std::size_t e = 0; e < 2; ++e) {
      for (std::size_t o = 0; o < optionSets().size(); ++o) {
        std::string row =
            padRight(std::string(universes[e].explored), 10) + padRight(optionSets()[o].label, 27);
        for (std::size_t i = 1; i < options.sizes.size(); ++i) {
          const Timing& small = timings[2 * (i - 1) + e][o];
          const Timing& big = timings[2 * i + e][o];
          row +=
              "  " +
              padRight(ratio(big.wall, small.wall) + " / " + ratio(big.search, small.search), 21);
        }
        std::cout << row << "\n";
      }
    }
  }

  return true;
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// What the web page, the JSON file and the list file add to a run: each case
// on all the processors this program may use and on one, without and with
// the three files; the maps the page holds and the files' sizes from one more
// run. False when covegen fails.
bool webTable(const Options& options, const fs::path& work,
              const std::vector<std::string>& scanners) {
  const bool compare = scanners.size() > 1;
  const std::vector<int> allowed = allowedProcessors();
  const unsigned all = static_cast<unsigned>(allowed.size());
  std::cout << "\nWeb page, JSON file and list file: " << SCALING_SIZE << " sectors, best of "
            << options.runs
            << " runs; added = with the three files - without; CPU = processor seconds, user and "
               "system, of the program and its map workers (of the fastest run)\n\n";
  std::cout << "Explored  Options                          Cores  Bubbles   Maps  Without s  "
               "With s  Added s  Added CPU s  Page MB  JSON MB";
  if (compare) {
    std::cout << "  Base without s  Base with s  Base added s  Base added CPU s";
  }
  std::cout << "\n";
  for (const WebCase& c : webCases()) {
    Universe u;
    if (!prepareUniverse(options, work, SCALING_SIZE, c.explored, u)) {
      return false;
    }
    OptionSet withFiles = c.set;
    for (const char* file :
         {"/htmlfile:page.html", "/jsonfile:bubbles.json", "/listfile:lists.txt"}) {
      withFiles.arguments.emplace_back(file);
    }
    for (unsigned cores : {all, 1U}) {
      const std::vector<Timing> without =
          timeScans(scanners, u, c.set, options.runs, allowed, cores);
      const std::vector<Timing> with =
          timeScans(scanners, u, withFiles, options.runs, allowed, cores);
      // The files as this build writes them (the baseline's runs came last).
      timeScan(options.scanner, u, withFiles, 1, allowed, cores);
      std::error_code ignored;
      std::string page;
      {
        std::ifstream in(fs::path(u.dir) / "page.html", std::ios::binary);
        page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      const double jsonMb =
          static_cast<double>(fs::file_size(fs::path(u.dir) / "bubbles.json", ignored)) / 1e6;
      std::cout << padLeft(c.explored, 8) << "  " << padRight(c.set.label, 31)
                << padLeft(std::to_string(cores), 7)
                << padLeft(with[0].bubbles < 0 ? "-" : std::to_string(with[0].bubbles), 9)
                << padLeft(std::to_string(countOf(page, "<svg")), 7)
                << padLeft(fixed(without[0].wall, 3), 11) << padLeft(fixed(with[0].wall, 3), 8)
                << padLeft(fixed(with[0].wall - without[0].wall, 3), 9)
                << padLeft(fixed(with[0].cpu - without[0].cpu, 3), 13)
                << padLeft(fixed(static_cast<double>(page.size()) / 1e6, 1), 9)
                << padLeft(fixed(jsonMb, 1), 9);
      if (compare) {
        std::cout << padLeft(fixed(without[1].wall, 3), 16) << padLeft(fixed(with[1].wall, 3), 13)
                  << padLeft(fixed(with[1].wall - without[1].wall, 3), 14)
                  << padLeft(fixed(with[1].cpu - without[1].cpu, 3), 18);
      }
      std::cout << "  " << with[0].note << "\n" << std::flush;
    }
  }
  return true;
}

// The runs of the whole-run table: what a player runs most (the default
// search, and /update, which reads and writes without searching), a small
// universe where starting up is most of the run, and the two wide searches.
struct CoreCase {
  const char* label;
  std::uint32_t size;
  OptionSet set;
};
const std::vector<CoreCase>& coreCases() {
  static const std::vector<CoreCase> cases = {
      {"(default)", SCALING_SIZE, {"(default)", {}}},
      {"/update", SCALING_SIZE, {"/update", {"/update"}}},
      {"100 sectors", 100, {"(default)", {}}},
      {"/maxent:3 /maxbub:99999", SCALING_SIZE, {"", {"/maxent:3", "/maxbub:99999"}}},
      {"/max:200 /maxent:5 /bogus",
       SCALING_SIZE,
       {"", {"/max:200", "/maxent:5", "/bogus", "/maxbub:99999999"}}}};
  return cases;
}

// The whole run beside one or two baselines, the programs taking turns run by
// run: each case fully and 90 % explored, on all the processors this program
// may use and on the first two, with the peak resident memory of each.
bool coreTable(const Options& options, const fs::path& work,
               const std::vector<std::string>& scanners) {
  const std::vector<int> allowed = allowedProcessors();
  const unsigned all = static_cast<unsigned>(allowed.size());
  std::cout << "\nWhole runs, best of " << options.runs
            << " runs each; ratio = this build over the baseline; MB = peak resident memory\n";
  for (std::size_t k = 1; k < scanners.size(); ++k) {
    std::cout << "baseline " << k << " = " << scanners[k] << "\n";
  }
  std::cout << "\nExplored  Case                         Cores  This s";
  for (std::size_t k = 1; k < scanners.size(); ++k) {
    std::cout << "  Base" << k << " s  Ratio" << k;
  }
  std::cout << "  This MB";
  for (std::size_t k = 1; k < scanners.size(); ++k) {
    std::cout << "  Base" << k << " MB";
  }
  std::cout << "  Note\n";
  for (const char* explored : {"1", "0.9"}) {
    for (const CoreCase& c : coreCases()) {
      Universe u;
      if (!prepareUniverse(options, work, c.size, explored, u)) {
        return false;
      }
      for (const unsigned cores : {all, 2U}) {
        const std::vector<Timing> t = timeScans(scanners, u, c.set, options.runs, allowed, cores);
        std::cout << padLeft(explored, 8) << "  " << padRight(c.label, 27)
                  << padLeft(std::to_string(cores), 7) << padLeft(fixed(t[0].wall, 4), 8);
        for (std::size_t k = 1; k < scanners.size(); ++k) {
          std::cout << padLeft(fixed(t[k].wall, 4), 9) << padLeft(ratio(t[0].wall, t[k].wall), 8);
        }
        std::cout << padLeft(fixed(static_cast<double>(t[0].maxRssKb) / 1024.0, 1), 9);
        for (std::size_t k = 1; k < scanners.size(); ++k) {
          std::cout << padLeft(fixed(static_cast<double>(t[k].maxRssKb) / 1024.0, 1), 10);
        }
        std::string note = t[0].note;
        for (std::size_t k = 1; k < scanners.size(); ++k) {
          if (t[k].note != t[0].note || t[k].bubbles != t[0].bubbles) {
            note += (note.empty() ? "" : "; ") +
                    ("baseline " + std::to_string(k) + " differs: " + std::to_string(t[k].bubbles) +
                     " bubbles " + t[k].note);
          }
        }
        std::cout << "  " << note << "\n" << std::flush;
      }
    }
  }
  return true;
}

}  // namespace

}  // namespace covescope

int main(int argc, char** argv) {
  using namespace covescope;
  const Options options = parseOptions(argc, argv);
  fs::path work;
  if (options.work.empty()) {
    std::string pattern = (fs::temp_directory_path() / "covebench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("covebench: mkdtemp");
      return 2;
    }
    work = pattern;
  } else {
    work = options.work;
    fs::create_directories(work);
  }

  const bool compare = !options.baseline.empty();
  std::vector<std::string> scanners = {options.scanner};
  if (compare) {
    scanners.push_back(options.baseline);
  }
  if (options.core) {
    std::vector<std::string> coreScanners = scanners;
    if (!options.baseline2.empty()) {
      coreScanners.push_back(options.baseline2);
    }
    if (!coreTable(options, work, coreScanners)) {
      return 2;
    }
  }
  if (options.main && !mainTables(options, work, scanners)) {
    return 2;
  }
  if (options.scaling) {
    const std::vector<int> allowed = allowedProcessors();
    std::vector<unsigned> coreCounts;
    for (unsigned k = 1; k < allowed.size(); k *= 2) {
      coreCounts.push_back(k);
    }
    coreCounts.push_back(static_cast<unsigned>(allowed.size()));
    std::cout << "\nThread scaling: " << SCALING_SIZE << " sectors, pinned to the first k of "
              << allowed.size() << " processors\n\n";
    std::cout << "Explored  Options                     Cores  Wall s  Search s  Wall speed-up  "
                 "Search speed-up\n";
    for (const char* explored : {"1", "0.7"}) {
      Universe u;
      if (!prepareUniverse(options, work, SCALING_SIZE, explored, u)) {
        return 2;
      }
      for (const OptionSet& set : scalingOptionSets()) {
        Timing single;
        for (unsigned cores : coreCounts) {
          const Timing t = timeScan(options.scanner, u, set, options.runs, allowed, cores);
          if (cores == 1) {
            single = t;
          }
          std::cout << padLeft(explored, 8) << "  " << padRight(set.label, 26)
                    << padLeft(std::to_string(cores), 7) << padLeft(fixed(t.wall, 3), 8)
                    << padLeft(searchText(t.search), 10) << padLeft(ratio(single.wall, t.wall), 15)
                    << padLeft(ratio(single.search, t.search), 17) << "  " << t.note << "\n"
                    << std::flush;
        }
      }
    }
  }

  if (options.lists) {
    // Best of five times the usual runs: the difference is a few hundredths of
    // a second, so the noise of a shared machine must be ground down.
    const unsigned runs = options.runs * 5;
    const std::vector<int> allowed = allowedProcessors();
    Universe u;
    if (!prepareUniverse(options, work, SCALING_SIZE, "1", u)) {
      return 2;
    }
    std::cout << "\nList file: " << SCALING_SIZE
              << " sectors, fully explored, one processor, best of " << runs << " runs\n\n";
    std::cout << "Options       Wall s  With /listfile s  Added s\n";
    for (const OptionSet& set : listOptionSets()) {
      OptionSet withList = set;
      withList.arguments.emplace_back("/listfile:lists.txt");
      const Timing without = timeScan(options.scanner, u, set, runs, allowed, 1);
      const Timing with = timeScan(options.scanner, u, withList, runs, allowed, 1);
      std::cout << padRight(set.label, 12) << padLeft(fixed(without.wall, 3), 8)
                << padLeft(fixed(with.wall, 3), 18)
                << padLeft(fixed(with.wall - without.wall, 3), 9) << "  " << without.note
                << with.note << "\n"
                << std::flush;
    }
  }

  if (options.json) {
    // Three times the usual runs: each file adds a few hundredths of a
    // second, which the noise of a shared machine would otherwise hide. The
    // programs take turns run by run, so that all meet the same load.
    const unsigned runs = options.runs * 3;
    const std::vector<int> allowed = allowedProcessors();
    std::cout << "\nJSON file and list file: " << SCALING_SIZE << " sectors, best of " << runs
              << " runs; added = with the file - without\n\n";
    std::cout << "Explored  Options                          Program   Cores  Bubbles  Without s"
                 "  JSON added s  List added s  JSON MB\n";
    for (const FileCostSet& set : fileCostSets()) {
      Universe u;
      if (!prepareUniverse(options, work, SCALING_SIZE, set.explored, u)) {
        return 2;
      }
      OptionSet withJson = set.options;
      withJson.arguments.emplace_back("/jsonfile:bubbles.json");
      OptionSet withList = set.options;
      withList.arguments.emplace_back("/listfile:lists.txt");
      for (const unsigned cores : {1U, static_cast<unsigned>(allowed.size())}) {
        const std::vector<Timing> without =
            timeScans(scanners, u, set.options, runs, allowed, cores);
        const std::vector<Timing> json = timeScans(scanners, u, withJson, runs, allowed, cores);
        const std::vector<Timing> list = timeScans(scanners, u, withList, runs, allowed, cores);
        for (std::size_t k = 0; k < scanners.size(); ++k) {
          // Each program's own file, written by its last run.
          const Timing again = timeScan(scanners[k], u, withJson, 1, allowed, cores);
          std::error_code ignored;
          const double jsonMb =
              static_cast<double>(fs::file_size(fs::path(u.dir) / "bubbles.json", ignored)) / 1e6;
          std::cout << padLeft(set.explored, 8) << "  " << padRight(set.options.label, 33)
                    << padRight(k == 0 ? "this" : "baseline", 8)
                    << padLeft(std::to_string(cores), 7)
                    << padLeft(without[k].bubbles < 0 ? "-" : std::to_string(without[k].bubbles), 9)
                    << padLeft(fixed(without[k].wall, 3), 11)
                    << padLeft(fixed(json[k].wall - without[k].wall, 3), 14)
                    << padLeft(fixed(list[k].wall - without[k].wall, 3), 14)
                    << padLeft(fixed(jsonMb, 1), 9) << "  " << without[k].note << again.note << "\n"
                    << std::flush;
        }
      }
    }
  }

  if (options.web && !webTable(options, work, scanners)) {
    return 2;
  }

  if (options.twx) {
    std::cout << "\nReading a TWX export against the binary database read twice over, "
              << SCALING_SIZE << " sectors, in this process, best of " << options.runs
              << " runs\n\n";
    std::cout
        << "Explored  Export MB  Export s  Database MB  Database x2 s  Export / database x2\n";
    for (const char* explored : {"1", "0.7"}) {
      Universe u;
      if (!prepareUniverse(options, work, SCALING_SIZE, explored, u)) {
        return 2;
      }
      const std::string& dir = u.dir;
      const TwxTiming t =
          timeTwxReading(dir, static_cast<std::uint16_t>(SCALING_SIZE), options.runs);
      if (!t.problem.empty()) {
        std::cerr << "covebench: TWX export timing failed: " << t.problem << "\n";
        return 2;
      }
      std::cout << padLeft(explored, 8) << padLeft(fixed(t.exportBytes / 1e6, 2), 11)
                << padLeft(fixed(t.exportSeconds, 4), 10)
                << padLeft(fixed(t.databaseBytes / 1e6, 2), 13)
                << padLeft(fixed(t.databaseSeconds, 4), 15)
                << padLeft(ratio(t.exportSeconds, t.databaseSeconds), 22) << "\n"
                << std::flush;
    }
  }

  if (options.facts && !printFactsTables(options, work, scanners.size() > 1, scanners)) {
    return 2;
  }

  if (options.work.empty()) {
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }
  return 0;
}
