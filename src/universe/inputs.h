// A run's inputs and how they are read into one Universe.
//
// A run reads up to six inputs, each named by one option. They are merged in
// a fixed order, each one a phase with its own progress line: the main binary
// database, the auxiliary database, the TWX export, the course plots, the
// sector capture, the port zapping, the port capture; then the Stardock and
// Class 0 sectors named on the command line are marked and, when asked,
// every out-warp list is sorted. Later inputs add to what earlier ones said;
// the order decides which word on a sector is the last.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "universe/binary_database.h"
#include "universe/port_reader.h"
#include "universe/sector_reader.h"
#include "universe/universe.h"

namespace covescope {

// The six inputs, in the order they are read.
enum class InputKind : std::uint8_t { DATABASE, AUX_DATABASE, TWX_EXPORT, PLOTS, SECTORS, PORTS };
constexpr std::size_t INPUT_KINDS = 6;

struct InputDescription {
  InputKind kind;
  const char* option;  // the option that names the file ("binfile" for /binfile:<filename>)
  const char* name;    // what it is, in messages: "path: cannot open <name>: ..."
  // What it is in the run's list of inputs on the web page and in the JSON
  // file, and its place in that list (the TWX export came to it last).
  const char* listedAs;
  unsigned listedAt;
  // A binary file whose header knows the universe size (a database, a TWX
  // export), opened and checked before the command line's cross checks; else
  // a text capture, read line by line, whose sector numbers the universe size
  // decides.
  bool binary;
  bool warps;           // it tells warps: every input but the port capture
  OptionError refusal;  // how a file that cannot be opened is refused
  // The phase that reads it: its progress label, and the label under /q.
  const char* phase;
  const char* quietPhase;
};

// One row per input, in reading order: INPUTS[k] describes InputKind k.
constexpr InputDescription INPUTS[INPUT_KINDS] = {
    {.kind = InputKind::DATABASE,
     .option = "binfile",
     .name = "database",
     .listedAs = "database",
     .listedAt = 0,
     .binary = true,
     .warps = true,
     .refusal = BAD_SECTOR_FILE_NAME,
     .phase = "Reading binary data for sector: ",
     .quietPhase = "Reading binary sector data..."},
    {.kind = InputKind::AUX_DATABASE,
     .option = "auxbinfile",
     .name = "auxiliary database",
     .listedAs = "auxiliary database",
     .listedAt = 1,
     .binary = true,
     .warps = true,
     .refusal = BAD_SECTOR_FILE_NAME,
     .phase = "Reading auxiliary binary data for sector: ",
     .quietPhase = "Reading auxiliary binary sector data..."},
    {.kind = InputKind::TWX_EXPORT,
     .option = "twxfile",
     .name = "TWX export file",
     .listedAs = "TWX export",
     .listedAt = 5,
     .binary = true,
     .warps = true,
     .refusal = BAD_TWX_FILE,
     .phase = "Reading TWX export data for sector: ",
     .quietPhase = "Reading TWX export data..."},
    {.kind = InputKind::PLOTS,
     .option = "plotfile",
     .name = "course plot capture",
     .listedAs = "plot capture",
     .listedAt = 2,
     .binary = false,
     .warps = true,
     .refusal = BAD_PLOT_FILE,
     .phase = "Reading zero-turn plot data for path: ",
     .quietPhase = "Reading zero-turn plot data..."},
    {.kind = InputKind::SECTORS,
     .option = "sectfile",
     .name = "sector capture",
     .listedAs = "sector capture",
     .listedAt = 3,
     .binary = false,
     .warps = true,
     .refusal = BAD_SECTOR_FILE_NAME,
     .phase = "Reading warp data for sector: ",
     .quietPhase = "Reading sector warp data..."},
    {.kind = InputKind::PORTS,
     .option = "portfile",
     .name = "port capture",
     .listedAs = "port capture",
     .listedAt = 4,
     .binary = false,
     .warps = false,
     .refusal = BAD_PORT_FILE,
     .phase = "Reading port data for sector: ",
     .quietPhase = "Reading port data..."},
};

constexpr const InputDescription& describeInput(InputKind kind) {
  return INPUTS[static_cast<std::size_t>(kind)];
}

constexpr bool inputTableIsSound() {
  unsigned listed = 0;  // one bit per place in the list of inputs
  for (std::size_t k = 0; k < INPUT_KINDS; ++k) {
    if (static_cast<std::size_t>(INPUTS[k].kind) != k || INPUTS[k].listedAt >= INPUT_KINDS) {
      return false;
    }
    listed |= 1U << INPUTS[k].listedAt;
  }
  return listed == (1U << INPUT_KINDS) - 1;
}
static_assert(inputTableIsSound(),
              "one row per input in reading order, one place each in the list");

// Something for each input: its file name, its stream, its open file.
template <class T>
struct ByInput {
  std::array<T, INPUT_KINDS> items{};

  T& operator[](InputKind kind) { return items[static_cast<std::size_t>(kind)]; }
  const T& operator[](InputKind kind) const { return items[static_cast<std::size_t>(kind)]; }
};

// One open input and the name it was given by (named in diagnostics). A null
// stream is an input not given. Borrowed: the caller owns the stream and may
// close it once readInputs returns.
struct InputFile {
  std::istream* stream = nullptr;
  std::string path;
  // The time the facts a capture brings are known to hold at: seconds since
  // 1970 when the file was last changed (the driver gives the time of the
  // run for a pipe or a device). 0 when not known: its facts have no time.
  std::int64_t modifiedAt = 0;
  // A plain file, which no other input's reading can change: a port capture
  // that is one may be read ahead, beside the inputs before it.
  bool plainFile = false;
};

// The TWX export must have been checked by checkTwxExport at the universe's
// size.
using InputStreams = ByInput<InputFile>;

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
