/*
 * Turns an error code into console text and ends the run by exception. Each report function writes
 * its lines through the console calls, then calls stop, which flushes them and throws FatalStop
 * with the exit code for that kind of error. Control therefore never comes back to the caller, and
 * the stack unwinds normally, with destructors run, up to whoever catches the exception.
 */
#include "driver/errors.h"

#include <string>

#include "driver/console.h"
#include "driver/settings.h"

namespace {

[[noreturn]] void stop(int exitCode) {
  // Flushed before the throw, so the message is already out when unwinding begins.
  consoleFlush();
  throw FatalStop{exitCode};
}

void line(std::string_view text) {
  consoleWrite(text);
  consoleNewline();
}

// The option errors that show a text: the label before it.
const char* optionErrorLabel(int code) {
  // A null result means the code has no labelled text; reportOptionError then prints the usage
  // text alone.
  switch (code) {
    case INVALID_MINIMUM: return "Invalid minimum number of sectors: ";
    case INVALID_MAXIMUM: return "Invalid maximum number of sectors: ";
    case BAD_SECTOR_FILE_NAME: return "Bad sector data filename: ";
    case BAD_REPORT_FILE_NAME: return "Bad report filename: ";
    case INVALID_UNIVERSE_SIZE: return "Invalid number of sectors: ";
    case INVALID_MAX_ENTRANCES: return "Invalid maximum number of entrances: ";
    case INVALID_PRIORITY_CLASS: return "Invalid priority class: ";
    case INVALID_PRIORITY_DELTA: return "Invalid priority delta: ";
    case INVALID_ENTRANCE_MULTIPLIER: return "Invalid entrance multiplier: ";
    case DUPLICATE_OPTION: return "Duplicate option: ";
    case INVALID_MAX_BUBBLES: return "Invalid maximum number of bubbles: ";
    case ARGUMENT_TOO_LONG: return "Argument is too long: ";
    case INVALID_SECTOR_NUMBER: return "Invalid sector number: ";
    default: return nullptr;
  }
}

}  // namespace

void reportOptionError(std::string_view text, int code) {
  consoleWrite(usageText());
  consoleFlush();
  // INVALID_PARAMETER stands apart because a blank line follows its message, and NO_SECTOR_DATA
  // because it ignores text. Other codes join label and text: DUPLICATE_OPTION with "abc" gives
  // "Duplicate option: abc".
  if (code == INVALID_PARAMETER) {
    consoleNewline();
    line(std::string("Invalid parameter: ").append(text));
    consoleNewline();
  } else if (code == NO_SECTOR_DATA) {
    consoleNewline();
    line("No sector data file provided.");
  } else if (const char* label = optionErrorLabel(code)) {
    consoleNewline();
    line(std::string(label).append(text));
  }
  stop(EXIT_OPTION_ERROR);
}

void reportSectorDataError(std::string_view lineText, std::uint64_t lineNumber, int code) {
  consoleNewline();
  consoleNewline();
  line("Bad sector data on line " + std::to_string(lineNumber) + ": " + std::string(lineText));
  consoleNewline();
  // The line number and the offending text are already printed by now; a code without a case here
  // adds no reason but still stops with EXIT_DATA_ERROR.
  switch (code) {
    case EXCEEDS_UNIVERSE:
      // The limit shown is read from the settings when the error is reported: a universeSize of
      // 5000 gives "Exceeds number of sectors (5000)."
      line("Exceeds number of sectors (" + std::to_string(settings.universeSize) + ").");
      break;
    case NOT_AN_INTEGER: line("Not a valid integer."); break;
    case DUPLICATE_SECTOR_DATA: line("Duplicate sector data."); break;
    case MALFORMED_PLOT_DATA: line("Malformed plot data."); break;
    default: break;
  }
  stop(EXIT_DATA_ERROR);
}

void reportPortDataError(std::string_view lineText, std::uint64_t lineNumber, int code) {
  consoleNewline();
  consoleNewline();
  line("Bad port data on line " + std::to_string(lineNumber) + ": " + std::string(lineText));
  consoleNewline();
  // Any other code leaves the quoted line as the whole explanation.
  if (code == MALFORMED_PORT_STRING) {
    line("Malformed port string.");
  }
  stop(EXIT_DATA_ERROR);
}

void reportFileError(int code) {
  consoleNewline();
  consoleNewline();
  switch (code) {
    case SECTOR_FILE_READ_ERROR: line("Error reading sector file."); break;
    case REPORT_WRITE_ERROR: line("Error writing to report file."); break;
    case BINARY_WRITE_ERROR: line("Error writing to binary sector file."); break;
    case BINARY_FILE_INVALID: line("Specified binary file is not valid."); break;
    case TOO_MANY_WARPS:
      line("More than 6 warps for a given sector were found.");
      consoleNewline();
      line("Either invalid plot data was provided, or the sources are from different");
      line("universes.");
      break;
    case BINARY_TOO_FEW_SECTORS: line("Specified binary file has too few sectors."); break;
    default: break;  // PORT_FILE_READ_ERROR: the two line breaks alone
  }
  stop(EXIT_FILE_ERROR);
}

// Prints a fixed text, with no string built here for the message.
void reportOutOfMemory() {
  consoleNewline();
  line("Out of memory.");
  stop(EXIT_OUT_OF_MEMORY);
}
