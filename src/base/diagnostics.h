// Messages for the player on standard error.
//
// Standard output carries the program's fixed texts, which scripts and older
// tools read; what it cannot say (which file, which line, the system's reason
// for a failed call, a warning that changes nothing else) goes to standard
// error, one line each, the program's name first: "covescan32: plots.txt:3:
// ...". /q does not silence them.
//
// Warnings wait for the end of the phase that found them (endPhase prints
// them after its line break), so they never break a progress line on a
// terminal. A fatal stop prints the warnings still waiting, then its own
// line.
#pragma once

#include <string>
#include <string_view>

namespace covescope {

// Text from the input (a capture line, an option value, a file name) as a
// message shows it: every control character but the tab in caret notation
// (NUL as ^@, ESC as ^[, DEL as ^?), so that no input can move the cursor,
// colour or clear the player's screen, or break a message into lines. Bytes
// from 128 up are left as they are.
std::string caretNotation(std::string_view text);

// Set once by the entry: "covescan32" or "covescan".
void setProgramName(std::string_view name);

// Writes "name: text" and a line break to standard error at once, the text in
// caret notation: a diagnostic is one line, and much of it comes from input.
void printDiagnostic(std::string_view text);

// Fuzz targets run millions of inputs in one process: their lines are
// dropped (queued warnings too), so standard error costs nothing.
void silenceDiagnostics(bool silent);

// Keeps a warning until printWaitingWarnings().
void queueWarning(std::string text);
void printWaitingWarnings();

// The file being read or written, named in the line of a fatal stop: the
// phases set it as they begin and clear it as they end. capture: a text
// capture of the game's listings, whose numbers the universe size decides.
void setCurrentFile(std::string_view path, bool capture = false);
void clearCurrentFile();
const std::string& currentFile();
bool currentFileIsCapture();

// "path: text", or text alone when no file is current.
std::string withCurrentFile(std::string_view text);

// For measuring a run phase by phase: with COVESCOPE_PHASE_TIMES set in the
// environment, writes "name: T ms" to standard error, T the time since the
// last mark (0 for the first, which starts the clock). Nothing otherwise; the
// test of the variable is made once.
void markPhaseTime(const char* name);

}  // namespace covescope
