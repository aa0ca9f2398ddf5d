// Option errors: the usage text, then the error's own line, exit code 1.
#include <cerrno>
#include <cstring>
#include <string>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/errors.h"
#include "driver/settings.h"

namespace covescope {

namespace {

void line(std::string_view text) {
  consoleWrite(text);
  consoleNewline();
}

// The option errors that show a text: the label before it.
const char* optionErrorLabel(int code) {
  switch (code) {
    case INVALID_MINIMUM: return "Invalid minimum number of sectors: ";
    case INVALID_MAXIMUM: return "Invalid maximum number of sectors: ";
    case BAD_SECTOR_FILE_NAME: return "Bad sector data filename: ";
    case BAD_REPORT_FILE_NAME: return "Bad report filename: ";
    case BAD_LIST_FILE_NAME: return "Bad list filename: ";
    case INVALID_UNIVERSE_SIZE: return "Invalid number of sectors: ";
    case INVALID_MAX_ENTRANCES: return "Invalid maximum number of entrances: ";
    case INVALID_PRIORITY_CLASS: return "Invalid priority class: ";
    case INVALID_PRIORITY_DELTA: return "Invalid priority delta: ";
    case INVALID_ENTRANCE_MULTIPLIER: return "Invalid entrance multiplier: ";
    case DUPLICATE_OPTION: return "Duplicate option: ";
    case INVALID_MAX_BUBBLES: return "Invalid maximum number of bubbles: ";
    case ARGUMENT_TOO_LONG: return "Argument is too long: ";
    case INVALID_SECTOR_NUMBER: return "Invalid sector number: ";
    case BAD_TWX_FILE: return "Bad TWX filename: ";
    case BAD_TWX_OUT_FILE: return "Bad TWX output filename: ";
    case BAD_HTML_FILE_NAME: return "Bad web page filename: ";
    case BAD_JSON_FILE_NAME: return "Bad JSON filename: ";
    default: return nullptr;
  }
}

}  // namespace

void reportOptionError(std::string_view text, int code) {
  consoleWrite(usageText());
  consoleFlush();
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
  stopRun(EXIT_OPTION_ERROR);
}

// "name: cannot open <what>: reason" on standard error, before the option
// error that stops the run.
void explainOpenFailure(const std::string& path, std::string_view what) {
  printDiagnostic(path + ": cannot open " + std::string(what) + ": " + std::strerror(errno));
}

// An output replaced whole when the run completes; refused at once when it
// cannot be created.
void openNamedOutput(FileReplacement& file, const std::string& path, std::string_view what,
                     int errorCode, std::string_view errorText) {
  if (!file.open(path, SpecialTarget::WRITE_DIRECTLY)) {
    explainOpenFailure(path, what);
    reportOptionError(errorText, errorCode);
  }
}

}  // namespace covescope
