// The command line and the run's settings.
//
// parseCommandLine makes a Settings value from the arguments; the run owns it
// and hands each subsystem its own options record (driver/run_options.h).
// Rejected arguments end the run through reportOptionError before any file is
// opened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/replace_file.h"
#include "universe/inputs.h"
#include "universe/port_reader.h"

namespace covescope {

constexpr std::size_t MAX_ARGUMENT_LENGTH = 255;     // longer ones: ARGUMENT_TOO_LONG
constexpr std::size_t MAX_OPTION_NAME = 15;          // no option name is that long
constexpr std::uint16_t MIN_UNIVERSE_SECTORS = 100;  // the smallest game universe

// What tells the two programs apart. The 32-bit build has the /pclass and
// /pdelta options and the priority calls; the 16-bit build lacks them and keeps
// narrower sector fields when it reads a database. The entry makes it from its
// compile-time switch and hands it to the parser, which keeps it in the
// settings.
struct BuildVariant {
  bool wide = true;

  const char* programName() const { return wide ? "covescan32" : "covescan"; }
};

// What the command line asked for: made by parseCommandLine, read-only
// afterwards. The run's own choices (the universe size a database header
// settles) are kept elsewhere.
struct Settings {
  BuildVariant build;
  std::vector<std::string> arguments;  // the command line as given, without the program's name
  std::uint16_t minSectors = 5;
  std::uint16_t maxSectors = 50;
  std::uint16_t universeSize = 1000;
  bool universeSizeGiven = false;  // /unisize on the command line
  std::uint8_t maxEntrances = 1;
  float entranceMultiplier = 2.0F;
  std::uint32_t maxBubbles = 1024;
  std::uint32_t priorityClass = 2;  // 32-bit build only
  std::int32_t priorityDelta = 0;   // 32-bit build only
  bool tunnel = false;
  bool avoidUnexplored = false;
  bool bogus = false;
  bool eatMemory = false;
  bool quiet = false;
  bool noExploredSet = false;
  bool showPorts = false;
  bool stardockGiven = false;
  bool class0Given = false;
  std::uint16_t stardockOption = 0;  // 0 = none
  std::uint16_t class0Options[2] = {0, 0};
  std::uint16_t fromSector = 0;
  std::uint16_t findSector = 0;  // /find:#; 0 = not asked
  bool showInfo = false;
  bool fromStardock = false;
  bool fromClass0 = false;
  bool fromTerra = false;
  bool bench = false;
  bool showWarpTotals = false;
  bool runSearch = true;
  ZapList zapSectors;
  ByInput<std::string> inputFiles;  // the files to read (InputKind); empty: not given
  std::string reportFile = "bubbles.lst";
  std::string cimOutFile;
  std::string listFile;
  std::string htmlFile;
  std::string jsonFile;
  std::string twxOutFile;  // a TWX export to write
};

// Beyond every integer field: a magnitude that reaches it stays there.
constexpr std::int64_t OPTION_NUMBER_LIMIT = std::int64_t{1} << 40;

// An integer option's value as read from its text.
struct OptionNumber {
  // The value, exact up to OPTION_NUMBER_LIMIT either way and held there
  // beyond it; 0 when there are no digits.
  std::int64_t value = 0;
  std::string_view typed;  // the sign and digits as typed; empty without digits
  std::string_view rest;   // what follows the digits, which is ignored
};

// The conversion every integer option uses: white space, one optional sign,
// decimal digits up to the first other character. Each option then holds the
// whole value to its own range before storing it, so that no value wraps into
// the width of its field; an accepted value followed by other text is warned
// of on standard error. The views point into text.
OptionNumber parseNumber(std::string_view text);

// Reads the arguments after the program's own name (argv[0]) from left to
// right. Returns only when every argument was accepted.
Settings parseCommandLine(int argc, const char* const* argv, BuildVariant build);
Settings parseCommandLine(const std::vector<std::string>& arguments,  // without argv[0]
                          BuildVariant build);

// The cross checks, run once the universe size is final (a database header
// may have replaced the /unisize value); then a universe of fewer than 100
// sectors is refused when a database or a TWX export is to be written, and
// the sector numbers of /stardock, /class0, /from, /find and /zap are held to
// 1..universeSize.
void checkSettings(const Settings& settings, std::uint16_t universeSize);

// The usage text of the build, then the error's own line(s) from the table of
// errors; exit code 1. Option errors arise only in the driver: the command
// line and the files it names.
[[noreturn]] void reportOptionError(BuildVariant build, std::string_view text, OptionError code);

// "path: cannot open <what>: <the system's reason>" on standard error, from
// errno, before the option error that refuses a file named on the command line.
void explainOpenFailure(const std::string& path, std::string_view what);

// Prepares the replacement of an output named on the command line; one that
// cannot be created is explained and refused with errorCode and errorText.
void openNamedOutput(BuildVariant build, FileReplacement& file, const std::string& path,
                     std::string_view what, OptionError errorCode, std::string_view errorText);

// The usage text of the build, beginning with a line break of its own.
std::string usageText(BuildVariant build);

}  // namespace covescope
