// What every fuzz target shares: a silent console, the universe size a
// capture input asks for, and the invariants the universe must keep after any
// reader, whatever it was fed.
//
// A fatal report is an ordinary end of a reader: the targets catch FatalStop
// and check its exit code against the families the reader may raise. Any other
// exception, a broken invariant or a sanitizer report is a finding; the checks
// here abort with a message on standard error so that libFuzzer records the
// input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "universe/universe.h"

namespace covescope {

// The console pointed at /dev/null (or at standard error when
// COVESCOPE_FUZZ_CONSOLE is set, to watch a reproducer) and the diagnostics
// silenced.
void beginFuzzInput();

// A capture may begin with the line "#unisize:N" to run in a universe of N
// sectors (N modulo 65536; 0 or no such line: 1000). Every reader ignores
// that line as text that is not data, so the input stays a plain capture.
std::uint16_t captureUniverseSize(std::string_view data);

// beginFuzzInput, then a fresh universe of the capture's size with the
// progress counter prepared for it.
Universe beginCaptureInput(std::string_view data);

// Aborts unless every warp list is free of repeats, every number in a list is
// in 1..sectorCount, no sector has more than MAX_OUT_WARPS out-warps, and the
// in-warp lists are exactly the reverse of the out-warp lists, and the facts
// are none or one per sector.
void checkUniverseInvariants(const Universe& universe);

// Aborts unless exitCode is one of the allowed ones.
void checkExitCode(int exitCode, std::initializer_list<int> allowed, const char* target);

// Prints the finding and aborts.
[[noreturn]] void fuzzFinding(const char* what);

}  // namespace covescope
