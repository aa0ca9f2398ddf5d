#include "base/errors.h"

#include <string>

#include "base/console.h"
#include "base/diagnostics.h"

namespace covescope {

namespace {

void line(std::string_view text) {
  consoleWrite(text);
  consoleNewline();
}

// "file:line: cause", or "file: cause" without a line number.
std::string located(std::uint64_t lineNumber, std::string_view cause) {
  std::string text;
  if (!currentFile().empty()) {
    text = currentFile();
    if (lineNumber != 0) {
      text += ':';
      text += std::to_string(lineNumber);
    }
    text += ": ";
  } else if (lineNumber != 0) {
    text = "line " + std::to_string(lineNumber) + ": ";
  }
  text += cause;
  return text;
}

std::string sectorDataCause(std::string_view text, int code, std::uint32_t universeSize) {
  const std::string quoted = "'" + std::string(text) + "'";
  switch (code) {
    case EXCEEDS_UNIVERSE: {
      std::string cause = "sector " + std::string(text) + " is beyond the universe of " +
                          std::to_string(universeSize) + " sectors";
      if (currentFileIsCapture()) {
        cause += "; give /unisize:N";
      }
      return cause;
    }
    case NOT_AN_INTEGER:
      return text.empty() ? "a sector number is missing" : quoted + " is not a sector number";
    case DUPLICATE_SECTOR_DATA:
      return "sector " + std::string(text) +
             " does not come after the one before: sector numbers must increase (the listing "
             "captured twice?)";
    case MALFORMED_PLOT_DATA:
      return text.empty() ? "malformed course plot" : "malformed course plot at " + quoted;
    default: return "bad sector data";
  }
}

std::string fileCause(int code) {
  switch (code) {
    case SECTOR_FILE_READ_ERROR: return "cannot read the file";
    case REPORT_WRITE_ERROR: return "cannot write the report";
    case BINARY_WRITE_ERROR: return "cannot write the database";
    case BINARY_FILE_INVALID: return "not a valid binary sector database";
    case TOO_MANY_WARPS:
      return "a sector has more than 6 warps out: the inputs contradict each other (a capture "
             "from another game?)";
    case BINARY_TOO_FEW_SECTORS: return "the database holds fewer records than its header says";
    case PORT_FILE_READ_ERROR: return "cannot read the port capture";
    case CIM_WRITE_ERROR: return "cannot write the CIM-style listing";
    case TWX_FILE_INVALID: return "";  // the test that failed says it all
    case TWX_WRITE_ERROR: return "cannot write the TWX export file";
    case LIST_WRITE_ERROR: return "cannot write the list file";
    case HTML_WRITE_ERROR: return "cannot write the web page";
    case JSON_WRITE_ERROR: return "cannot write the JSON file";
    default: return "file error";
  }
}

// Waiting warnings first: they belong to the phase that stops here.
void explain(const std::string& text) {
  printWaitingWarnings();
  printDiagnostic(text);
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
  explain(located(lineNumber, sectorDataCause(lineText, code, universeSize)));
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
  explain(located(lineNumber,
                  "malformed port line: three commodity fields, each ended by %, are expected"));
  stopRun(EXIT_DATA_ERROR);
}

void reportFileError(int code, std::string_view detail) {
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
    case CIM_WRITE_ERROR: line("Error writing to CIM-style data file."); break;
    case LIST_WRITE_ERROR: line("Error writing to list file."); break;
    case HTML_WRITE_ERROR: line("Error writing to web page file."); break;
    case JSON_WRITE_ERROR: line("Error writing to JSON file."); break;
    case TWX_FILE_INVALID: line("Specified TWX export file is not valid."); break;
    case TWX_WRITE_ERROR: line("Error writing to TWX export file."); break;
    default: break;  // PORT_FILE_READ_ERROR: the two line breaks alone
  }
  std::string cause = fileCause(code);
  if (!detail.empty()) {
    cause += cause.empty() ? "" : ": ";
    cause += detail;
  }
  explain(located(0, cause));
  stopRun(EXIT_FILE_ERROR);
}

void reportOutOfMemory() {
  consoleNewline();
  line("Out of memory.");
  explain(withCurrentFile("out of memory"));
  stopRun(EXIT_OUT_OF_MEMORY);
}

}  // namespace covescope
