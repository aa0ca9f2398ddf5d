// Option errors: the usage text, then the error's own lines, exit code 1.
#include <cerrno>
#include <cstring>
#include <string>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/errors.h"
#include "driver/settings.h"

namespace covescope {

void reportOptionError(BuildVariant build, std::string_view text, OptionError code) {
  consoleWrite(usageText(build));
  consoleFlush();
  writeConsoleLines(optionErrorText(code, text));
  stopRun(optionErrorExitCode(code));
}

// "name: cannot open <what>: reason" on standard error, before the option
// error that stops the run.
void explainOpenFailure(const std::string& path, std::string_view what) {
  printDiagnostic(path + ": cannot open " + std::string(what) + ": " + std::strerror(errno));
}

// An output replaced whole with its group; refused at once when it cannot be
// created or written.
void openNamedOutput(BuildVariant build, FileReplacement& file, const std::string& path,
                     std::string_view what, OptionError errorCode, std::string_view errorText) {
  if (!file.open(path, SpecialTarget::WRITE_DIRECTLY)) {
    explainOpenFailure(path, what);
    reportOptionError(build, errorText, errorCode);
  }
}

}  // namespace covescope
