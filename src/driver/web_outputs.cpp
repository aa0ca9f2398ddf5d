#include "driver/web_outputs.h"

#include <cstdlib>
#include <ctime>

#include "base/errors.h"
#include "driver/settings.h"
#include "web/html_report.h"
#include "web/json_report.h"

namespace {

// When the run started, in ISO 8601. SOURCE_DATE_EPOCH (seconds since
// 1970, UTC), where set, stands for the clock, so that the same inputs can
// give the same files byte for byte.
std::string runDate() {
  std::time_t now = std::time(nullptr);
  bool utc = false;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    if (end != epoch && *end == '\0' && seconds >= 0) {
      now = static_cast<std::time_t>(seconds);
      utc = true;
    }
  }
  std::tm parts{};
  if ((utc ? gmtime_r(&now, &parts) : localtime_r(&now, &parts)) == nullptr) {
    return {};
  }
  char text[40];
  const std::size_t length =
      std::strftime(text, sizeof text, utc ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%dT%H:%M:%S%z", &parts);
  return std::string(text, length);
}

std::unique_ptr<FileReplacement> openReplacement(const std::string& path, int errorCode) {
  if (path.empty()) {
    return nullptr;
  }
  auto file = std::make_unique<FileReplacement>();
  if (!file->open(path, SpecialTarget::WRITE_DIRECTLY)) {
    reportOptionError(path, errorCode);
  }
  return file;
}

void finish(FileReplacement& file, int errorCode) {
  file.stream().flush();
  if (file.stream().fail() || !file.commit()) {
    reportFileError(errorCode);
  }
}

}  // namespace

WebOutputs openWebOutputs(const std::vector<std::string>& arguments) {
  WebOutputs outputs;
  outputs.page = openReplacement(settings.htmlFile, BAD_HTML_FILE_NAME);
  outputs.json = openReplacement(settings.jsonFile, BAD_JSON_FILE_NAME);
  RunFacts& run = outputs.run;
  run.program = buildVariant.wide ? "covescan32" : "covescan";
  run.date = runDate();
  run.options = arguments;
  run.bogus = settings.bogus;
  return outputs;
}

void noteWebInput(WebOutputs& outputs, const char* kind, const std::string& file) {
  outputs.run.inputs.push_back({kind, file});
}

void writeWebOutputs(WebOutputs& outputs, const Universe& universe, std::uint64_t potentialBubbles,
                     const BubbleStore& found) {
  if (!outputs.page && !outputs.json) {
    return;
  }
  RunFacts& run = outputs.run;
  run.universeSize = universe.sectorCount;
  run.knownSectors = countKnownSectors(universe);
  run.potentialBubbles = potentialBubbles;
  run.foundBubbles = found.count();
  std::vector<BubbleFacts> facts;
  facts.reserve(found.count());
  BubbleFactsMaker maker(universe, run.knownSectors);
  for (std::size_t i = 0; i < found.items.size(); ++i) {
    facts.push_back(maker.make(found.items[i], static_cast<std::uint32_t>(i + 1)));
  }
  if (outputs.page) {
    writeHtmlReport(outputs.page->stream(), universe, run, found.items, facts);
    finish(*outputs.page, HTML_WRITE_ERROR);
  }
  if (outputs.json) {
    writeJsonReport(outputs.json->stream(), run, facts);
    finish(*outputs.json, JSON_WRITE_ERROR);
  }
}
