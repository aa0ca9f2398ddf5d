/*
 * Each warning is put together as one string before a single fwrite, and the flush makes it appear
 * without waiting for later output.
 */
#include "base/warning.h"

#include <string>

std::FILE* warningStream = stderr;

namespace {

std::string programName = "covescope";

}  // namespace

void setProgramName(std::string_view name) { programName = std::string(name); }

void warn(std::string_view text) {
  std::string line = programName;
  line += ": ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), warningStream);
  std::fflush(warningStream);
}
