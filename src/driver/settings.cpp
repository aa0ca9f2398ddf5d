#include "driver/settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/errors.h"

BuildVariant buildVariant;
Settings settings;

void resetSettings() { settings = Settings{}; }

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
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

enum class Kind { Flag, Number, Real, File, Help };

enum OptionId {
  OPT_AVOIDUNEX,
  OPT_BENCH,
  OPT_BOGUS,
  OPT_EATMEM,
  OPT_NOEXPSET,
  OPT_Q,
  OPT_WARPS,
  OPT_TUNNEL,
  OPT_UPDATE,
  OPT_PORTS,
  OPT_FROMSD,
  OPT_FROMC0,
  OPT_FROMTERRA,
  OPT_FROM,
  OPT_MIN,
  OPT_MAX,
  OPT_MAXENT,
  OPT_ENTMULT,
  OPT_UNISIZE,
  OPT_MAXBUB,
  OPT_STARDOCK,
  OPT_CLASS0,
  OPT_ZAP,
  OPT_SECTFILE,
  OPT_PORTFILE,
  OPT_PLOTFILE,
  OPT_BINFILE,
  OPT_AUXBINFILE,
  OPT_OUTFILE,
  OPT_CIMOUTFILE,
  OPT_TWXFILE,
  OPT_TWXOUTFILE,
  OPT_PCLASS,
  OPT_PDELTA,
  OPT_H,
  OPT_HELP,
  OPT_QUESTION,
  OPTION_COUNT
};

struct OptionInfo {
  const char* name;
  Kind kind;
  unsigned allowed;  // how often it may be given; 0 = any number of times
  bool wideOnly;     // only in the build with the priority options
};

constexpr OptionInfo OPTIONS[OPTION_COUNT] = {
    {"avoidunex", Kind::Flag, 1, false},  {"bench", Kind::Flag, 1, false},
    {"bogus", Kind::Flag, 1, false},      {"eatmem", Kind::Flag, 1, false},
    {"noexpset", Kind::Flag, 1, false},   {"q", Kind::Flag, 1, false},
    {"warps", Kind::Flag, 1, false},      {"tunnel", Kind::Flag, 1, false},
    {"update", Kind::Flag, 1, false},     {"ports", Kind::Flag, 1, false},
    {"fromsd", Kind::Flag, 1, false},     {"fromc0", Kind::Flag, 1, false},
    {"fromterra", Kind::Flag, 1, false},  {"from", Kind::Number, 1, false},
    {"min", Kind::Number, 1, false},      {"max", Kind::Number, 1, false},
    {"maxent", Kind::Number, 1, false},   {"entmult", Kind::Real, 1, false},
    {"unisize", Kind::Number, 1, false},  {"maxbub", Kind::Number, 1, false},
    {"stardock", Kind::Number, 1, false}, {"class0", Kind::Number, 2, false},
    {"zap", Kind::Number, 0, false},      {"sectfile", Kind::File, 1, false},
    {"portfile", Kind::File, 1, false},   {"plotfile", Kind::File, 1, false},
    {"binfile", Kind::File, 1, false},    {"auxbinfile", Kind::File, 1, false},
    {"outfile", Kind::File, 1, false},    {"cimoutfile", Kind::File, 1, false},
    {"twxfile", Kind::File, 1, false},    {"twxoutfile", Kind::File, 1, false},
    {"pclass", Kind::Number, 1, true},    {"pdelta", Kind::Number, 1, true},
    {"h", Kind::Help, 1, false},          {"help", Kind::Help, 1, false},
    {"?", Kind::Help, 1, false},
};

int findOption(std::string_view name) {
  for (int id = 0; id < OPTION_COUNT; ++id) {
    if (OPTIONS[id].wideOnly && !buildVariant.wide) {
      continue;
    }
    if (sameName(name, OPTIONS[id].name)) {
      return id;
    }
  }
  return -1;
}

void setFlag(int id) {
  switch (id) {
    case OPT_AVOIDUNEX: settings.avoidUnexplored = true; break;
    case OPT_BENCH: settings.bench = true; break;
    case OPT_BOGUS: settings.bogus = true; break;
    case OPT_EATMEM: settings.eatMemory = true; break;
    case OPT_NOEXPSET: settings.noExploredSet = true; break;
    case OPT_Q: settings.quiet = true; break;
    case OPT_WARPS: settings.showWarpTotals = true; break;
    case OPT_TUNNEL: settings.tunnel = true; break;
    case OPT_UPDATE: settings.runSearch = false; break;
    case OPT_PORTS: settings.showPorts = true; break;
    case OPT_FROMSD: settings.fromStardock = true; break;
    case OPT_FROMC0: settings.fromClass0 = true; break;
    case OPT_FROMTERRA: settings.fromTerra = true; break;
    default: break;
  }
}

std::string* fileField(int id) {
  switch (id) {
    case OPT_SECTFILE: return &settings.sectorFile;
    case OPT_PORTFILE: return &settings.portFile;
    case OPT_PLOTFILE: return &settings.plotFile;
    case OPT_BINFILE: return &settings.binaryFile;
    case OPT_AUXBINFILE: return &settings.auxBinaryFile;
    case OPT_OUTFILE: return &settings.reportFile;
    case OPT_CIMOUTFILE: return &settings.cimOutFile;
    case OPT_TWXFILE: return &settings.twxFile;
    case OPT_TWXOUTFILE: return &settings.twxOutFile;
    default: return nullptr;
  }
}

// A sector number option: stored in 16 bits; only 0 is refused here.
std::uint16_t sectorValue(std::string_view value) {
  auto n = static_cast<std::uint16_t>(parseNumber(value));
  if (n == 0) {
    reportOptionError(value, INVALID_SECTOR_NUMBER);
  }
  return n;
}

void setNumber(int id, std::string_view value, unsigned timesGiven) {
  std::int32_t number = parseNumber(value);
  switch (id) {
    case OPT_FROM: settings.fromSector = sectorValue(value); break;
    case OPT_MIN:
      settings.minSectors = static_cast<std::uint16_t>(number);
      if (settings.minSectors == 0) reportOptionError(value, INVALID_MINIMUM);
      break;
    case OPT_MAX:
      settings.maxSectors = static_cast<std::uint16_t>(number);
      if (settings.maxSectors == 0) reportOptionError(value, INVALID_MAXIMUM);
      break;
    case OPT_MAXENT:
      settings.maxEntrances = static_cast<std::uint8_t>(number);
      if (settings.maxEntrances == 0 || settings.maxEntrances > 50) {
        reportOptionError(value, INVALID_MAX_ENTRANCES);
      }
      break;
    case OPT_UNISIZE:
      settings.universeSize = static_cast<std::uint16_t>(number);
      if (settings.universeSize == 0) reportOptionError(value, INVALID_UNIVERSE_SIZE);
      break;
    case OPT_MAXBUB:
      settings.maxBubbles = static_cast<std::uint32_t>(number);
      if (settings.maxBubbles == 0) reportOptionError(value, INVALID_MAX_BUBBLES);
      break;
    case OPT_STARDOCK:
      settings.stardockOption = sectorValue(value);
      settings.stardockGiven = true;
      break;
    case OPT_CLASS0:
      if (timesGiven == 1) {
        settings.class0Options[0] = sectorValue(value);
        settings.class0Given = true;
      } else {
        settings.class0Options[1] = sectorValue(value);
      }
      break;
    case OPT_ZAP: appendZap(settings.zapSectors, sectorValue(value)); break;
    case OPT_PCLASS:
      // Taken as unsigned, so every negative value is above 4.
      settings.priorityClass = static_cast<std::uint32_t>(number);
      if (settings.priorityClass == 0 || settings.priorityClass > 4) {
        reportOptionError(value, INVALID_PRIORITY_CLASS);
      }
      break;
    case OPT_PDELTA:
      // "0" is accepted only as that exact text: 00 and +0 are refused.
      if (value == "0") {
        settings.priorityDelta = 0;
      } else {
        settings.priorityDelta = number;
        if (number <= 0 || number > 31) reportOptionError(value, INVALID_PRIORITY_DELTA);
      }
      break;
    default: break;
  }
}

void parseArgument(std::string_view argument, unsigned (&timesGiven)[OPTION_COUNT]) {
  if (argument.size() > MAX_ARGUMENT_LENGTH) {
    reportOptionError(argument, ARGUMENT_TOO_LONG);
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

  int id = findOption(name);
  if (id < 0) {
    reportOptionError(name, INVALID_PARAMETER);
  }
  const OptionInfo& option = OPTIONS[id];
  if (option.kind == Kind::Help) {
    reportOptionError({}, SHOW_USAGE);
  }
  ++timesGiven[id];
  if (option.allowed != 0 && timesGiven[id] > option.allowed) {
    reportOptionError(argument, DUPLICATE_OPTION);
  }
  switch (option.kind) {
    case Kind::Flag: setFlag(id); break;
    case Kind::Number: setNumber(id, value, timesGiven[id]); break;
    case Kind::Real:
      settings.entranceMultiplier = parseDecimalFloat(value);
      // NaN cannot arise: the accepted text is plain decimal.
      if (settings.entranceMultiplier < 2.0F || settings.entranceMultiplier > 1000.0F) {
        reportOptionError(value, INVALID_ENTRANCE_MULTIPLIER);
      }
      break;
    case Kind::File: *fileField(id) = std::string(value); break;
    case Kind::Help: break;
  }
}

}  // namespace

std::int32_t parseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isSpace(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Unsigned arithmetic gives the two's-complement wrap without overflow.
  std::uint32_t value = 0;
  while (i < text.size() && isDigit(text[i])) {
    value = value * 10U + static_cast<std::uint32_t>(text[i] - '0');
    ++i;
  }
  if (negative) {
    value = 0U - value;
  }
  return static_cast<std::int32_t>(value);
}

void parseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    reportOptionError({}, SHOW_USAGE);
  }
  unsigned timesGiven[OPTION_COUNT] = {};
  for (const std::string& argument : arguments) {
    parseArgument(argument, timesGiven);
  }
}

void parseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.emplace_back(argv[i]);
  }
  parseCommandLine(arguments);
}

void checkSettings(std::uint16_t universeSize) {
  const unsigned minimum = settings.minSectors;
  const unsigned maximum = settings.maxSectors;
  const unsigned entrances = settings.maxEntrances;
  if (entrances > maximum || (minimum <= maximum && maximum - minimum < entrances)) {
    reportOptionError(std::to_string(entrances), INVALID_MAX_ENTRANCES);
  }
  if (minimum > maximum || minimum > universeSize || minimum < 2) {
    reportOptionError(std::to_string(minimum), INVALID_MINIMUM);
  }
  if (maximum > universeSize || maximum < 2) {
    reportOptionError(std::to_string(maximum), INVALID_MAXIMUM);
  }
  // Sector numbers from the command line index the universe, which holds only
  // sectors 1..universeSize; one beyond it names a sector that does not exist.
  auto checkSector = [universeSize](std::uint16_t n) {
    if (n > universeSize) {
      reportOptionError(std::to_string(n), INVALID_SECTOR_NUMBER);
    }
  };
  checkSector(settings.stardockOption);
  checkSector(settings.class0Options[0]);
  checkSector(settings.class0Options[1]);
  checkSector(settings.fromSector);
  for (std::uint16_t n : settings.zapSectors.items) {
    checkSector(n);
  }
}

std::string usageText() {
  static const char* const OPTION_LINES[] = {
      "/avoidunex - avoid unexplored sectors when finding bubbles",
      "/bench - report bubble search time",
      "/bogus - find bogus bubbles (one-way sectors in)",
      "/eatmem - eat up memory to increase speed during search",
      "/noexpset - don't set as explored any non-binary input",
      "/q - suppress progress output, and only report results",
      "/warps - display total warps, and number added by input files",
      "/tunnel - use only one bubble route from primary entrance",
      "/update - update binary database only - no bubble search",
      "/ports - show ports in bubble report",
      "/fromsd - calculate distance from stardock",
      "/fromc0 - calculate distance from class 0 ports",
      "/fromterra - calculate distance from Terra",
      "/from:# - calculate distance from sector",
      "/min:# - minimum number of sectors in bubble; default 5",
      "/max:# - maximum number of sectors in bubble; default 50",
      "/maxent:# - maximum number of entrances for bubbles (1 to 50); default 1",
      "/entmult:# - ent multiplier for min bubble size (2.0 to 1000.0); default 2.0",
      "/unisize:# - number of sectors in universe (100 to 65535); default 1000",
      "/maxbub:# - reserve storage for bubbles (1 to 4.3 billion); default 1024",
      "/stardock:# - specify stardock sector",
      "/class0:# - specify second or third class 0 sector",
      "/zap:# - remove port from binary data (destroyed, etc.)",
      "/pclass:# - priority class (1 to 4); default=2",
      "/pdelta:# - priority delta (0 to 31); default=0",
      "/sectfile:<filename> - CIM sector data file",
      "/plotfile:<filename> - capture of CIM course plots (zero-turn mapping)",
      "/binfile:<filename> - binary sector database file",
      "/auxbinfile:<filename> - second binary database to combine info with",
      "/portfile:<filename> - CIM port data file",
      "/outfile:<filename> - report file; default 'bubbles.lst'",
      "/cimoutfile:<filename> - write CIM-style data to file",
      "/twxfile:<filename> - TWX export file (.twx) to combine info with",
      "/twxoutfile:<filename> - write TWX export file (.twx)",
  };
  char banner[32];
  std::snprintf(banner, sizeof banner, "Covescope v%d.%02d", VERSION_MAJOR, VERSION_MINOR);
  std::string text = "\n";
  text += banner;
  text += "\n\nUsage: covescan.exe [options]\n\nOptions:\n\n";
  for (const char* option : OPTION_LINES) {
    std::string_view line(option);
    if (!buildVariant.wide && (line.starts_with("/pclass") || line.starts_with("/pdelta"))) {
      continue;
    }
    text += line;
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
