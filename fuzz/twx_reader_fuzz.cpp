// Fuzz target: the TWX export check and reader on the same bytes, as a run
// reads a /twxfile; then a write and a read back of what was read, which must
// give the same universe as far as the info codes can tell.
//
// A checksum is all but impossible to hit by mutation, so the first reserved
// header byte (36), which neither the check nor the reader looks at apart from
// the checksum, chooses the circumstances of the read:
//   bit 0  the target sets the checksum field so that the words XOR to zero
//   bit 1  records of zeros are added up to the header's sector count
//   bit 2  /stardock was given
//   bit 3  /class0 was given
//   bit 4  /portfile was given
//   bit 5  read the export a second time into the same universe
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/console.h"
#include "base/errors.h"
#include "fuzz_support.h"
#include "universe/twx_export.h"

namespace covescope {

namespace {

constexpr std::size_t OPTIONS_BYTE = 36;
constexpr std::uint8_t FIX_CHECKSUM = 0x01;
constexpr std::uint8_t PAD_RECORDS = 0x02;
constexpr std::uint8_t STARDOCK_GIVEN = 0x04;
constexpr std::uint8_t CLASS0_GIVEN = 0x08;
constexpr std::uint8_t PORT_FILE_GIVEN = 0x10;
constexpr std::uint8_t READ_TWICE = 0x20;

// The export an input stands for under its option bits.
std::string exportOf(const std::uint8_t* data, std::size_t size, std::uint8_t options) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() < TWX_HEADER_SIZE) {
    return bytes;
  }
  auto* header = reinterpret_cast<std::uint8_t*>(bytes.data());
  const std::int32_t sectors = decodeBig32(header + TWX_HEADER_SECTORS);
  if ((options & PAD_RECORDS) != 0 && sectors >= TWX_MIN_SECTORS && sectors <= TWX_MAX_SECTORS) {
    const std::size_t whole = TWX_HEADER_SIZE + TWX_RECORD_SIZE * static_cast<std::size_t>(sectors);
    if (bytes.size() < whole) {
      bytes.resize(whole, '\0');
      header = reinterpret_cast<std::uint8_t*>(bytes.data());
    }
  }
  if ((options & FIX_CHECKSUM) != 0) {
    // Over the bytes the check covers: the header and the records it names.
    std::size_t covered = bytes.size() - bytes.size() % 4;
    if (sectors >= TWX_MIN_SECTORS && sectors <= TWX_MAX_SECTORS) {
      const std::size_t whole =
          TWX_HEADER_SIZE + TWX_RECORD_SIZE * static_cast<std::size_t>(sectors);
      covered = std::min(covered, whole);
    }
    encodeBig32(header + TWX_HEADER_CHECKSUM, 0);
    const std::uint32_t sum = xorWords(header, covered);
    encodeBig32(header + TWX_HEADER_CHECKSUM, static_cast<std::int32_t>(sum));
  }
  return bytes;
}

// What a universe read from an export gives when written and read back: the
// same warps in the same order; explored where it was explored or held a
// port (an info code of a port says the sector was seen); the same ports and
// the one Stardock.
void compareReadBack(const Universe& first, const Universe& back) {
  if (back.sectorCount != first.sectorCount) {
    fuzzFinding("the export read back has another size");
  }
  if (back.stardockSector != first.stardockSector) {
    fuzzFinding("the Stardock changed in the round trip");
  }
  for (std::uint32_t k = 1; k <= first.sectorCount; ++k) {
    const Sector& a = sectorAt(first, k);
    const Sector& b = sectorAt(back, k);
    if (a.outCount != b.outCount) {
      fuzzFinding("out-warp counts changed in the round trip");
    }
    for (std::size_t i = 0; i < a.outCount; ++i) {
      if (outWarpsOf(first, k)[i].sector != outWarpsOf(back, k)[i].sector) {
        fuzzFinding("out-warps changed in the round trip");
      }
    }
    const bool explored = a.explored != 0 || a.portClass != PORT_NONE;
    if ((b.explored != 0) != explored) {
      fuzzFinding("an explored flag changed in the round trip");
    }
    if (b.portClass != a.portClass) {
      fuzzFinding("a port changed in the round trip");
    }
    if (a.portClass == PORT_STARDOCK && k != first.stardockSector) {
      fuzzFinding("a second Stardock was kept");
    }
    if (holdsClass0Slot(first, static_cast<std::uint16_t>(k)) !=
        holdsClass0Slot(back, static_cast<std::uint16_t>(k))) {
      fuzzFinding("a Class 0 slot changed in the round trip");
    }
  }
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  beginFuzzInput();
  const std::uint8_t options = size > OPTIONS_BYTE ? data[OPTIONS_BYTE] : 0;
  MergeOptions merge;
  merge.stardockGiven = (options & STARDOCK_GIVEN) != 0;
  merge.class0Given = (options & CLASS0_GIVEN) != 0;
  merge.markPortsUnconfirmed = (options & PORT_FILE_GIVEN) != 0;
  const bool twice = (options & READ_TWICE) != 0;

  std::istringstream in(exportOf(data, size, options));
  const TwxCheck check = checkTwxExport(in, 0);
  if (check.fault != TwxFault::NONE) {
    if (describeTwxFault(check).empty()) {
      fuzzFinding("a fault without a description");
    }
    return 0;
  }
  if (check.sectorCount < TWX_MIN_SECTORS) {
    fuzzFinding("an export with fewer than 100 sectors was accepted");
  }
  if (checkTwxExport(in, check.sectorCount).fault != TwxFault::NONE) {
    fuzzFinding("a second check of the same export failed");
  }
  prepareSectorCounter(check.sectorCount);
  Universe universe;
  createUniverse(universe, check.sectorCount);
  try {
    TwxReadResult result = readTwxExport(universe, in, merge);
    if (twice) {
      result = readTwxExport(universe, in, merge);
    }
    if (result.warpsOutsideUniverse > MAX_OUT_WARPS * std::uint32_t{universe.sectorCount}) {
      fuzzFinding("more warps outside the universe than warp places");
    }
  } catch (const FatalStop&) {
    // A record names six out-warps at most, and reading the same export
    // again adds none, so no seventh can arise; nor can a checked file fail.
    fuzzFinding("a checked export stopped the reader");
  }
  checkUniverseInvariants(universe);

  std::ostringstream written;
  try {
    writeTwxExport(universe, written, 0);
  } catch (const FatalStop&) {
    fuzzFinding("writing to memory failed");
  }
  std::istringstream copy(written.str());
  const TwxCheck again = checkTwxExport(copy, universe.sectorCount);
  if (again.fault != TwxFault::NONE) {
    fuzzFinding("an export just written fails the check");
  }
  Universe back;
  createUniverse(back, again.sectorCount);
  try {
    if (!readTwxExport(back, copy, {}).stardock.otherStardocks.empty()) {
      fuzzFinding("an export just written marks more than one Stardock");
    }
  } catch (const FatalStop&) {
    fuzzFinding("an export just written could not be read back");
  }
  compareReadBack(universe, back);
  return 0;
}

}  // namespace covescope

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return covescope::fuzzOneInput(data, size);
}
