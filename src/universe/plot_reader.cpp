#include "universe/plot_reader.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "base/console.h"
#include "base/errors.h"
#include "universe/text_capture.h"

namespace covescope {

namespace {

// Shown in place of a line text when a plot lacks a sector number or its path
// does not start where the plot does.
constexpr std::string_view NO_TEXT = "N/A";

constexpr std::string_view START_MARK = "FM";
constexpr std::string_view DESTINATION_MARK = "TO";
// A line starting with it ends a plot before its destination was reached.
constexpr std::string_view PLOT_END_MARK = "***";

struct PlotInput {
  CaptureLines lines;
  std::string_view line;
  std::uint64_t lineNumber = 0;
  std::uint32_t sectorCount = 0;
};

// Reads and counts the next line; false at the end of the input.
bool nextLine(PlotInput& input) {
  const LineRead read = input.lines.next(input.line);
  if (read == LineRead::END_OF_INPUT) {
    return false;
  }
  if (read != LineRead::LINE) {
    reportLineFailure(SECTOR_FILE_READ_ERROR, read, input.lineNumber);
  }
  ++input.lineNumber;
  return true;
}

// The sector number after "FM" or "TO": 104 when missing, 102 for 0, 101
// beyond the universe.
std::uint16_t markedSector(const PlotInput& input, TokenCursor& cursor) {
  const std::string_view token = nextToken(cursor, PLOT_SEPARATORS);
  if (token.empty()) {
    reportSectorDataError(NO_TEXT, input.lineNumber, MALFORMED_PLOT_DATA);
  }
  const std::uint32_t sector = tokenNumber(token);
  if (sector == 0) {
    reportSectorDataError(token, input.lineNumber, NOT_AN_INTEGER);
  }
  if (sector > input.sectorCount) {
    reportSectorDataError(token, input.lineNumber, EXCEEDS_UNIVERSE, input.sectorCount);
  }
  return static_cast<std::uint16_t>(sector);
}

struct Course {
  std::uint16_t destination = 0;
  std::uint16_t previous = 0;  // the last sector of the path read so far
  bool reached = false;        // the destination has been read on the path
};

// One step of a path: a plain number is an explored sector, "(n)" an
// unexplored one; the previous sector warps to it.
void takeStep(Universe& universe, const PlotInput& input, Course& course, std::string_view token) {
  std::string_view digits = token;
  const bool unexplored = token.front() == '(';
  if (unexplored) {
    if (token.size() < 2 || token.back() != ')') {
      reportSectorDataError(token, input.lineNumber, MALFORMED_PLOT_DATA);
    }
    digits = token.substr(1, token.size() - 2);
  }
  const std::uint32_t number = tokenNumber(digits);
  if (number == 0) {
    reportSectorDataError(digits, input.lineNumber, NOT_AN_INTEGER);
  }
  if (number > input.sectorCount) {
    reportSectorDataError(token, input.lineNumber, EXCEEDS_UNIVERSE, input.sectorCount);
  }
  const auto sector = static_cast<std::uint16_t>(number);
  // A plain step shows the sector explored when the course was plotted. A
  // step in parentheses only says it was not explored then: the plot may be
  // older than the input that explored it, so the flag stays as it was.
  Sector& step = sectorAt(universe, sector);
  if (!unexplored) {
    step.explored = 1;
  }
  step.knownFrom |= KNOWN_FROM_PLOT;
  addWarp(universe, course.previous, sector);
  course.previous = sector;
  if (sector == course.destination) {
    course.reached = true;
  }
}

// Reads the path of one course after its "TO" line, up to the line that
// reaches the destination or a "***" line.
void readPath(Universe& universe, PlotInput& input, std::uint16_t start, Course& course) {
  bool started = false;
  while (!course.reached) {
    // A capture that ends inside a path was cut short.
    if (!nextLine(input)) {
      reportFileError(SECTOR_FILE_READ_ERROR, "the capture ends inside the course from " +
                                                  std::to_string(start) + " to " +
                                                  std::to_string(course.destination));
    }
    TokenCursor cursor{input.line};
    const std::string_view first = nextToken(cursor, PLOT_SEPARATORS);
    if (first.empty()) {
      continue;
    }
    if (first == PLOT_END_MARK) {
      return;
    }
    if (!started) {
      // The path restates the start sector, which adds no warp and keeps
      // whatever explored mark the sector had.
      const std::uint32_t sector = tokenNumber(first);
      if (sector == 0) {
        reportSectorDataError(first, input.lineNumber, NOT_AN_INTEGER);
      }
      if (sector > input.sectorCount) {
        reportSectorDataError(first, input.lineNumber, EXCEEDS_UNIVERSE, input.sectorCount);
      }
      if (sector != start) {
        reportSectorDataError(NO_TEXT, input.lineNumber, MALFORMED_PLOT_DATA);
      }
      started = true;
      course.previous = start;
    } else {
      takeStep(universe, input, course, first);
    }
    // The rest of the line belongs to the path even after the destination.
    for (std::string_view token = nextToken(cursor, PLOT_SEPARATORS); !token.empty();
         token = nextToken(cursor, PLOT_SEPARATORS)) {
      takeStep(universe, input, course, token);
    }
  }
}

}  // namespace

PlotSummary readPlotFile(Universe& universe, std::istream& in) {
  PlotSummary summary;
  rewindCapture(in);
  PlotInput input{CaptureLines(in), {}, 0, universe.sectorCount};
  while (nextLine(input)) {
    TokenCursor startCursor{input.line};
    if (nextToken(startCursor, PLOT_SEPARATORS) != START_MARK) {
      continue;
    }
    const std::uint16_t start = markedSector(input, startCursor);

    // A start line must be followed at once by its destination; anything else
    // means the capture holds no more plots that can be trusted.
    if (!nextLine(input)) {
      summary.stoppedAtLine = input.lineNumber;
      return summary;
    }
    TokenCursor destinationCursor{input.line};
    if (nextToken(destinationCursor, PLOT_SEPARATORS) != DESTINATION_MARK) {
      summary.stoppedAtLine = input.lineNumber;
      return summary;
    }
    Course course;
    course.destination = markedSector(input, destinationCursor);
    showPlotPair(start, course.destination);
    readPath(universe, input, start, course);
    ++summary.courses;
  }
  return summary;
}

}  // namespace covescope
