/*
 * Builds the expected usage text from the golden file, line by line, each line keeping its line
 * break. expandUsage puts that text into a longer expected output wherever a marker line stands.
 */
#include "support/usage.h"

#include <stdexcept>

#include "support/process.h"

namespace covescope {

namespace {

constexpr std::string_view VERSION_MARK = "@VERSION@";
constexpr std::string_view WIDE_ONLY_MARK = "[covescan32] ";
constexpr std::string_view USAGE_LINE = "@USAGE@\n";

}  // namespace

std::string expectedUsage(bool wide) {
  const std::string golden = readFileBytes(USAGE_GOLDEN);
  // readFileBytes gives an empty string for an unreadable file too, so this stops a wrong path
  // from passing as an empty usage text.
  if (golden.empty()) {
    throw std::runtime_error("no usage text in " USAGE_GOLDEN);
  }
  std::string text;
  std::size_t start = 0;
  while (start < golden.size()) {
    std::size_t end = golden.find('\n', start);
    end = end == std::string::npos ? golden.size() : end + 1;
    std::string_view line(golden.data() + start, end - start);
    start = end;
    if (line.starts_with(WIDE_ONLY_MARK)) {
      if (!wide) {
        // The line goes together with its line break, so no blank line is left behind.
        continue;
      }
      line.remove_prefix(WIDE_ONLY_MARK.size());
    }
    if (std::size_t at = line.find(VERSION_MARK); at != std::string_view::npos) {
      text.append(line.substr(0, at)).append(COVESCOPE_PROJECT_VERSION);
      line.remove_prefix(at + VERSION_MARK.size());
    }
    text.append(line);
  }
  return text;
}

std::string expandUsage(std::string_view expected, bool wide) {
  std::string text;
  std::size_t start = 0;
  while (start < expected.size()) {
    std::size_t end = expected.find('\n', start);
    end = end == std::string_view::npos ? expected.size() : end + 1;
    std::string_view line = expected.substr(start, end - start);
    start = end;
    // The comparison includes the line break, so the marker counts only when it fills a whole
    // line.
    if (line == USAGE_LINE) {
      text += expectedUsage(wide);
    } else {
      text.append(line);
    }
  }
  return text;
}

}  // namespace covescope
