#include "base/errors.h"

#include <cstring>
#include <iterator>
#include <string>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/replace_file.h"

namespace covescope {

namespace {

// One error: what it prints and how the run ends. In the texts "{text}"
// stands for the text the report is given (the bad line's token, the refused
// argument) and "{size}" for the universe size.
struct ErrorRow {
  int code;
  ExitCode exitCode;
  // Standard output after the family's own heading (the usage text, "Bad
  // sector data on line N: ..."), every '\n' a line break of its own.
  std::string_view console;
  // Standard error, after the file and line; a file error adds its detail.
  std::string_view cause = {};
  // The cause instead when the text is empty (nothing was there to quote).
  std::string_view causeWithoutText = {};
  // Added to the cause when the current file is a text capture, whose sector
  // numbers the universe size decides.
  std::string_view captureHint = {};
  // A failed write of an output: the cause is that of the write.
  bool writeFailure = false;
};

// In the order of the codes.
constexpr ErrorRow ERRORS[] = {
    {.code = SHOW_USAGE, .exitCode = EXIT_OPTION_ERROR, .console = ""},
    {.code = INVALID_MINIMUM,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nInvalid minimum number of sectors: {text}\n"},
    {.code = INVALID_MAXIMUM,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nInvalid maximum number of sectors: {text}\n"},
    {.code = BAD_SECTOR_FILE_NAME,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nBad sector data filename: {text}\n"},
    {.code = BAD_REPORT_FILE_NAME,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nBad report filename: {text}\n"},
    {.code = INVALID_UNIVERSE_SIZE,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nInvalid number of sectors: {text}\n"},
    {.code = INVALID_PARAMETER,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nInvalid parameter: {text}\n\n"},
    {.code = INVALID_MAX_ENTRANCES,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nInvalid maximum number of entrances: {text}\n"},
    {.code = INVALID_PRIORITY_CLASS,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nInvalid priority class: {text}\n"},
    {.code = INVALID_PRIORITY_DELTA,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nInvalid priority delta: {text}\n"},
    {.code = INVALID_ENTRANCE_MULTIPLIER,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nInvalid entrance multiplier: {text}\n"},
    {.code = BAD_PLOT_FILE, .exitCode = EXIT_OPTION_ERROR, .console = ""},
    {.code = NO_SECTOR_DATA,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nNo sector data file provided.\n"},
    {.code = DUPLICATE_OPTION,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nDuplicate option: {text}\n"},
    {.code = INVALID_MAX_BUBBLES,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nInvalid maximum number of bubbles: {text}\n"},
    {.code = BAD_CIM_OUT_FILE, .exitCode = EXIT_OPTION_ERROR, .console = ""},
    {.code = ARGUMENT_TOO_LONG,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nArgument is too long: {text}\n"},
    {.code = BAD_PORT_FILE, .exitCode = EXIT_OPTION_ERROR, .console = ""},
    {.code = BAD_TWX_FILE,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nBad TWX filename: {text}\n"},
    {.code = BAD_TWX_OUT_FILE,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nBad TWX output filename: {text}\n"},
    {.code = BAD_HTML_FILE_NAME,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nBad web page filename: {text}\n"},
    {.code = BAD_JSON_FILE_NAME,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nBad JSON filename: {text}\n"},
    {.code = BAD_LIST_FILE_NAME,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nBad list filename: {text}\n"},
    {.code = INVALID_SECTOR_NUMBER,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nInvalid sector number: {text}\n"},
    {.code = SAME_FILE_TWICE,
     .exitCode = EXIT_OPTION_ERROR,
     .console = "\nSame file named twice: {text}\n"},

    {.code = EXCEEDS_UNIVERSE,
     .exitCode = EXIT_DATA_ERROR,
     .console = "Exceeds number of sectors ({size}).\n",
     .cause = "sector {text} is beyond the universe of {size} sectors",
     .captureHint = "; give /unisize:N"},
    {.code = NOT_AN_INTEGER,
     .exitCode = EXIT_DATA_ERROR,
     .console = "Not a valid integer.\n",
     .cause = "'{text}' is not a sector number",
     .causeWithoutText = "a sector number is missing"},
    {.code = DUPLICATE_SECTOR_DATA,
     .exitCode = EXIT_DATA_ERROR,
     .console = "Duplicate sector data.\n",
     .cause = "sector {text} does not come after the one before: sector numbers must increase "
              "(the listing captured twice?)"},
    {.code = MALFORMED_PLOT_DATA,
     .exitCode = EXIT_DATA_ERROR,
     .console = "Malformed plot data.\n",
     .cause = "malformed course plot at '{text}'",
     .causeWithoutText = "malformed course plot"},

    {.code = SECTOR_FILE_READ_ERROR,
     .exitCode = EXIT_FILE_ERROR,
     .console = "Error reading sector file.\n",
     .cause = "cannot read the file"},
    {.code = REPORT_WRITE_ERROR,
     .exitCode = EXIT_FILE_ERROR,
     .console = "Error writing to report file.\n",
     .cause = "cannot write the report",
     .writeFailure = true},
    {.code = BINARY_WRITE_ERROR,
     .exitCode = EXIT_FILE_ERROR,
     .console = "Error writing to binary sector file.\n",
     .cause = "cannot write the database",
     .writeFailure = true},
    {.code = BINARY_FILE_INVALID,
     .exitCode = EXIT_FILE_ERROR,
     .console = "Specified binary file is not valid.\n",
     .cause = "not a valid binary sector database"},
    {.code = TOO_MANY_WARPS,
     .exitCode = EXIT_FILE_ERROR,
     .console = "More than 6 warps for a given sector were found.\n"
                "\n"
                "Either invalid plot data was provided, or the sources are from different\n"
                "universes.\n",
     .cause = "a sector has more than 6 warps out: the inputs contradict each other (a capture "
              "from another game?)"},
    {.code = BINARY_TOO_FEW_SECTORS,
     .exitCode = EXIT_FILE_ERROR,
     .console = "Specified binary file has too few sectors.\n",
     .cause = "the database holds fewer records than its header says"},
    // The two line breaks of every file error alone.
    {.code = PORT_FILE_READ_ERROR,
     .exitCode = EXIT_FILE_ERROR,
     .console = "",
     .cause = "cannot read the port capture"},
    {.code = CIM_WRITE_ERROR,
     .exitCode = EXIT_FILE_ERROR,
     .console = "Error writing to CIM-style data file.\n",
     .cause = "cannot write the CIM-style listing",
     .writeFailure = true},
    // The test that failed, given as the detail, says it all.
    {.code = TWX_FILE_INVALID,
     .exitCode = EXIT_FILE_ERROR,
     .console = "Specified TWX export file is not valid.\n",
     .cause = ""},
    {.code = TWX_WRITE_ERROR,
     .exitCode = EXIT_FILE_ERROR,
     .console = "Error writing to TWX export file.\n",
     .cause = "cannot write the TWX export file",
     .writeFailure = true},
    {.code = LIST_WRITE_ERROR,
     .exitCode = EXIT_FILE_ERROR,
     .console = "Error writing to list file.\n",
     .cause = "cannot write the list file",
     .writeFailure = true},
    {.code = HTML_WRITE_ERROR,
     .exitCode = EXIT_FILE_ERROR,
     .console = "Error writing to web page file.\n",
     .cause = "cannot write the web page",
     .writeFailure = true},
    {.code = JSON_WRITE_ERROR,
     .exitCode = EXIT_FILE_ERROR,
     .console = "Error writing to JSON file.\n",
     .cause = "cannot write the JSON file",
     .writeFailure = true},

    {.code = MALFORMED_PORT_STRING,
     .exitCode = EXIT_DATA_ERROR,
     .console = "Malformed port string.\n",
     .cause = "malformed port line: three commodity fields, each ended by %, are expected"},
};

constexpr const ErrorRow* findRow(int code) {
  for (const ErrorRow& row : ERRORS) {
    if (row.code == code) {
      return &row;
    }
  }
  return nullptr;
}

// Every code of first..last has its row, with the family's exit code. The
// codes of a family run on without gaps.
constexpr bool familyIsComplete(int first, int last, ExitCode exitCode) {
  for (int code = first; code <= last; ++code) {
    const ErrorRow* row = findRow(code);
    if (row == nullptr || row->exitCode != exitCode) {
      return false;
    }
  }
  return true;
}

constexpr bool tableIsSound() {
  for (std::size_t i = 1; i < std::size(ERRORS); ++i) {
    if (ERRORS[i - 1].code >= ERRORS[i].code) {
      return false;
    }
  }
  return familyIsComplete(SHOW_USAGE, SAME_FILE_TWICE, EXIT_OPTION_ERROR) &&
         familyIsComplete(EXCEEDS_UNIVERSE, MALFORMED_PLOT_DATA, EXIT_DATA_ERROR) &&
         familyIsComplete(SECTOR_FILE_READ_ERROR, JSON_WRITE_ERROR, EXIT_FILE_ERROR) &&
         familyIsComplete(MALFORMED_PORT_STRING, MALFORMED_PORT_STRING, EXIT_DATA_ERROR);
}
static_assert(tableIsSound(), "one row per code, in order, with its family's exit code");

const ErrorRow& rowOf(int code) { return *findRow(code); }

// The text with "{text}" and "{size}" filled in, in one pass: what is filled
// in is not looked at again.
std::string fillIn(std::string_view pattern, std::string_view text, std::uint32_t size) {
  constexpr std::string_view TEXT_MARK = "{text}";
  constexpr std::string_view SIZE_MARK = "{size}";
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const std::string_view rest = pattern.substr(i);
    if (rest.starts_with(TEXT_MARK)) {
      out += text;
      i += TEXT_MARK.size();
    } else if (rest.starts_with(SIZE_MARK)) {
      out += std::to_string(size);
      i += SIZE_MARK.size();
    } else {
      out += pattern[i];
      ++i;
    }
  }
  return out;
}

std::string causeOf(const ErrorRow& row, std::string_view text, std::uint32_t size) {
  std::string cause = fillIn(
      text.empty() && !row.causeWithoutText.empty() ? row.causeWithoutText : row.cause, text, size);
  if (currentFileIsCapture()) {
    cause += row.captureHint;
  }
  return cause;
}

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

// Waiting warnings first: they belong to the phase that stops here.
void explain(const std::string& text) {
  printWaitingWarnings();
  printDiagnostic(text);
}

// The report of a bad line: "Bad <what> data on line N: <line>", the error's
// own text, the cause with the file and line on standard error.
[[noreturn]] void reportBadLine(std::string_view what, std::string_view lineText,
                                std::uint64_t lineNumber, int code, std::uint32_t universeSize) {
  const ErrorRow& row = rowOf(code);
  consoleNewline();
  consoleNewline();
  // The line comes from the input: shown so that it cannot drive the terminal.
  const std::string shown = caretNotation(lineText);
  line("Bad " + std::string(what) + " data on line " + std::to_string(lineNumber) + ": " + shown);
  consoleNewline();
  writeConsoleLines(fillIn(row.console, shown, universeSize));
  explain(located(lineNumber, causeOf(row, lineText, universeSize)));
  stopRun(row.exitCode);
}

}  // namespace

void writeConsoleLines(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    consoleWrite(text.substr(0, end));
    if (end == std::string_view::npos) {
      return;
    }
    consoleNewline();
    text.remove_prefix(end + 1);
  }
}

std::string optionErrorText(OptionError code, std::string_view text) {
  // The refused argument, value or file name is shown as the player's input:
  // in caret notation.
  return fillIn(rowOf(code).console, caretNotation(text), 0);
}

int optionErrorExitCode(OptionError code) { return rowOf(code).exitCode; }

void stopRun(int exitCode) {
  consoleFlush();
  throw FatalStop{exitCode};
}

void reportSectorDataError(std::string_view lineText, std::uint64_t lineNumber,
                           SectorDataError code, std::uint32_t universeSize) {
  reportBadLine("sector", lineText, lineNumber, code, universeSize);
}

void reportPortDataError(std::string_view lineText, std::uint64_t lineNumber, PortDataError code) {
  reportBadLine("port", lineText, lineNumber, code, 0);
}

void reportFileError(FileError code, std::string_view detail) {
  const ErrorRow& row = rowOf(code);
  consoleNewline();
  consoleNewline();
  writeConsoleLines(row.console);
  std::string cause(row.cause);
  std::string writeCause;
  if (detail.empty() && row.writeFailure && lastWriteFailure() != 0) {
    writeCause = std::strerror(lastWriteFailure());
    detail = writeCause;
  }
  if (!detail.empty()) {
    cause += cause.empty() ? "" : ": ";
    cause += detail;
  }
  explain(located(0, cause));
  stopRun(row.exitCode);
}

void reportOutOfMemory() {
  consoleNewline();
  line("Out of memory.");
  explain(withCurrentFile("out of memory"));
  stopRun(EXIT_OUT_OF_MEMORY);
}

}  // namespace covescope
