// Fuzz target: a whole run, from the command line to the report, on captures
// taken from the input, so that whatever a capture holds also reaches the
// search, the distances, the report writer and every other output: the TWX
// export, the CIM-style listing, the web page, the JSON file and the list
// file. After a run that completes the JSON file must parse; after any run
// no temporary file may be left beside the outputs.
//
// Input format: one text in up to three parts. The lines up to a line "#ports"
// are the sector capture, the lines after it up to a line "#plots" the port
// capture, the rest the plot capture (a part that is missing is not given to
// the run). A first line "#run:K" picks option set K (modulo their number) of
// OPTION_SETS below; every reader ignores these lines as text that is not
// data. File names are fixed: the run reads and writes only in a folder of
// its own.
//
// Run it with standard input not a terminal (the search reads the keyboard
// when it is one).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "driver/pipeline.h"
#include "fuzz_support.h"

namespace covescope {

namespace {

// Search settings a player uses, in small universes so that every input runs
// in milliseconds.
const std::vector<std::vector<std::string>> OPTION_SETS = {
    {},
    {"/min:2", "/max:20"},
    {"/min:2", "/max:30", "/maxent:3", "/entmult:2"},
    {"/min:2", "/bogus", "/ports"},
    {"/min:2", "/tunnel", "/avoidunex"},
    {"/min:2", "/maxbub:2", "/eatmem", "/noexpset"},
    {"/min:2", "/fromsd", "/fromc0", "/fromterra", "/from:1", "/stardock:2", "/class0:3"},
    {"/unisize:100", "/min:2", "/max:12", "/maxent:2", "/zap:5", "/warps", "/q"},
};

constexpr std::string_view RUN_LINE = "#run:";
constexpr std::string_view PORTS_LINE = "\n#ports\n";
constexpr std::string_view PLOTS_LINE = "\n#plots\n";

std::size_t optionSet(std::string_view data) {
  if (!data.starts_with(RUN_LINE)) {
    return 0;
  }
  std::size_t k = 0;
  for (std::size_t i = RUN_LINE.size(); i < data.size() && data[i] >= '0' && data[i] <= '9'; ++i) {
    k = (k * 10 + static_cast<std::size_t>(data[i] - '0')) % OPTION_SETS.size();
  }
  return k;
}

// A folder of its own for the whole process, in memory where the system has
// a memory file system. Its name is kept in a plain array, which outlives the
// exit handlers that remove the folder (libFuzzer ends with exit()).
char workFolderName[64];

void removeWorkFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(workFolderName, ignored);
}

const char* workFolder() {
  if (workFolderName[0] == '\0') {
    std::snprintf(workFolderName, sizeof workFolderName, "%s/covescope-fuzz-XXXXXX",
                  access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    if (mkdtemp(workFolderName) == nullptr) {
      fuzzFinding("cannot create the work folder");
    }
    std::atexit(removeWorkFolder);
  }
  return workFolderName;
}

void writeFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) {
    fuzzFinding("cannot write a capture to the work folder");
  }
}

// The outputs of every run, beside the captures.
constexpr const char* OUTPUTS[][2] = {
    {"/outfile:", "bubbles.lst"}, {"/cimoutfile:", "cim.txt"}, {"/twxoutfile:", "export.twx"},
    {"/htmlfile:", "page.html"},  {"/jsonfile:", "page.json"}, {"/listfile:", "lists.txt"},
};

// Only the captures and the outputs: a temporary file of a replacement that
// is still there after the run has ended is a finding.
void checkNothingLingers(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    bool known = name == "sectors.txt" || name == "ports.txt" || name == "plots.txt";
    for (const auto& output : OUTPUTS) {
      known = known || name == output[1];
    }
    if (!known) {
      fuzzFinding("a file was left beside the outputs");
    }
  }
}

void checkJsonParses(const std::string& path) {
  std::ifstream in(path);
  if (!in || !nlohmann::json::accept(in)) {
    fuzzFinding("the JSON file of a complete run does not parse");
  }
}

}  // namespace

int fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  beginFuzzInput();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string folder = workFolder();

  std::string_view sectors = text;
  std::string_view ports;
  std::string_view plots;
  bool portsGiven = false;
  bool plotsGiven = false;
  if (std::size_t at = sectors.find(PORTS_LINE); at != std::string_view::npos) {
    ports = sectors.substr(at + PORTS_LINE.size());
    sectors = sectors.substr(0, at + 1);
    portsGiven = true;
  }
  std::string_view& beforePlots = portsGiven ? ports : sectors;
  if (std::size_t at = beforePlots.find(PLOTS_LINE); at != std::string_view::npos) {
    plots = beforePlots.substr(at + PLOTS_LINE.size());
    beforePlots = beforePlots.substr(0, at + 1);
    plotsGiven = true;
  }

  std::vector<std::string> arguments = {"covescan32"};
  writeFile(folder + "/sectors.txt", sectors);
  arguments.push_back("/sectfile:" + folder + "/sectors.txt");
  if (portsGiven) {
    writeFile(folder + "/ports.txt", ports);
    arguments.push_back("/portfile:" + folder + "/ports.txt");
  }
  if (plotsGiven) {
    writeFile(folder + "/plots.txt", plots);
    arguments.push_back("/plotfile:" + folder + "/plots.txt");
  }
  for (const auto& output : OUTPUTS) {
    arguments.push_back(output[0] + folder + "/" + output[1]);
  }
  // Only the run's own JSON file counts.
  std::filesystem::remove(folder + "/page.json");
  for (const std::string& option : OPTION_SETS[optionSet(text)]) {
    arguments.push_back(option);
  }

  std::vector<const char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  argv.push_back(nullptr);
  try {
    if (runPipeline(static_cast<int>(arguments.size()), argv.data(), BuildVariant{true}) !=
        EXIT_NORMAL) {
      fuzzFinding("a run returned without a fatal stop but not with 0");
    }
    checkJsonParses(folder + "/page.json");
  } catch (const FatalStop& stop) {
    // Bad capture lines (2) and file errors such as a seventh warp (4). The
    // options and files are always valid, so no option error (1) can arise.
    checkExitCode(stop.exitCode, {EXIT_DATA_ERROR, EXIT_FILE_ERROR}, "whole run");
  }
  checkNothingLingers(folder);
  return 0;
}

}  // namespace covescope

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return covescope::fuzzOneInput(data, size);
}
