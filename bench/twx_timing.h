// Reading a TWX export against reading the binary database twice over (a
// main and an auxiliary database), both of the same universe and both in this
// process, so that only the readers are timed.
#pragma once

#include <cstdint>
#include <string>

namespace covescope {

struct TwxTiming {
  double exportSeconds = 0.0;    // check and read of the export, best run
  double databaseSeconds = 0.0;  // both header checks and both reads, best run
  std::uint64_t exportBytes = 0;
  std::uint64_t databaseBytes = 0;
  std::string problem;  // empty when both were read
};

// Reads the captures in dir (sectors.txt, ports.txt, plots.txt) into a
// universe of `size` sectors, writes it there as db.bin and universe.twx, and
// times reading each back into a fresh universe, best of `runs`.
TwxTiming timeTwxReading(const std::string& dir, std::uint16_t size, unsigned runs);

struct TwxFactsTiming {
  double withFacts = 0.0;     // check and read of the export, best run
  double withoutFacts = 0.0;  // the same records with every fact unknown
  std::string problem;        // empty when both were read
};

// Times reading the export at path (one with facts, as covegen --twx writes
// it) into a fresh universe of `size` sectors against reading the same
// records with every fact -1 and no time (the export written beside it as
// path + ".bare"), best of `runs`, the two taking turns.
TwxFactsTiming timeTwxFactsReading(const std::string& path, std::uint16_t size, unsigned runs);

}  // namespace covescope
