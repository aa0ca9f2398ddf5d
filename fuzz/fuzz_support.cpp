/*
 * Support shared by the fuzz targets: it sets up the console for an input, builds a universe for
 * capture text, and checks what the code under test leaves behind. A target begins with
 * beginFuzzInput or beginCaptureInput, runs its readers, then passes a fatal stop's code to
 * checkExitCode and the universe to checkUniverseInvariants. Every failed check ends in
 * fuzzFinding, which aborts the process, so code after a failed check never runs.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "base/console.h"
#include "base/diagnostics.h"

namespace covescope {

namespace {

constexpr std::uint16_t DEFAULT_CAPTURE_UNIVERSE = 1000;
constexpr std::string_view UNISIZE_LINE = "#unisize:";

// Opened on the first call only and kept open, so that many inputs in one process share a single
// stream.
std::FILE* silentConsole() {
  static std::FILE* console = [] {
    if (std::getenv("COVESCOPE_FUZZ_CONSOLE") != nullptr) {
      return stderr;
    }
    std::FILE* devNull = std::fopen("/dev/null", "w");
    if (devNull == nullptr) {
      fuzzFinding("cannot open /dev/null for the console");
    }
    return devNull;
  }();
  return console;
}

}  // namespace

void fuzzFinding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

void beginFuzzInput() {
  consoleStream = silentConsole();
  silenceDiagnostics(true);
}

std::uint16_t captureUniverseSize(std::string_view data) {
  if (!data.starts_with(UNISIZE_LINE)) {
    return DEFAULT_CAPTURE_UNIVERSE;
  }
  std::uint32_t value = 0;
  for (std::size_t i = UNISIZE_LINE.size(); i < data.size() && data[i] >= '0' && data[i] <= '9';
       ++i) {
    // Masking at each digit keeps the value modulo 65536 and the multiplication within 32 bits,
    // however many digits follow: 65537 gives 1, while 65536 gives 0 and so falls back to the
    // default.
    value = (value * 10 + static_cast<std::uint32_t>(data[i] - '0')) & 0xFFFFU;
  }
  return value == 0 ? DEFAULT_CAPTURE_UNIVERSE : static_cast<std::uint16_t>(value);
}

void checkUniverseInvariants(const Universe& universe) {
  const std::uint32_t count = universe.sectorCount;
  if (universe.sectors.size() != count) {
    fuzzFinding("sector vector and sectorCount disagree");
  }
  // The facts are none or one place per sector, and each record belongs to
  // exactly one sector.
  const UniverseFacts& facts = universe.facts;
  for (const std::size_t size : {facts.recordOf.size(), facts.twxRecords.size()}) {
    if (size != 0 && size != count) {
      fuzzFinding("facts and sectorCount disagree");
    }
  }
  std::vector<std::uint8_t> owned(facts.records.size(), 0);
  std::size_t placed = 0;
  for (const std::uint16_t place : facts.recordOf) {
    if (place == 0) {
      continue;
    }
    // Places count from 1, with 0 for no record. The range test must come first, as it guards the
    // index; the count is then 0 for a first owner and nonzero for a second.
    if (place > owned.size() || owned[place - 1U]++ != 0) {
      fuzzFinding("a facts record beyond the list or shared by two sectors");
    }
    ++placed;
  }
  // No record was counted twice, so equal totals mean each has an owner: places 1, 0, 3 over three
  // records give 2 and fail.
  if (placed != facts.records.size()) {
    fuzzFinding("a facts record that no sector holds");
  }
  // Zero is out of range here; the Stardock and Class 0 slots let it through separately as unset,
  // but a warp to 0 is a finding.
  auto inRange = [count](std::uint32_t n) { return n >= 1 && n <= count; };
  if (universe.stardockSector != 0 && !inRange(universe.stardockSector)) {
    fuzzFinding("stardockSector beyond the universe");
  }
  for (const std::uint16_t slot : universe.class0Sectors) {
    if (slot != 0 && !inRange(slot)) {
      fuzzFinding("class0Sectors slot beyond the universe");
    }
  }

  // Every out-warp s->t, as the pair (t, s): sorted, it must equal the list
  // of every in-warp of t from s.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> fromOut;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> fromIn;
  for (std::uint32_t s = 1; s <= count; ++s) {
    const Sector& sector = sectorAt(universe, s);
    if (sector.outCount > MAX_OUT_WARPS) {
      fuzzFinding("more out-warps than a sector can hold");
    }
    const std::span<const Warp> outs = outWarpsOf(universe, s);
    for (std::size_t i = 0; i < outs.size(); ++i) {
      const std::uint16_t t = outs[i].sector;
      if (!inRange(t)) {
        fuzzFinding("out-warp beyond the universe");
      }
      for (std::size_t j = 0; j < i; ++j) {
        if (outs[j].sector == t) {
          fuzzFinding("repeated out-warp");
        }
      }
      fromOut.emplace_back(t, static_cast<std::uint16_t>(s));
    }
    for (const Warp& w : inWarpsOf(universe, s)) {
      if (!inRange(w.sector)) {
        fuzzFinding("in-warp beyond the universe");
      }
      fromIn.emplace_back(static_cast<std::uint16_t>(s), w.sector);
    }
  }
  std::sort(fromOut.begin(), fromOut.end());
  std::sort(fromIn.begin(), fromIn.end());
  // Needs the sorted order, which puts equal pairs side by side.
  if (std::adjacent_find(fromIn.begin(), fromIn.end()) != fromIn.end()) {
    fuzzFinding("repeated in-warp");
  }
  // A warp 5->9 must appear as (9, 5) in both lists; one recorded on a single side makes them
  // differ.
  if (fromOut != fromIn) {
    fuzzFinding("in-warps are not the reverse of the out-warps");
  }
}

void checkExitCode(int exitCode, std::initializer_list<int> allowed, const char* target) {
  if (std::find(allowed.begin(), allowed.end(), exitCode) == allowed.end()) {
    std::fprintf(stderr, "%s: fatal stop with exit code %d\n", target, exitCode);
    fuzzFinding("unexpected exit code");
  }
}

Universe beginCaptureInput(std::string_view data) {
  beginFuzzInput();
  const std::uint16_t size = captureUniverseSize(data);
  prepareSectorCounter(size);
  Universe universe;
  createUniverse(universe, size);
  return universe;
}

}  // namespace covescope
