// Fatal error reports, their texts and exit codes.
//
// Every failure in a run is fatal. A report prints its fixed text on the console
// and ends the run by throwing FatalStop, which only the program's entry catches
// and turns into the process exit code. Nothing else in the program may catch
// it; tests and fuzz targets catch it to observe a stop without a child process.
//
// The errors come in four families, one type each, so that a report takes only
// its own family's codes. Every code names one error: the numbers are internal
// (no text shows them) and distinct across the families, and one table in
// errors.cpp holds each code's console text, its cause on standard error and
// its exit code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace covescope {

// Option errors (exit code 1): the command line and the files it names,
// reported by the driver after the usage text.
enum OptionError : int {
  SHOW_USAGE = 0,
  INVALID_MINIMUM = 1,
  INVALID_MAXIMUM = 2,
  BAD_SECTOR_FILE_NAME = 3,
  BAD_REPORT_FILE_NAME = 4,
  INVALID_UNIVERSE_SIZE = 5,
  INVALID_PARAMETER = 6,
  INVALID_MAX_ENTRANCES = 7,
  INVALID_PRIORITY_CLASS = 8,
  INVALID_PRIORITY_DELTA = 9,
  INVALID_ENTRANCE_MULTIPLIER = 10,
  BAD_PLOT_FILE = 11,
  NO_SECTOR_DATA = 12,
  DUPLICATE_OPTION = 13,
  INVALID_MAX_BUBBLES = 14,
  BAD_CIM_OUT_FILE = 15,
  ARGUMENT_TOO_LONG = 16,
  BAD_PORT_FILE = 17,
  BAD_TWX_FILE = 18,
  BAD_TWX_OUT_FILE = 19,
  BAD_HTML_FILE_NAME = 20,
  BAD_JSON_FILE_NAME = 21,
  BAD_LIST_FILE_NAME = 22,
  INVALID_SECTOR_NUMBER = 23,
  SAME_FILE_TWICE = 24,
};

// Sector data errors (exit code 2): a bad line of a capture or a bad record
// of a database.
enum SectorDataError : int {
  EXCEEDS_UNIVERSE = 101,
  NOT_AN_INTEGER = 102,
  DUPLICATE_SECTOR_DATA = 103,
  MALFORMED_PLOT_DATA = 104,
};

// File and universe errors (exit code 4).
enum FileError : int {
  SECTOR_FILE_READ_ERROR = 201,
  REPORT_WRITE_ERROR = 202,
  BINARY_WRITE_ERROR = 203,
  BINARY_FILE_INVALID = 204,
  TOO_MANY_WARPS = 205,
  BINARY_TOO_FEW_SECTORS = 206,
  PORT_FILE_READ_ERROR = 207,
  CIM_WRITE_ERROR = 208,
  TWX_FILE_INVALID = 209,
  TWX_WRITE_ERROR = 210,
  LIST_WRITE_ERROR = 211,
  HTML_WRITE_ERROR = 212,
  JSON_WRITE_ERROR = 213,
};

// Port data errors (exit code 2): a bad line of the port capture.
enum PortDataError : int {
  MALFORMED_PORT_STRING = 300,
};

enum ExitCode : int {
  EXIT_NORMAL = 0,
  EXIT_OPTION_ERROR = 1,  // also the interrupt
  EXIT_DATA_ERROR = 2,
  EXIT_OUT_OF_MEMORY = 3,
  EXIT_FILE_ERROR = 4,
};

// Text from the input that a report shows (the bad line, the refused value)
// is shown in caret notation (base/diagnostics.h), so that it cannot drive the
// terminal.
//
// Every report prints its fixed text on standard output and one line on
// standard error naming the current file (base/diagnostics.h), the line
// where there is one, and the cause. Option errors are the exception: the
// driver explains a file it cannot open before it reports one.

// Thrown by every report once its text is on the console.
struct FatalStop {
  int exitCode;
};

// Flushes the console and ends the run with exitCode: the one way every
// report below (and the driver's option errors) stops.
[[noreturn]] void stopRun(int exitCode);
// Bad line of a capture or bad record of a database; exit code 2. universeSize
// is named in the text of EXCEEDS_UNIVERSE.
[[noreturn]] void reportSectorDataError(std::string_view lineText, std::uint64_t lineNumber,
                                        SectorDataError code, std::uint32_t universeSize = 0);
// Bad line of the port capture; exit code 2.
[[noreturn]] void reportPortDataError(std::string_view lineText, std::uint64_t lineNumber,
                                      PortDataError code);
// File and universe errors; exit code 4. detail adds to the cause told on
// standard error (the system's reason for a failed call, what was wrong);
// without one, a write error tells the cause of the write that failed
// (lastWriteFailure, base/replace_file.h).
[[noreturn]] void reportFileError(FileError code, std::string_view detail = {});
// "Out of memory."; exit code 3.
[[noreturn]] void reportOutOfMemory();

// For the driver's option errors, which print the usage text first: what
// follows it on the console (empty for the errors that show the usage alone),
// with text, the refused argument or value, in its place; and the exit code.
std::string optionErrorText(OptionError code, std::string_view text);
int optionErrorExitCode(OptionError code);

// Writes text to the console with a line break (and flush) for each '\n'.
void writeConsoleLines(std::string_view text);

}  // namespace covescope
