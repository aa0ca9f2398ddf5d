// Reading a run's inputs into one Universe.
//
// The inputs are merged in a fixed order, each one a phase with its own
// progress line: the main binary database, the auxiliary database, the TWX
// export, the course plots, the sector capture, the port zapping, the port
// capture; then the
// Stardock and Class 0 sectors named on the command line are marked and, when
// asked, every out-warp list is sorted. Later inputs add to what earlier ones
// said; the order decides which word on a sector is the last.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "universe/binary_database.h"
#include "universe/port_reader.h"
#include "universe/sector_reader.h"
#include "universe/universe.h"

namespace covescope {

// One open input and the name it was given by (named in diagnostics). A null
// stream is an input not given. Borrowed: the caller owns the stream and may
// close it once readInputs returns.
struct InputFile {
  std::istream* stream = nullptr;
  std::string path;
};

struct InputStreams {
  InputFile database;
  InputFile auxDatabase;
  InputFile twx;  // checked by checkTwxExport at the universe's size
  InputFile plots;
  InputFile sectors;
  InputFile ports;
};

struct InputOptions {
  DatabaseReadOptions database;
  SectorReadOptions sectors;
  ZapList zap;
  std::uint16_t stardock = 0;        // /stardock:#, 0 = none
  std::uint16_t class0[2] = {0, 0};  // /class0:#, 0 = none
  bool sortWarps = true;
  bool showWarpTotals = false;  // /warps: totals after each input
};

// Requires: universe created at the run's final size. A capture that yields
// no data, and a course plot capture whose reading stopped early, are warned
// of on standard error at the end of their phase.
void readInputs(Universe& universe, const InputStreams& inputs, const InputOptions& options);

}  // namespace covescope
