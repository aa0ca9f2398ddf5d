// Fuzz target: the binary database header check and reader on the same bytes,
// as a run reads a main database; then a write and a read back of what was
// read, which must give the same universe; and a TWX export of it, which the
// TWX reader must take back with the same warps and ports.
//
// The four reserved header bytes (8..11), which neither the check nor the
// reader looks at, choose the circumstances of the read:
//   byte 8 bit 0  read the image a second time as the auxiliary database
//          bit 1  /stardock was given
//          bit 2  /class0 was given
//          bit 3  /portfile was given
//          bit 4  the 16-bit build
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>

#include "base/console.h"
#include "base/errors.h"
#include "fuzz_support.h"
#include "universe/binary_database.h"
#include "universe/twx_export.h"

namespace covescope {

namespace {

constexpr std::size_t OPTIONS_BYTE = DATABASE_HEADER_RESERVED;
constexpr std::uint8_t READ_AS_AUXILIARY = 0x01;
constexpr std::uint8_t STARDOCK_GIVEN = 0x02;
constexpr std::uint8_t CLASS0_GIVEN = 0x04;
constexpr std::uint8_t PORT_FILE_GIVEN = 0x08;
constexpr std::uint8_t NARROW_BUILD = 0x10;

bool sameDatabaseContent(const Universe& a, const Universe& b) {
  if (a.sectorCount != b.sectorCount || a.stardockSector != b.stardockSector) {
    return false;
  }
  for (std::uint32_t s = 1; s <= a.sectorCount; ++s) {
    const Sector& x = sectorAt(a, s);
    const Sector& y = sectorAt(b, s);
    if (x.outCount != y.outCount || (x.explored != 0) != (y.explored != 0) ||
        x.portClass != y.portClass) {
      return false;
    }
    for (std::size_t i = 0; i < x.outCount; ++i) {
      if (outWarpsOf(a, s)[i].sector != outWarpsOf(b, s)[i].sector) {
        return false;
      }
    }
  }
  return true;
}

// The port a database universe's sector gets back from its TWX export: the
// classes the info codes name (a Class 0 port at sector 1 is Sol, which the
// export reader does not slot), no port for a damaged class.
std::uint8_t portThroughTwx(std::uint8_t portClass, std::uint32_t k) {
  if (portClass == PORT_CLASS0 && k == TWX_SOL_SECTOR) {
    return PORT_NONE;
  }
  return portClass <= PORT_CLASS0 ? portClass : std::uint8_t{PORT_NONE};
}

void checkTwxRoundTrip(const Universe& universe) {
  std::ostringstream written;
  try {
    writeTwxExport(universe, written, 0);
  } catch (const FatalStop&) {
    fuzzFinding("writing a TWX export to memory failed");
  }
  std::istringstream in(written.str());
  const TwxCheck check = checkTwxExport(in, universe.sectorCount);
  if (check.fault != TwxFault::NONE) {
    fuzzFinding("the TWX reader refuses an export just written");
  }
  Universe back;
  createUniverse(back, universe.sectorCount);
  try {
    if (!readTwxExport(back, in, {}).stardock.otherStardocks.empty()) {
      fuzzFinding("a TWX export just written marks more than one Stardock");
    }
  } catch (const FatalStop&) {
    fuzzFinding("a TWX export just written could not be read back");
  }
  if (back.stardockSector != universe.stardockSector) {
    fuzzFinding("the Stardock changed through the TWX export");
  }
  for (std::uint32_t s = 1; s <= universe.sectorCount; ++s) {
    if (sectorAt(back, s).portClass != portThroughTwx(sectorAt(universe, s).portClass, s)) {
      fuzzFinding("a port changed through the TWX export");
    }
    const std::span<const Warp> a = outWarpsOf(universe, s);
    const std::span<const Warp> b = outWarpsOf(back, s);
    if (!std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Warp& x, const Warp& y) { return x.sector == y.sector; })) {
      fuzzFinding("out-warps changed through the TWX export");
    }
  }
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  beginFuzzInput();
  const std::uint8_t options = size > OPTIONS_BYTE ? data[OPTIONS_BYTE] : 0;
  DatabaseReadOptions read;
  read.stardockGiven = (options & STARDOCK_GIVEN) != 0;
  read.class0Given = (options & CLASS0_GIVEN) != 0;
  read.markPortsUnconfirmed = (options & PORT_FILE_GIVEN) != 0;
  read.narrowFields = (options & NARROW_BUILD) != 0;
  const bool twice = (options & READ_AS_AUXILIARY) != 0;

  const std::string image(reinterpret_cast<const char*>(data), size);
  Universe universe;
  std::uint16_t count = 0;
  try {
    count = checkDatabaseHeader(data, size, 0);
    if (twice) {
      checkDatabaseHeader(data, size, count);
    }
  } catch (const FatalStop& stop) {
    checkExitCode(stop.exitCode, {EXIT_FILE_ERROR}, "database header");
    return 0;
  }
  if (count < 100) {
    fuzzFinding("a header with fewer than 100 sectors was accepted");
  }
  prepareSectorCounter(count);
  createUniverse(universe, count);
  try {
    std::istringstream in(image);
    readBinaryDatabase(universe, in, read);
    if (twice) {
      std::istringstream again(image);
      readBinaryDatabase(universe, again, read);
    }
  } catch (const FatalStop& stop) {
    // A warp beyond the universe (2); too few records, a seventh warp (4).
    checkExitCode(stop.exitCode, {EXIT_DATA_ERROR, EXIT_FILE_ERROR}, "database reader");
    checkUniverseInvariants(universe);
    return 0;
  }
  checkUniverseInvariants(universe);

  std::ostringstream written;
  try {
    writeBinaryDatabase(universe, written);
  } catch (const FatalStop&) {
    fuzzFinding("writing to memory failed");
  }
  const std::string copy = written.str();
  if (copy.size() != databaseRecordOffset(universe.sectorCount + 1U)) {
    fuzzFinding("the written database has the wrong size");
  }
  Universe reread;
  try {
    const std::uint16_t again =
        checkDatabaseHeader(reinterpret_cast<const std::uint8_t*>(copy.data()), copy.size(), 0);
    createUniverse(reread, again);
    std::istringstream in(copy);
    readBinaryDatabase(reread, in, read);
  } catch (const FatalStop&) {
    fuzzFinding("a database just written could not be read back");
  }
  if (!sameDatabaseContent(universe, reread)) {
    fuzzFinding("reading back a written database gave another universe");
  }
  checkTwxRoundTrip(universe);
  return 0;
}

}  // namespace covescope

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return covescope::fuzzOneInput(data, size);
}
