/*
 * Builds the program's lines for standard error from state held in file-level variables: the
 * program name, the current file, the queued warnings and the silence flag. Queued warnings leave
 * through the same print function as immediate messages, so both get the name prefix and caret
 * notation. Phase timings bypass that path and ignore the silence flag. Nothing here takes a lock.
 */
#include "base/diagnostics.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/platform.h"

namespace covescope {

namespace {

std::string name = "covescan";
std::string file;
bool fileIsCapture = false;
std::vector<std::string> waiting;
bool silenced = false;

}  // namespace

std::string caretNotation(std::string_view text) {
  constexpr unsigned char FIRST_PRINTABLE = 0x20;
  constexpr unsigned char DELETE = 0x7F;
  constexpr unsigned char CARET_OFFSET = 0x40;  // ^@ is 0, ^A is 1, ... ^_ is 31
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so that bytes from 128 up cannot turn negative and pass for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == DELETE) {
      shown += "^?";
    } else if (byte < FIRST_PRINTABLE && c != '\t') {
      shown += '^';
      // ESC, 0x1B, becomes 0x1B + 0x40 = 0x5B, which is '['.
      shown += static_cast<char>(byte + CARET_OFFSET);
    } else {
      shown += c;
    }
  }
  return shown;
}

void setProgramName(std::string_view programName) {
  name = programName;
  setInterruptProgramName(name);
}

void silenceDiagnostics(bool silent) { silenced = silent; }

void printDiagnostic(std::string_view text) {
  if (silenced) {
    return;
  }
  std::string line = name;
  line += ": ";
  line += caretNotation(text);
  // Added after the conversion, which would have turned it into ^J.
  line += '\n';
  // Errors writing standard error are not noticed: there is nowhere left to
  // report them.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void queueWarning(std::string text) {
  // The flag is tested again on printing, so warnings queued before silencing are dropped then.
  if (!silenced) {
    waiting.push_back(std::move(text));
  }
}

void printWaitingWarnings() {
  for (const std::string& text : waiting) {
    printDiagnostic(text);
  }
  waiting.clear();
}

void setCurrentFile(std::string_view path, bool capture) {
  file = path;
  fileIsCapture = capture;
}

void clearCurrentFile() {
  file.clear();
  fileIsCapture = false;
}

bool currentFileIsCapture() { return fileIsCapture; }

const std::string& currentFile() { return file; }

std::string withCurrentFile(std::string_view text) {
  if (file.empty()) {
    return std::string(text);
  }
  std::string line = file;
  line += ": ";
  line += text;
  return line;
}

void markPhaseTime(const char* name) {
  static const bool wanted = std::getenv("COVESCOPE_PHASE_TIMES") != nullptr;
  if (!wanted) {
    return;
  }
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last = Clock::now();
  // Page faults and the peak memory so far beside the time: a fresh page
  // costs microseconds, and the readers' time is much of it.
  static long lastFaults = 0;
  // Read after the clock's first start, so the first mark shows about 0 ms, though its fault count
  // covers the whole process so far.
  const Clock::time_point now = Clock::now();
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::fprintf(stderr, "%s: %.2f ms, %ld page faults, peak %ld KB\n", name,
               std::chrono::duration<double, std::milli>(now - last).count(),
               usage.ru_minflt - lastFaults, usage.ru_maxrss);
  last = now;
  lastFaults = usage.ru_minflt;
}

}  // namespace covescope
