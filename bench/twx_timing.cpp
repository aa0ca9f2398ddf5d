#include "twx_timing.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "base/console.h"
#include "base/errors.h"
#include "base/platform.h"
#include "universe/binary_database.h"
#include "universe/inputs.h"
#include "universe/twx_export.h"

namespace covescope {

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint64_t fileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<std::uint64_t>(in.tellg()) : 0;
}

std::size_t readHeader(std::istream& in, std::uint8_t (&header)[DATABASE_HEADER_SIZE]) {
  in.read(reinterpret_cast<char*>(header), DATABASE_HEADER_SIZE);
  auto got = static_cast<std::size_t>(in.gcount());
  in.clear();
  return got;
}

// The check and the read of the export into a fresh universe, as a run with
// /twxfile alone does them.
double timeExport(const std::string& path, std::uint16_t size, std::string& problem) {
  Universe universe;
  createUniverse(universe, size);
  const auto start = std::chrono::steady_clock::now();
  std::ifstream in(path, std::ios::binary);
  const TwxCheck check = checkTwxExport(in, 0);
  if (check.fault != TwxFault::NONE) {
    problem = describeTwxFault(check);
    return 0.0;
  }
  readTwxExport(universe, in, MergeOptions{});
  return secondsSince(start);
}

// Both header checks and both reads of a main and an auxiliary database.
double timeDatabaseTwice(const std::string& path, std::uint16_t size) {
  Universe universe;
  createUniverse(universe, size);
  const auto start = std::chrono::steady_clock::now();
  std::ifstream mainFile(path, std::ios::binary);
  std::ifstream auxFile(path, std::ios::binary);
  std::uint8_t header[DATABASE_HEADER_SIZE];
  const std::uint16_t count = checkDatabaseHeader(header, readHeader(mainFile, header), 0);
  checkDatabaseHeader(header, readHeader(auxFile, header), count);
  readBinaryDatabase(universe, mainFile, DatabaseReadOptions{});
  readBinaryDatabase(universe, auxFile, DatabaseReadOptions{});
  return secondsSince(start);
}

}  // namespace

// The readers run here as in the programs, with the allocator set up as the
// programs set it up, and with the console silenced for the scope's life: the
// timings measure reading, not a terminal.
class SilentReaders {
 public:
  explicit SilentReaders(std::string& problem) : silent_(std::fopen("/dev/null", "w")) {
    if (silent_ == nullptr) {
      problem = "cannot open /dev/null";
      return;
    }
    tuneMemoryAllocation();
    consoleStream = silent_;
    setQuietConsole(true);
  }
  ~SilentReaders() {
    if (silent_ != nullptr) {
      setQuietConsole(false);
      consoleStream = stdout;
      std::fclose(silent_);
    }
  }
  SilentReaders(const SilentReaders&) = delete;
  SilentReaders& operator=(const SilentReaders&) = delete;

 private:
  std::FILE* silent_;
};

// The best times of two measures over `runs` rounds: one round of each
// untimed first, so that both find the allocator and the page cache warm,
// then the two take turns in going first, so that both meet the same load.
// Stops early once problem is set.
template <class First, class Second>
void bestOfTurns(unsigned runs, const std::string& problem, const First& first,
                 const Second& second, double& bestFirst, double& bestSecond) {
  for (unsigned run = 0; run <= runs && problem.empty(); ++run) {
    double firstSeconds = 0.0;
    double secondSeconds = 0.0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (run % 2 == 0)) {
        firstSeconds = first();
      } else {
        secondSeconds = second();
      }
    }
    if (run == 0) {
      continue;
    }
    if (run == 1 || firstSeconds < bestFirst) {
      bestFirst = firstSeconds;
    }
    if (run == 1 || secondSeconds < bestSecond) {
      bestSecond = secondSeconds;
    }
  }
}

TwxTiming timeTwxReading(const std::string& dir, std::uint16_t size, unsigned runs) {
  TwxTiming timing;
  const SilentReaders silent(timing.problem);
  if (!timing.problem.empty()) {
    return timing;
  }
  const std::string databasePath = dir + "/db.bin";
  const std::string exportPath = dir + "/universe.twx";
  try {
    Universe captured;
    createUniverse(captured, size);
    std::ifstream sectors(dir + "/sectors.txt");
    std::ifstream ports(dir + "/ports.txt");
    std::ifstream plots(dir + "/plots.txt");
    InputStreams inputs;
    inputs[InputKind::SECTORS] = {&sectors, "sectors.txt"};
    inputs[InputKind::PORTS] = {&ports, "ports.txt"};
    inputs[InputKind::PLOTS] = {&plots, "plots.txt"};
    readInputs(captured, inputs, InputOptions{});
    std::ofstream database(databasePath, std::ios::binary | std::ios::trunc);
    writeBinaryDatabase(captured, database);
    database.close();
    std::ofstream exported(exportPath, std::ios::binary | std::ios::trunc);
    writeTwxExport(captured, exported, 0);
    exported.close();

    bestOfTurns(
        runs, timing.problem, [&] { return timeExport(exportPath, size, timing.problem); },
        [&] { return timeDatabaseTwice(databasePath, size); }, timing.exportSeconds,
        timing.databaseSeconds);
  } catch (const FatalStop& stop) {
    timing.problem = "a reader stopped with exit code " + std::to_string(stop.exitCode);
  }
  timing.exportBytes = fileSize(exportPath);
  timing.databaseBytes = fileSize(databasePath);
  return timing;
}

TwxFactsTiming timeTwxFactsReading(const std::string& path, std::uint16_t size, unsigned runs) {
  TwxFactsTiming timing;
  const SilentReaders silent(timing.problem);
  if (!timing.problem.empty()) {
    return timing;
  }
  const std::string barePath = path + ".bare";
  try {
    // The same bytes, every facts field unknown and the checksum set again.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != TWX_HEADER_SIZE + TWX_RECORD_SIZE * std::size_t{size}) {
      timing.problem = path + " is not an export of " + std::to_string(size) + " sectors";
    }
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    for (std::size_t k = 0; k < size && timing.problem.empty(); ++k) {
      encodeTwxFacts(data + TWX_HEADER_SIZE + TWX_RECORD_SIZE * k, SectorFacts{});
    }
    encodeBig32(data + TWX_HEADER_CHECKSUM, 0);
    encodeBig32(data + TWX_HEADER_CHECKSUM,
                static_cast<std::int32_t>(xorWords(data, bytes.size())));
    std::ofstream bare(barePath, std::ios::binary | std::ios::trunc);
    bare.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bare.close();

    bestOfTurns(
        runs, timing.problem, [&] { return timeExport(path, size, timing.problem); },
        [&] { return timeExport(barePath, size, timing.problem); }, timing.withFacts,
        timing.withoutFacts);
  } catch (const FatalStop& stop) {
    timing.problem = "a reader stopped with exit code " + std::to_string(stop.exitCode);
  }
  return timing;
}

}  // namespace covescope
