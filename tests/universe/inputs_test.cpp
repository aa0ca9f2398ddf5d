#include "universe/inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/errors.h"
#include "support/test_support.h"
#include "universe/capture_test_support.h"
#include "universe/sector_facts.h"

namespace covescope {

namespace {

// A port capture that is a plain file is read ahead, on a thread of its own,
// while the sector capture is read, and merged in its own place. Whatever
// stops either reading, the run must print what reading the port capture in
// its place prints and leave the universe as that leaves it. (With a single
// processor both runs read in place and the comparison is trivially equal.)
struct Pair {
  const char* name;
  std::string sectors;
  std::string ports;
  bool quiet = false;
  std::vector<std::uint16_t> zap;
};

struct Outcome {
  FatalResult result;
  std::string universe;  // every sector's port, flags and facts, as text
};

std::string describe(const Universe& universe) {
  std::ostringstream text;
  for (std::uint32_t k = 1; k <= universe.sectorCount; ++k) {
    const Sector& s = sectorAt(universe, k);
    text << k << ':' << int{s.portClass} << ',' << int{s.portUnconfirmed} << ',' << int{s.knownFrom}
         << ',' << int{s.explored} << ',' << outWarpsOf(universe, k).size();
    if (const SectorFacts* facts = sectorFactsOf(universe, k)) {
      for (int i = 0; i < 3; ++i) {
        text << ',' << facts->portAmount[i] << '/' << int{facts->portPercent[i]};
      }
      text << ',' << facts->portUpdate << ',' << int{facts->portFrom};
    }
    text << '\n';
  }
  return text.str();
}

Outcome readPair(const Pair& pair, bool portsAhead, std::istream* failingPorts = nullptr) {
  Universe universe;
  createUniverse(universe, 1000);
  prepareSectorCounter(1000);
  setQuietConsole(pair.quiet);
  std::istringstream sectors(pair.sectors);
  std::istringstream ports(pair.ports);
  InputStreams inputs;
  inputs[InputKind::SECTORS] = {&sectors, "sectors.txt", 1690000000, portsAhead};
  inputs[InputKind::PORTS] = {failingPorts != nullptr ? failingPorts : &ports, "ports.txt",
                              1695000000, portsAhead};
  InputOptions options;
  for (const std::uint16_t k : pair.zap) {
    appendZap(options.zap, k);
  }
  Outcome outcome;
  outcome.result = runCapturingFatal([&] { readInputs(universe, inputs, options); });
  setQuietConsole(false);
  outcome.universe = describe(universe);
  return outcome;
}

void expectSameRun(const Outcome& ahead, const Outcome& inPlace, const char* name) {
  EXPECT_EQ(ahead.result.stopped, inPlace.result.stopped) << name;
  EXPECT_EQ(ahead.result.exitCode, inPlace.result.exitCode) << name;
  EXPECT_EQ(ahead.result.console, inPlace.result.console) << name;
  EXPECT_EQ(ahead.universe, inPlace.universe) << name;
}

std::string sectorLines(unsigned from, unsigned to) {
  std::string text = "Computer link established.\r\n: W\r\n";
  for (unsigned k = from; k <= to; ++k) {
    text += std::to_string(k) + " " + std::to_string(k % 1000 + 1) + " " +
            std::to_string((k + 7) % 1000 + 1) + "\r\n";
  }
  return text;
}

std::string portLines(unsigned from, unsigned to, unsigned step) {
  std::string text = ": P\r\n";
  for (unsigned k = from; k <= to; k += step) {
    text += std::to_string(k) + (k % 2 == 0 ? " - " : "   ") + std::to_string(k * 3) + " " +
            std::to_string(k % 101) + "%   20  50% - 30 " + (k % 5 == 0 ? "x" : "75") + "%\r\n";
  }
  return text;
}

TEST(PortCaptureReadAhead, PrintsAndLeavesWhatAReadingInPlaceDoes) {
  const std::string sectors = sectorLines(1, 1000);
  const std::string ports = portLines(3, 990, 3);
  const Pair pairs[] = {
      {"both whole, progress shown", sectors, ports, false, {}},
      {"both whole, quiet", sectors, ports, true, {}},
      {"zapped ports, one listed again", sectors, ports, false, {6, 7, 900}},
      {"a port line beyond the universe after progress",
       sectors,
       portLines(3, 600, 3) + "1001 - 1 1% - 2 2% - 3 3%\r\n",
       false,
       {}},
      {"a falling port sector",
       sectors,
       portLines(3, 300, 3) + "12 - 1 1% - 2 2% - 3 3%\r\n",
       false,
       {}},
      {"a malformed port line on a counted line",
       sectors,
       portLines(1, 49, 1) + "50 - 1 1% - 2 2%\r\n",
       false,
       {}},
      {"no port line", sectors, "Computer link established.\r\n: P\r\n", false, {}},
      {"the sector capture stops while the ports are read",
       sectorLines(1, 400) + "1200 5\r\n",
       ports,
       false,
       {}},
      {"the sector capture stops early", "0\r\n2000 1\r\n", ports, false, {}},
  };
  for (const Pair& pair : pairs) {
    expectSameRun(readPair(pair, true), readPair(pair, false), pair.name);
  }
}

TEST(PortCaptureReadAhead, AFailedReadIsReportedInItsPlace) {
  const Pair pair{"ports fail", sectorLines(1, 1000), {}, false, {}};
  FailingInput ahead(portLines(2, 200, 2) + "202 - 1");
  FailingInput inPlace(portLines(2, 200, 2) + "202 - 1");
  const Outcome read = readPair(pair, true, &ahead.in);
  EXPECT_TRUE(read.result.stopped);
  EXPECT_EQ(read.result.exitCode, EXIT_FILE_ERROR);
  expectSameRun(read, readPair(pair, false, &inPlace.in), pair.name);
}

// Serves `total` bytes of lines that are no port lines, a block at a time,
// and counts what it served.
class JunkLines : public std::streambuf {
 public:
  explicit JunkLines(std::uint64_t total) : left_(total) {
    for (std::size_t at = 0; at + 5 <= sizeof block_; at += 5) {
      std::memcpy(block_ + at, "junk\n", 5);
    }
  }
  std::uint64_t served() const { return served_; }

 protected:
  int_type underflow() override {
    if (left_ == 0) {
      return traits_type::eof();
    }
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left_, sizeof block_));
    left_ -= size;
    served_ += size;
    setg(block_, block_, block_ + size);
    return traits_type::to_int_type(block_[0]);
  }

 private:
  char block_[65535];  // whole lines of 5 bytes
  std::uint64_t left_;
  std::uint64_t served_ = 0;
};

TEST(PortCaptureReadAhead, ARunThatEndsStopsTheReadingAhead) {
  // A sector capture that fails at once, beside a port capture of 1 GB that
  // holds no port line: the run ends without reading it through.
  constexpr std::uint64_t GIGABYTE = std::uint64_t{1} << 30;
  JunkLines junk(GIGABYTE);
  std::istream ports(&junk);
  std::istringstream sectors("2000 1\n");
  Universe universe;
  createUniverse(universe, 1000);
  prepareSectorCounter(1000);
  setQuietConsole(true);
  InputStreams inputs;
  inputs[InputKind::SECTORS] = {&sectors, "sectors.txt", 0, true};
  inputs[InputKind::PORTS] = {&ports, "ports.txt", 0, true};
  const FatalResult result = runCapturingFatal([&] { readInputs(universe, inputs, {}); });
  setQuietConsole(false);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.exitCode, EXIT_DATA_ERROR);
  EXPECT_LT(junk.served(), GIGABYTE / 4);
}

}  // namespace

}  // namespace covescope
