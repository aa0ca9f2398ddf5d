#include "driver/settings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>

#include "base/diagnostics.h"
#include "base/errors.h"
#include "base/version.h"

namespace covescope {

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

// Decimal floating-point text as the "entmult" value reads it: white space, a
// sign, digits with at most one point, an exponent only when digits follow it.
// Hexadecimal, "inf" and "nan" are not numbers here; no number gives 0.
float parseDecimalFloat(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isSpace(text[i])) {
    ++i;
  }
  std::size_t begin = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    ++i;
  }
  std::size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) {
    ++i;
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) {
    return 0.0F;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      ++j;
    }
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) {
        ++j;
      }
      i = j;
    }
  }
  // The accepted prefix is plain decimal text, which strtod reads exactly;
  // out-of-range values come back as infinity or zero and fail the range test.
  std::string number(text.substr(begin, i - begin));
  return static_cast<float>(std::strtod(number.c_str(), nullptr));
}

// A value option's conversion: reads the value text, ends the run with the
// option's error when the value is refused, and stores it. timesGiven counts
// this occurrence too (1 the first time).
using Convert = void (*)(Settings& settings, std::string_view value, unsigned timesGiven);

// An integer value held to lowest..highest; any other value (no digits read
// as 0) ends the run with `error`, showing the value as typed. Nothing is
// stored before the test, so no value can wrap into its field.
std::int64_t numberInRange(const Settings& settings, std::string_view value, std::int64_t lowest,
                           std::int64_t highest, OptionError error) {
  const std::int64_t n = parseNumber(value).value;
  if (n < lowest || n > highest) {
    reportOptionError(settings.build, value, error);
  }
  return n;
}

// The largest value a field of type T holds.
template <class T>
constexpr std::int64_t fieldMaximum() {
  return static_cast<std::int64_t>(std::numeric_limits<T>::max());
}

// A sector number option: 1..65535, the numbers a sector can have; the
// universe bound comes with checkSettings.
std::uint16_t sectorValue(const Settings& settings, std::string_view value) {
  return static_cast<std::uint16_t>(
      numberInRange(settings, value, 1, fieldMaximum<std::uint16_t>(), INVALID_SECTOR_NUMBER));
}

// An integer from 1 to the largest its field holds; any other is refused with
// `error`.
template <auto Field, OptionError error>
void storeNonZero(Settings& settings, std::string_view value, unsigned /*timesGiven*/) {
  using Stored = std::remove_reference_t<decltype(settings.*Field)>;
  settings.*Field =
      static_cast<Stored>(numberInRange(settings, value, 1, fieldMaximum<Stored>(), error));
}

void storeUniverseSize(Settings& settings, std::string_view value, unsigned timesGiven) {
  storeNonZero<&Settings::universeSize, INVALID_UNIVERSE_SIZE>(settings, value, timesGiven);
  settings.universeSizeGiven = true;
}

constexpr std::int64_t MAX_ENTRANCES_LIMIT = 50;

void storeMaxEntrances(Settings& settings, std::string_view value, unsigned /*timesGiven*/) {
  settings.maxEntrances = static_cast<std::uint8_t>(
      numberInRange(settings, value, 1, MAX_ENTRANCES_LIMIT, INVALID_MAX_ENTRANCES));
}

void storeEntranceMultiplier(Settings& settings, std::string_view value, unsigned /*timesGiven*/) {
  settings.entranceMultiplier = parseDecimalFloat(value);
  // NaN cannot arise: the accepted text is plain decimal.
  if (settings.entranceMultiplier < 2.0F || settings.entranceMultiplier > 1000.0F) {
    reportOptionError(settings.build, value, INVALID_ENTRANCE_MULTIPLIER);
  }
}

void storeFromSector(Settings& settings, std::string_view value, unsigned /*timesGiven*/) {
  settings.fromSector = sectorValue(settings, value);
}

void storeFindSector(Settings& settings, std::string_view value, unsigned /*timesGiven*/) {
  settings.findSector = sectorValue(settings, value);
}

void storeStardock(Settings& settings, std::string_view value, unsigned /*timesGiven*/) {
  settings.stardockOption = sectorValue(settings, value);
  settings.stardockGiven = true;
}

// The first "class0" names the second class 0 sector, the second the third.
void storeClass0(Settings& settings, std::string_view value, unsigned timesGiven) {
  if (timesGiven == 1) {
    settings.class0Options[0] = sectorValue(settings, value);
    settings.class0Given = true;
  } else {
    settings.class0Options[1] = sectorValue(settings, value);
  }
}

void storeZap(Settings& settings, std::string_view value, unsigned /*timesGiven*/) {
  appendZap(settings.zapSectors, sectorValue(settings, value));
}

constexpr std::int64_t PRIORITY_CLASS_LIMIT = 4;
constexpr std::int64_t PRIORITY_DELTA_LIMIT = 31;

void storePriorityClass(Settings& settings, std::string_view value, unsigned /*timesGiven*/) {
  settings.priorityClass = static_cast<std::uint32_t>(
      numberInRange(settings, value, 1, PRIORITY_CLASS_LIMIT, INVALID_PRIORITY_CLASS));
}

void storePriorityDelta(Settings& settings, std::string_view value, unsigned /*timesGiven*/) {
  // "0" is accepted only as that exact text: 00 and +0 are refused.
  if (value == "0") {
    settings.priorityDelta = 0;
    return;
  }
  settings.priorityDelta = static_cast<std::int32_t>(
      numberInRange(settings, value, 1, PRIORITY_DELTA_LIMIT, INVALID_PRIORITY_DELTA));
}

// What an option's value is; the store below must fit it.
enum class Kind {
  Flag,    // no value (one given is ignored): a field set to a fixed value
  Number,  // an integer, converted and checked
  Real,    // decimal floating-point text, converted and checked
  File,    // a file name, kept as typed
  Help,    // shows the usage and ends the run
};

// How an accepted option is stored: exactly one of these, by its kind.
struct Store {
  constexpr Store() = default;  // Help: nothing to store
  constexpr Store(bool Settings::*field, bool value = true) : flag(field), flagValue(value) {}
  constexpr Store(std::string Settings::*field) : file(field) {}
  constexpr Store(InputKind kind) : input(kind), namesInput(true) {}
  constexpr Store(Convert function) : convert(function) {}

  bool Settings::*flag = nullptr;
  bool flagValue = true;
  std::string Settings::*file = nullptr;  // an output file
  InputKind input = InputKind::DATABASE;  // an input file, when namesInput
  bool namesInput = false;
  Convert convert = nullptr;
};

enum class Builds { Both, WideOnly };

constexpr unsigned ONCE = 1;
constexpr unsigned TWICE = 2;
constexpr unsigned ANY_NUMBER = 0;

// Every option, in the order of the usage text. Names are matched whole and
// without regard to case, and no two are alike, so this order decides nothing
// but the usage.
struct Option {
  const char* name;
  Kind kind;
  unsigned allowed;  // how often it may be given; ANY_NUMBER has no limit
  Builds builds;     // WideOnly: covescan32 only; the other build neither knows nor lists it
  Store store;
  const char* usage;  // its line of the usage text; nullptr for the help names
};

constexpr Option OPTIONS[] = {
    {"avoidunex", Kind::Flag, ONCE, Builds::Both, &Settings::avoidUnexplored,
     "/avoidunex - avoid unexplored sectors when finding bubbles"},
    {"bench", Kind::Flag, ONCE, Builds::Both, &Settings::bench,
     "/bench - report bubble search time"},
    {"bogus", Kind::Flag, ONCE, Builds::Both, &Settings::bogus,
     "/bogus - find bogus bubbles (one-way sectors in)"},
    {"eatmem", Kind::Flag, ONCE, Builds::Both, &Settings::eatMemory,
     "/eatmem - eat up memory to increase speed during search"},
    {"noexpset", Kind::Flag, ONCE, Builds::Both, &Settings::noExploredSet,
     "/noexpset - don't set as explored any non-binary input"},
    {"q", Kind::Flag, ONCE, Builds::Both, &Settings::quiet,
     "/q - suppress progress output, and only report results"},
    {"warps", Kind::Flag, ONCE, Builds::Both, &Settings::showWarpTotals,
     "/warps - display total warps, and number added by input files"},
    {"tunnel", Kind::Flag, ONCE, Builds::Both, &Settings::tunnel,
     "/tunnel - use only one bubble route from primary entrance"},
    {"update",
     Kind::Flag,
     ONCE,
     Builds::Both,
     {&Settings::runSearch, false},
     "/update - update binary database only - no bubble search"},
    {"ports", Kind::Flag, ONCE, Builds::Both, &Settings::showPorts,
     "/ports - show ports in bubble report"},
    {"fromsd", Kind::Flag, ONCE, Builds::Both, &Settings::fromStardock,
     "/fromsd - calculate distance from stardock"},
    {"fromc0", Kind::Flag, ONCE, Builds::Both, &Settings::fromClass0,
     "/fromc0 - calculate distance from class 0 ports"},
    {"fromterra", Kind::Flag, ONCE, Builds::Both, &Settings::fromTerra,
     "/fromterra - calculate distance from Terra"},
    {"from", Kind::Number, ONCE, Builds::Both, storeFromSector,
     "/from:# - calculate distance from sector"},
    {"min", Kind::Number, ONCE, Builds::Both, storeNonZero<&Settings::minSectors, INVALID_MINIMUM>,
     "/min:# - minimum number of sectors in bubble; default 5"},
    {"max", Kind::Number, ONCE, Builds::Both, storeNonZero<&Settings::maxSectors, INVALID_MAXIMUM>,
     "/max:# - maximum number of sectors in bubble; default 50"},
    {"maxent", Kind::Number, ONCE, Builds::Both, storeMaxEntrances,
     "/maxent:# - maximum number of entrances for bubbles (1 to 50); default 1"},
    {"entmult", Kind::Real, ONCE, Builds::Both, storeEntranceMultiplier,
     "/entmult:# - ent multiplier for min bubble size (2.0 to 1000.0); default 2.0"},
    {"unisize", Kind::Number, ONCE, Builds::Both, storeUniverseSize,
     "/unisize:# - number of sectors in universe (100 to 65535); default 1000"},
    {"maxbub", Kind::Number, ONCE, Builds::Both,
     storeNonZero<&Settings::maxBubbles, INVALID_MAX_BUBBLES>,
     "/maxbub:# - reserve storage for bubbles (1 to 4.3 billion); default 1024"},
    {"stardock", Kind::Number, ONCE, Builds::Both, storeStardock,
     "/stardock:# - specify stardock sector"},
    {"class0", Kind::Number, TWICE, Builds::Both, storeClass0,
     "/class0:# - specify second or third class 0 sector"},
    {"zap", Kind::Number, ANY_NUMBER, Builds::Both, storeZap,
     "/zap:# - remove port from binary data (destroyed, etc.)"},
    {"pclass", Kind::Number, ONCE, Builds::WideOnly, storePriorityClass,
     "/pclass:# - priority class (1 to 4); default=2"},
    {"pdelta", Kind::Number, ONCE, Builds::WideOnly, storePriorityDelta,
     "/pdelta:# - priority delta (0 to 31); default=0"},
    {describeInput(InputKind::SECTORS).option, Kind::File, ONCE, Builds::Both, InputKind::SECTORS,
     "/sectfile:<filename> - CIM sector data file"},
    {describeInput(InputKind::PLOTS).option, Kind::File, ONCE, Builds::Both, InputKind::PLOTS,
     "/plotfile:<filename> - capture of CIM course plots (zero-turn mapping)"},
    {describeInput(InputKind::DATABASE).option, Kind::File, ONCE, Builds::Both, InputKind::DATABASE,
     "/binfile:<filename> - binary sector database file"},
    {describeInput(InputKind::AUX_DATABASE).option, Kind::File, ONCE, Builds::Both,
     InputKind::AUX_DATABASE,
     "/auxbinfile:<filename> - second binary database to combine info with"},
    {describeInput(InputKind::PORTS).option, Kind::File, ONCE, Builds::Both, InputKind::PORTS,
     "/portfile:<filename> - CIM port data file"},
    {"outfile", Kind::File, ONCE, Builds::Both, &Settings::reportFile,
     "/outfile:<filename> - report file; default 'bubbles.lst'"},
    {"cimoutfile", Kind::File, ONCE, Builds::Both, &Settings::cimOutFile,
     "/cimoutfile:<filename> - write CIM-style data to file"},
    {describeInput(InputKind::TWX_EXPORT).option, Kind::File, ONCE, Builds::Both,
     InputKind::TWX_EXPORT, "/twxfile:<filename> - TWX export file (.twx) to combine info with"},
    {"twxoutfile", Kind::File, ONCE, Builds::Both, &Settings::twxOutFile,
     "/twxoutfile:<filename> - write TWX export file (.twx)"},
    {"htmlfile", Kind::File, ONCE, Builds::Both, &Settings::htmlFile,
     "/htmlfile:<filename> - write bubble report with maps as a web page"},
    {"jsonfile", Kind::File, ONCE, Builds::Both, &Settings::jsonFile,
     "/jsonfile:<filename> - write bubbles and sector lists as JSON"},
    {"listfile", Kind::File, ONCE, Builds::Both, &Settings::listFile,
     "/listfile:<filename> - write dead ends, tunnels, one-way warps and port pairs"},
    {"find", Kind::Number, ONCE, Builds::Both, storeFindSector,
     "/find:# - show which bubbles hold a sector"},
    {"info", Kind::Flag, ONCE, Builds::Both, &Settings::showInfo,
     "/info - show what the sector data holds"},
    {"h", Kind::Help, ONCE, Builds::Both, {}, nullptr},
    {"help", Kind::Help, ONCE, Builds::Both, {}, nullptr},
    {"?", Kind::Help, ONCE, Builds::Both, {}, nullptr},
};
constexpr std::size_t OPTION_COUNT = std::size(OPTIONS);

// What the parser relies on, checked on the table when it is compiled.
constexpr bool storeFitsKind(const Option& option) {
  const Store& s = option.store;
  const int stores =
      (s.flag != nullptr) + (s.file != nullptr) + s.namesInput + (s.convert != nullptr);
  switch (option.kind) {
    case Kind::Flag: return stores == 1 && s.flag != nullptr;
    case Kind::Number:
    case Kind::Real: return stores == 1 && s.convert != nullptr;
    case Kind::File: return stores == 1 && (s.file != nullptr || s.namesInput);
    case Kind::Help: return stores == 0;
  }
  return false;
}

// The usage line begins with the option as typed: "/name - " for a flag,
// "/name:# - " for a value, "/name:<filename> - " for a file; the help names
// have none.
constexpr bool usageFitsOption(const Option& option) {
  if (option.kind == Kind::Help) {
    return option.usage == nullptr;
  }
  if (option.usage == nullptr) {
    return false;
  }
  std::string_view suffix = " - ";
  if (option.kind == Kind::Number || option.kind == Kind::Real) {
    suffix = ":# - ";
  } else if (option.kind == Kind::File) {
    suffix = ":<filename> - ";
  }
  std::string_view line(option.usage);
  std::string_view name(option.name);
  return line.starts_with('/') && line.substr(1).starts_with(name) &&
         line.substr(1 + name.size()).starts_with(suffix);
}

constexpr bool tableIsSound() {
  for (std::size_t i = 0; i < OPTION_COUNT; ++i) {
    const std::string_view name(OPTIONS[i].name);
    // A kept name is cut to MAX_OPTION_NAME characters: a name of that length
    // would also match every longer argument that begins with it.
    if (name.empty() || name.size() >= MAX_OPTION_NAME) {
      return false;
    }
    if (!storeFitsKind(OPTIONS[i]) || !usageFitsOption(OPTIONS[i])) {
      return false;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (sameName(name, OPTIONS[j].name)) {
        return false;
      }
    }
  }
  return true;
}
static_assert(tableIsSound(), "every option: a short unique name, a store and usage line that fit");

const Option* findOption(std::string_view name, BuildVariant build) {
  for (const Option& option : OPTIONS) {
    if (option.builds == Builds::WideOnly && !build.wide) {
      continue;
    }
    if (sameName(name, option.name)) {
      return &option;
    }
  }
  return nullptr;
}

void parseArgument(Settings& settings, std::string_view argument,
                   std::array<unsigned, OPTION_COUNT>& timesGiven) {
  if (argument.size() > MAX_ARGUMENT_LENGTH) {
    reportOptionError(settings.build, argument, ARGUMENT_TOO_LONG);
  }
  // The first character is skipped whatever it is: "/", "-" or anything else.
  std::size_t colon = argument.find(':');
  std::string_view name;
  std::string_view value;
  if (colon == std::string_view::npos) {
    name = argument.empty() ? std::string_view{} : argument.substr(1);
  } else {
    name = colon == 0 ? std::string_view{} : argument.substr(1, colon - 1);
    value = argument.substr(colon + 1);
  }
  name = name.substr(0, MAX_OPTION_NAME);

  const Option* option = findOption(name, settings.build);
  if (option == nullptr) {
    reportOptionError(settings.build, name, INVALID_PARAMETER);
  }
  if (option->kind == Kind::Help) {
    reportOptionError(settings.build, {}, SHOW_USAGE);
  }
  // The duplicate test comes before the value is looked at.
  unsigned& times = timesGiven[static_cast<std::size_t>(option - OPTIONS)];
  ++times;
  if (option->allowed != ANY_NUMBER && times > option->allowed) {
    reportOptionError(settings.build, argument, DUPLICATE_OPTION);
  }
  const Store& store = option->store;
  switch (option->kind) {
    case Kind::Flag: settings.*store.flag = store.flagValue; break;
    case Kind::Number: {
      store.convert(settings, value, times);
      // Accepted: what followed the digits was not part of the number.
      const OptionNumber number = parseNumber(value);
      if (!number.rest.empty()) {
        printDiagnostic(std::string(argument) + ": the text after " + std::string(number.typed) +
                        " was ignored");
      }
      break;
    }
    case Kind::Real: store.convert(settings, value, times); break;
    case Kind::File:
      if (store.namesInput) {
        settings.inputFiles[store.input] = std::string(value);
      } else {
        settings.*store.file = std::string(value);
      }
      break;
    case Kind::Help: break;
  }
}

}  // namespace

OptionNumber parseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isSpace(text[i])) {
    ++i;
  }
  const std::size_t begin = i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The magnitude stops growing at OPTION_NUMBER_LIMIT, beyond every field, so
  // that no number of digits can overflow it.
  std::int64_t magnitude = 0;
  const std::size_t firstDigit = i;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    magnitude = std::min(magnitude * 10 + (text[i] - '0'), OPTION_NUMBER_LIMIT);
  }
  OptionNumber number;
  if (i == firstDigit) {
    return number;  // no digits: 0, and nothing was read
  }
  number.value = negative ? -magnitude : magnitude;
  number.typed = text.substr(begin, i - begin);
  number.rest = text.substr(i);
  return number;
}

Settings parseCommandLine(const std::vector<std::string>& arguments, BuildVariant build) {
  Settings settings;
  settings.build = build;
  settings.arguments = arguments;
  if (arguments.empty()) {
    reportOptionError(build, {}, SHOW_USAGE);
  }
  std::array<unsigned, OPTION_COUNT> timesGiven{};
  for (const std::string& argument : arguments) {
    parseArgument(settings, argument, timesGiven);
  }
  return settings;
}

Settings parseCommandLine(int argc, const char* const* argv, BuildVariant build) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.emplace_back(argv[i]);
  }
  return parseCommandLine(arguments, build);
}

void checkSettings(const Settings& settings, std::uint16_t universeSize) {
  const unsigned minimum = settings.minSectors;
  const unsigned maximum = settings.maxSectors;
  const unsigned entrances = settings.maxEntrances;
  if (entrances > maximum || (minimum <= maximum && maximum - minimum < entrances)) {
    reportOptionError(settings.build, std::to_string(entrances), INVALID_MAX_ENTRANCES);
  }
  if (minimum > maximum || minimum > universeSize || minimum < 2) {
    reportOptionError(settings.build, std::to_string(minimum), INVALID_MINIMUM);
  }
  if (maximum > universeSize || maximum < 2) {
    reportOptionError(settings.build, std::to_string(maximum), INVALID_MAXIMUM);
  }
  // A database or a TWX export of fewer than 100 sectors could never be read
  // back (the readers take none, as no game universe is that small): only
  // /unisize can ask for one, when no header was read.
  const bool writesSizedFile =
      !settings.inputFiles[InputKind::DATABASE].empty() || !settings.twxOutFile.empty();
  if (writesSizedFile && universeSize < MIN_UNIVERSE_SECTORS) {
    printDiagnostic("a universe of " + std::to_string(universeSize) +
                    " sectors cannot be kept in a database or a TWX export file, which hold " +
                    std::to_string(MIN_UNIVERSE_SECTORS) + " to 65535 sectors");
    reportOptionError(settings.build, std::to_string(universeSize), INVALID_UNIVERSE_SIZE);
  }
  // Sector numbers from the command line index the universe, which holds only
  // sectors 1..universeSize; one beyond it names a sector that does not exist.
  auto checkSector = [&settings, universeSize](std::uint16_t n) {
    if (n > universeSize) {
      reportOptionError(settings.build, std::to_string(n), INVALID_SECTOR_NUMBER);
    }
  };
  checkSector(settings.stardockOption);
  checkSector(settings.class0Options[0]);
  checkSector(settings.class0Options[1]);
  checkSector(settings.fromSector);
  checkSector(settings.findSector);
  for (std::uint16_t n : settings.zapSectors.items) {
    checkSector(n);
  }
}

std::string usageText(BuildVariant build) {
  char banner[32];
  std::snprintf(banner, sizeof banner, "Covescope v%d.%02d", VERSION_MAJOR, VERSION_MINOR);
  std::string text = "\n";
  text += banner;
  text += "\n\nUsage: covescan.exe [options]\n\nOptions:\n\n";
  for (const Option& option : OPTIONS) {
    if (option.usage == nullptr || (option.builds == Builds::WideOnly && !build.wide)) {
      continue;
    }
    text += option.usage;
    text += '\n';
  }
  text +=
      "\nExample: covescan /min:6 /max:25 /unisize:5000 /sectfile:sectors.txt\n\n"
      "The above searches for bubbles with a minimum of 6 sectors and a maximum of\n"
      "25 sectors, with one entrance, in a 5000-sector universe, with data\n"
      "read from 'sectors.txt', and found bubbles written to the file\n"
      "'bubbles.lst'.\n";
  return text;
}

}  // namespace covescope
