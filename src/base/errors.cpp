#include "base/errors.h"

#include <string>

#include "base/console.h"

namespace {

void line(std::string_view text) {
  consoleWrite(text);
  consoleNewline();
}

}  // namespace

void stopRun(int exitCode) {
  consoleFlush();
  throw FatalStop{exitCode};
}

void reportSectorDataError(std::string_view lineText, std::uint64_t lineNumber, int code,
                           std::uint32_t universeSize) {
  consoleNewline();
  consoleNewline();
  line("Bad sector data on line " + std::to_string(lineNumber) + ": " + std::string(lineText));
  consoleNewline();
  switch (code) {
    case EXCEEDS_UNIVERSE:
      line("Exceeds number of sectors (" + std::to_string(universeSize) + ").");
      break;
    case NOT_AN_INTEGER: line("Not a valid integer."); break;
    case DUPLICATE_SECTOR_DATA: line("Duplicate sector data."); break;
    case MALFORMED_PLOT_DATA: line("Malformed plot data."); break;
    default: break;
  }
  stopRun(EXIT_DATA_ERROR);
}

void reportPortDataError(std::string_view lineText, std::uint64_t lineNumber, int code) {
  consoleNewline();
  consoleNewline();
  line("Bad port data on line " + std::to_string(lineNumber) + ": " + std::string(lineText));
  consoleNewline();
  if (code == MALFORMED_PORT_STRING) {
    line("Malformed port string.");
  }
  stopRun(EXIT_DATA_ERROR);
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
    case TWX_FILE_INVALID: line("Specified TWX export file is not valid."); break;
    case TWX_WRITE_ERROR: line("Error writing to TWX export file."); break;
    default: break;  // PORT_FILE_READ_ERROR: the two line breaks alone
  }
  stopRun(EXIT_FILE_ERROR);
}

void reportOutOfMemory() {
  consoleNewline();
  line("Out of memory.");
  stopRun(EXIT_OUT_OF_MEMORY);
}
