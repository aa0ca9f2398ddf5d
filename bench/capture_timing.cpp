// capture-timing: times the three capture readers in this process on the
// captures covegen wrote in a folder, each read from its file into a fresh
// universe, so that only the reading is timed (not making the universe, not
// starting the program).
//
//   capture-timing DIR SIZE [RUNS]
//
// Prints, for sectors.txt, ports.txt and plots.txt, the median and the best
// of RUNS readings (default 21) in milliseconds. The source uses only the
// readers' interface, so it builds unchanged against an older tree's library
// for a before/after comparison (bench/README.md).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/console.h"
#include "universe/plot_reader.h"
#include "universe/port_reader.h"
#include "universe/sector_reader.h"
#include "universe/universe.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class Read>
void timeReader(const char* name, const std::string& path, std::uint16_t size, unsigned runs,
                Read read) {
  std::vector<double> times;
  for (unsigned run = 0; run < runs; ++run) {
    covescope::Universe universe;
    covescope::createUniverse(universe, size);
    const Clock::time_point start = Clock::now();
    std::ifstream in(path);
    if (!in.is_open()) {
      std::fprintf(stderr, "capture-timing: cannot open %s\n", path.c_str());
      std::exit(1);
    }
    read(universe, in);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%-12s median %7.2f ms  best %7.2f ms\n", name, times[times.size() / 2], times[0]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: capture-timing DIR SIZE [RUNS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const auto size = static_cast<std::uint16_t>(std::atoi(argv[2]));
  const unsigned runs = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 21;
  if (runs == 0) {
    std::fprintf(stderr, "capture-timing: RUNS must be at least 1\n");
    return 2;
  }
  covescope::setQuietConsole(true);
  covescope::prepareSectorCounter(size);
  timeReader("sectors.txt", dir + "/sectors.txt", size, runs,
             [](covescope::Universe& u, std::istream& in) { covescope::readSectorFile(u, in); });
  timeReader("ports.txt", dir + "/ports.txt", size, runs,
             [](covescope::Universe& u, std::istream& in) { covescope::readPortFile(u, in, 0); });
  timeReader("plots.txt", dir + "/plots.txt", size, runs,
             [](covescope::Universe& u, std::istream& in) { covescope::readPlotFile(u, in); });
  return 0;
}
