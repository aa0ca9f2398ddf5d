// Thin stand-ins for the console, keyboard, signal, clock and priority services
// a run needs, over POSIX.
//
// The terminal is changed only where it is one: the cursor is hidden only when
// standard output is a terminal (an escape sequence in a redirected file would
// corrupt it), and the keyboard is read only when standard input is a terminal.
// Whatever was changed is restored on every way out: normal end, fatal stop and
// interrupt.
#pragma once

#include <cstdint>
#include <string_view>

namespace covescope {

// Installs the interrupt handler: "Aborting." and exit code 1.
void installInterruptHandler();
// The line (with its line break) the interrupt writes to standard error.
void setInterruptDiagnostic(std::string_view line);

// For work that must stop only at points of its choosing (the report stops
// between lines, so every line begun is whole): while deferred, an interrupt
// is only noted, and the work ends the run with stopForInterrupt() once it
// sees interruptNoted(). A second interrupt ends the run at once. Ending the
// deferral does not act on a noted one.
void deferInterrupts(bool deferred);
bool interruptNoted();
[[noreturn]] void stopForInterrupt();

// Hides the cursor when standard output is a terminal.
void hideCursor();
// Restores the cursor and the keyboard mode; safe to call more than once.
void restoreConsole();

// Puts standard input into single-key mode without echo (signals stay on, so
// Ctrl-C still interrupts) when it is a terminal. Returns false otherwise.
bool beginKeyboardPolling();
void endKeyboardPolling();
// True when a key is waiting (only while polling is on).
bool keyWaiting();
// Reads one waiting key without echo; -1 when none could be read.
int readKey();

// Sets up the memory allocator for a run's large, short-lived arrays; call
// before anything is allocated.
void tuneMemoryAllocation();

// Processors this process may run on (its affinity mask, so a run pinned to
// one core counts one); at least 1.
unsigned availableProcessors();

// The time a run's outputs are stamped with, in seconds since 1970 (UTC):
// the clock, or SOURCE_DATE_EPOCH (decimal seconds) when it is set, so that a
// build or a test gets the same files from the same data. fixed tells which.
std::int64_t runTimestamp(bool* fixed = nullptr);

// Monotonic wall clock in milliseconds.
std::uint64_t wallClockMilliseconds();

// Hands /pclass and /pdelta to the scheduler for the calling thread; the
// result is ignored, so an unprivileged user still gets a normal run.
void setSearchPriority(std::uint32_t priorityClass, std::int32_t priorityDelta);
// The 1-millisecond pause of the time-critical class.
void sleepOneMillisecond();

// A file the interrupt handler removes if it stops the run while the file is
// being written (the temporary file of a file replaced whole). Returns the
// slot to hand back once the file is renamed or removed; -1 when the path is
// empty, too long or every slot is taken (the file is then left behind by an
// interrupt, never lost).
int addInterruptCleanupFile(const char* path);
void removeInterruptCleanupFile(int slot);

}  // namespace covescope
