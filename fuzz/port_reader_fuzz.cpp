// Fuzz target: the port capture reader, in a universe that already holds a
// Stardock (sector 2) and a Class 0 port (sector 3) from a database, so that
// the rules for known special ports are reached too.
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <utility>

#include "base/console.h"
#include "base/errors.h"
#include "fuzz_support.h"
#include "universe/port_reader.h"

namespace covescope {

namespace {

constexpr std::uint16_t KNOWN_STARDOCK = 2;
constexpr std::uint16_t KNOWN_CLASS0 = 3;
// The largest port class a port line can give (BBB).
constexpr std::uint8_t LARGEST_READ_CLASS = 8;
constexpr std::int64_t CAPTURED_AT = 1700000000;

// A capture gives port figures only, read as numbers in their ranges, with
// the capture's time, and only to a sector it lists with a port.
void checkCapturedFacts(const Universe& universe, std::uint32_t s) {
  const SectorFacts* facts = sectorFactsOf(universe, s);
  if (facts == nullptr) {
    return;
  }
  if (givesSectorGroup(*facts) || facts->sectorFrom != 0) {
    fuzzFinding("the port reader gave facts of the sector group");
  }
  if (!givesPortGroup(*facts)) {
    return;
  }
  if (facts->portUpdate != CAPTURED_AT || facts->portFrom != FACTS_FROM_PORT_CAPTURE ||
      (sectorAt(universe, s).knownFrom & KNOWN_FROM_PORT_CAPTURE) == 0) {
    fuzzFinding("port facts without the capture's time or mark");
  }
  for (unsigned c = 0; c < COMMODITY_COUNT; ++c) {
    if (facts->portAmount[c] < FACT_UNKNOWN || facts->portPercent[c] < FACT_UNKNOWN ||
        facts->portPercent[c] > 100 ||
        ((facts->portAmount[c] == FACT_UNKNOWN) != (facts->portPercent[c] == FACT_UNKNOWN))) {
      fuzzFinding("a port figure out of its range, or an amount without its percentage");
    }
  }
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Universe universe = beginCaptureInput(text);
  if (universe.sectorCount >= KNOWN_CLASS0) {
    sectorAt(universe, KNOWN_STARDOCK).portClass = PORT_STARDOCK;
    universe.stardockSector = KNOWN_STARDOCK;
    sectorAt(universe, KNOWN_CLASS0).portClass = PORT_CLASS0;
    universe.class0Sectors[0] = KNOWN_CLASS0;
  }

  std::istringstream in(text);
  PortFileSummary summary;
  try {
    summary = readPortFile(universe, in, CAPTURED_AT);
  } catch (const FatalStop& stop) {
    // Bad lines (2); a read error (4).
    checkExitCode(stop.exitCode, {EXIT_DATA_ERROR, EXIT_FILE_ERROR}, "port reader");
  }
  // The reader sets port classes only: no warp, no explored flag, and no
  // class it cannot read from a line except the Stardock it leaves standing.
  for (std::uint32_t s = 1; s <= universe.sectorCount; ++s) {
    const Sector& sector = sectorAt(universe, s);
    if (sector.outCount != 0 || !inWarpsOf(std::as_const(universe), s).empty() ||
        sector.explored != 0) {
      fuzzFinding("the port reader changed warps or explored flags");
    }
    const bool known = s == KNOWN_STARDOCK || s == KNOWN_CLASS0;
    if (sector.portClass > LARGEST_READ_CLASS && !known) {
      fuzzFinding("the port reader gave a class no port line can give");
    }
    checkCapturedFacts(universe, s);
  }
  if ((summary.unreadFigureLines == 0) != (summary.firstUnreadFigureLine == 0) ||
      summary.unreadFigureLines > summary.accepted) {
    fuzzFinding("the lines with unread figures are miscounted");
  }
  return 0;
}

}  // namespace covescope

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return covescope::fuzzOneInput(data, size);
}
