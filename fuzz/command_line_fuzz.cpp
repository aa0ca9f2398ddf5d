// Fuzz target: the command line parser and its cross checks.
//
// Input format, the same as the args file of an end-to-end case: the first
// line names the program ("covescan" for the 16-bit build, anything else the
// 32-bit one), every further line is one argument (a final line feed ends the
// last argument and adds none). An input without a line feed is a program
// name with no argument, which shows the usage.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "driver/settings.h"
#include "fuzz_support.h"

namespace covescope {

namespace {

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Once the checks have passed, no sector number from the command line may
// name a sector beyond the universe, and the search limits must hold.
void checkAcceptedSettings(const Settings& settings) {
  const std::uint32_t n = settings.universeSize;
  auto inUniverse = [n](std::uint16_t s) { return s <= n; };
  if (!inUniverse(settings.stardockOption) || !inUniverse(settings.class0Options[0]) ||
      !inUniverse(settings.class0Options[1]) || !inUniverse(settings.fromSector) ||
      !inUniverse(settings.findSector)) {
    fuzzFinding("a special sector beyond the universe passed the checks");
  }
  for (const std::uint16_t zap : settings.zapSectors.items) {
    if (zap == 0 || !inUniverse(zap)) {
      fuzzFinding("a zapped sector outside the universe passed the checks");
    }
  }
  const std::uint32_t minimum = settings.minSectors;
  const std::uint32_t maximum = settings.maxSectors;
  if (minimum < 2 || minimum + settings.maxEntrances > maximum || maximum > n) {
    fuzzFinding("search limits that the checks should refuse were accepted");
  }
  if (!(settings.entranceMultiplier >= 2.0F && settings.entranceMultiplier <= 1000.0F)) {
    fuzzFinding("an entrance multiplier outside 2.0..1000.0 was accepted");
  }
  if (settings.maxBubbles == 0) {
    fuzzFinding("room for no bubble was accepted");
  }
}

// An accepted number option holds the whole value typed: none wraps into the
// width of its field.
void checkStoredValues(const std::vector<std::string>& arguments, const Settings& settings) {
  struct Field {
    std::string_view name;
    std::int64_t stored;
  };
  const Field fields[] = {
      {"min", settings.minSectors},       {"max", settings.maxSectors},
      {"unisize", settings.universeSize}, {"maxent", settings.maxEntrances},
      {"maxbub", settings.maxBubbles},    {"stardock", settings.stardockOption},
      {"from", settings.fromSector},      {"find", settings.findSector},
  };
  for (const std::string& argument : arguments) {
    const std::size_t colon = argument.find(':');
    if (argument.empty() || colon == std::string::npos || colon == 0) {
      continue;
    }
    std::string name = argument.substr(1, colon - 1);
    for (char& c : name) {
      c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (const Field& field : fields) {
      if (name == field.name && parseNumber(argument.substr(colon + 1)).value != field.stored) {
        fuzzFinding("a number option holds another value than the one typed");
      }
    }
  }
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  beginFuzzInput();
  std::vector<std::string> lines =
      splitLines(std::string_view(reinterpret_cast<const char*>(data), size));
  BuildVariant build;
  if (!lines.empty()) {
    build.wide = lines.front() != "covescan";
    lines.erase(lines.begin());
  }
  Settings settings;
  try {
    settings = parseCommandLine(lines, build);
    checkSettings(settings, settings.universeSize);
  } catch (const FatalStop& stop) {
    checkExitCode(stop.exitCode, {EXIT_OPTION_ERROR}, "command line");
    return 0;
  }
  checkAcceptedSettings(settings);
  checkStoredValues(lines, settings);
  return 0;
}

}  // namespace covescope

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return covescope::fuzzOneInput(data, size);
}
