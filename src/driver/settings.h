// The command line and the run's settings.
//
// Settings is one record for the whole process: created with its defaults,
// filled by parseCommandLine, read-only afterwards except universeSize, which a
// binary database header replaces. Rejected arguments end the run through
// reportOptionError before any file is opened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/replace_file.h"
#include "universe/port_reader.h"

namespace covescope {

constexpr std::size_t MAX_ARGUMENT_LENGTH = 255;     // longer arguments are error 16
constexpr std::size_t MAX_OPTION_NAME = 15;          // no option name is that long
constexpr std::uint16_t MIN_UNIVERSE_SECTORS = 100;  // the smallest game universe

// What tells the two programs apart. The 32-bit build has the /pclass and
// /pdelta options and the priority calls; the 16-bit build lacks them and keeps
// narrower sector fields when it reads a database. The entry sets it once from
// its compile-time switch.
struct BuildVariant {
  bool wide = true;
};
extern BuildVariant buildVariant;

struct Settings {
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
  std::string sectorFile;
  std::string portFile;
  std::string plotFile;
  std::string binaryFile;
  std::string auxBinaryFile;
  std::string reportFile = "bubbles.lst";
  std::string cimOutFile;
  std::string listFile;
  std::string htmlFile;
  std::string jsonFile;
  std::string twxFile;     // a TWX export to read, merged like a second database
  std::string twxOutFile;  // a TWX export to write
};

extern Settings settings;

// Puts every field back to its default (for tests and fuzz targets).
void resetSettings();

// The conversion every integer option uses: white space, one optional sign,
// decimal digits up to the first other character, accumulated in a wrapping
// 32-bit two's-complement integer.
std::int32_t parseNumber(std::string_view text);

// Reads the arguments after the program's own name (argv[0]) from left to
// right. Returns only when every argument was accepted.
void parseCommandLine(int argc, const char* const* argv);
void parseCommandLine(const std::vector<std::string>& arguments);  // without argv[0]

// The cross checks, run once the universe size is final (a database header
// may have replaced the /unisize value); then the sector numbers of /stardock,
// /class0, /from, /find and /zap are held to 1..universeSize.
void checkSettings(std::uint16_t universeSize);

// The usage text, then the error's own line(s); exit code 1. Option errors
// arise only in the driver: the command line and the files it names.
[[noreturn]] void reportOptionError(std::string_view text, int code);

// "path: cannot open <what>: <the system's reason>" on standard error, from
// errno, before the option error that refuses a file named on the command line.
void explainOpenFailure(const std::string& path, std::string_view what);

// Prepares the replacement of an output named on the command line; one that
// cannot be created is explained and refused with errorCode and errorText.
void openNamedOutput(FileReplacement& file, const std::string& path, std::string_view what,
                     int errorCode, std::string_view errorText);

// The usage text, beginning with a line break of its own.
std::string usageText();

}  // namespace covescope
