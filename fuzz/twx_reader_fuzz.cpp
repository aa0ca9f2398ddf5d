// Fuzz target: the TWX export check and reader on the same bytes, as a run
// reads a /twxfile; then a write of what was read, whose records must give
// back every fact field as read, and the info code and warps as read while
// they still say what the universe holds; a read back of the written file,
// which must give the same warps, facts and (as far as the info codes can
// tell) ports; and a second write, which must equal the first.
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
#include <cstring>
#include <span>
#include <sstream>
#include <string>
#include <vector>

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

// The port an info code gives sector k read on its own, as the writer
// judges whether a record's own code still stands.
std::uint8_t portOfInfo(std::int8_t info, std::uint32_t k) {
  if (info >= 1 && info <= 8) {
    return static_cast<std::uint8_t>(info);
  }
  if (info == TWX_INFO_STARDOCK) {
    return PORT_STARDOCK;
  }
  return info == TWX_INFO_CLASS0 && k != TWX_SOL_SECTOR ? std::uint8_t{PORT_CLASS0}
                                                        : std::uint8_t{PORT_NONE};
}

bool isExploredInfo(std::int8_t info) {
  return (info >= TWX_INFO_CLASS0 && info <= TWX_INFO_NO_PORT) || info == TWX_INFO_DESTROYED;
}

const std::uint8_t* recordOf(const std::string& bytes, std::uint32_t k) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data()) + TWX_HEADER_SIZE +
         TWX_RECORD_SIZE * (k - 1);
}

bool sameFacts(SectorFacts a, SectorFacts b) {
  a.sectorFrom = b.sectorFrom = 0;
  a.portFrom = b.portFrom = 0;
  return a == b;
}

SectorFacts factsOrNone(const Universe& universe, std::uint32_t k) {
  const SectorFacts* facts = sectorFactsOf(universe, k);
  return facts != nullptr ? *facts : SectorFacts{};
}

bool sameTargets(std::span<const Warp> a, std::span<const Warp> b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (const Warp& w : a) {
    if (std::none_of(b.begin(), b.end(), [&](const Warp& v) { return v.sector == w.sector; })) {
      return false;
    }
  }
  return true;
}

// The clean warp places of a record (all in 1..count, none repeated, only
// zeros after the first 0), or false.
bool cleanPlaces(const std::uint8_t* record, std::uint32_t count,
                 std::vector<std::int32_t>& places) {
  places.clear();
  bool ended = false;
  for (std::size_t place = 0; place < MAX_OUT_WARPS; ++place) {
    const std::int32_t target = decodeBig32(record + TWX_RECORD_WARPS + 4 * place);
    if (target == 0) {
      ended = true;
      continue;
    }
    if (ended || target < 0 || static_cast<std::uint32_t>(target) > count ||
        std::find(places.begin(), places.end(), target) != places.end()) {
      return false;
    }
    places.push_back(target);
  }
  return true;
}

// Every record written against the record read (the universe read from it
// alone, or twice): the facts fields equal; the info code as read while it
// still says what the universe holds; the warp places and count as read while
// they were clean and hold the out-warps.
void compareWithInput(const Universe& first, const std::string& input, const std::string& written) {
  std::vector<std::int32_t> places;
  for (std::uint32_t k = 1; k <= first.sectorCount; ++k) {
    const std::uint8_t* in = recordOf(input, k);
    const std::uint8_t* out = recordOf(written, k);
    if (!sameFacts(decodeTwxFacts(in), decodeTwxFacts(out))) {
      fuzzFinding("a fact of a record changed on the way through");
    }
    const Sector& sector = sectorAt(first, k);
    const std::int8_t info = decodeBig8(in + TWX_RECORD_INFO);
    const bool stands =
        (sector.explored != 0) == isExploredInfo(info) && sector.portClass == portOfInfo(info, k);
    if (stands && decodeBig8(out + TWX_RECORD_INFO) != info) {
      fuzzFinding("an info code that still holds was not written back");
    }
    if (cleanPlaces(in, first.sectorCount, places) &&
        places.size() == outWarpsOf(first, k).size() &&
        std::memcmp(in + TWX_RECORD_WARP_COUNT, out + TWX_RECORD_WARP_COUNT, 25) != 0) {
      const std::span<const Warp> warps = outWarpsOf(first, k);
      const bool same = std::all_of(places.begin(), places.end(), [&](std::int32_t p) {
        return std::any_of(warps.begin(), warps.end(),
                           [&](const Warp& w) { return w.sector == p; });
      });
      if (same) {
        fuzzFinding("unchanged warps were not written back as read");
      }
    }
  }
}

// What a universe read from an export gives when written and read back: the
// same out-warps and facts; explored where it was explored or held a port (a
// port's info code says the sector was seen); the same ports and the one
// Stardock.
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
    if (!sameTargets(outWarpsOf(first, k), outWarpsOf(back, k))) {
      fuzzFinding("out-warps changed in the round trip");
    }
    if (!sameFacts(factsOrNone(first, k), factsOrNone(back, k))) {
      fuzzFinding("facts changed in the round trip");
    }
    const bool coded = a.portClass >= 1 && a.portClass <= PORT_CLASS0;
    if ((b.explored != 0) != (a.explored != 0 || coded)) {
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

std::string writtenExport(const Universe& universe) {
  std::ostringstream written;
  try {
    writeTwxExport(universe, written, 0);
  } catch (const FatalStop&) {
    fuzzFinding("writing to memory failed");
  }
  return written.str();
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

  const std::string written = writtenExport(universe);
  std::istringstream copy(written);
  const TwxCheck again = checkTwxExport(copy, universe.sectorCount);
  if (again.fault != TwxFault::NONE) {
    fuzzFinding("an export just written fails the check");
  }
  compareWithInput(universe, in.str(), written);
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
  // What this program writes, it reads and writes again unchanged.
  if (writtenExport(back) != written) {
    fuzzFinding("an export written, read and written again changed");
  }
  return 0;
}

}  // namespace covescope

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return covescope::fuzzOneInput(data, size);
}
