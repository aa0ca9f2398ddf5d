// Thin stand-ins for the console, keyboard, signal, clock and priority services
// a run needs, over POSIX.
//
// The terminal is changed only where it is one: the cursor is hidden only when
// standard output is a terminal (an escape sequence in a redirected file would
// corrupt it), and the keyboard is read only when standard input is a terminal.
// Whatever was changed is restored on every way out: normal end, fatal stop and
// interrupt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace covescope {

// Installs the interrupt handler: "Aborting." and exit code 1. The signals
// that end a run go through it alike, so that every one of them removes the
// temporary files: the interrupt (SIGINT), termination (SIGTERM), a hangup
// (SIGHUP), a closed output pipe (SIGPIPE) and the file size limit (SIGXFSZ).
// Each of the last four that the run was started with ignored stays ignored
// (nohup, or a parent that wants EPIPE and EFBIG as write errors).
void installInterruptHandler();
// The program's name, for the line each of these signals writes to standard
// error ("covescan32: interrupted", "covescan32: terminated (SIGTERM)").
void setInterruptProgramName(std::string_view name);

// For work that must stop only at points of its choosing (the report stops
// between lines, so every line begun is whole): while deferred, an interrupt
// is only noted, and the work ends the run with stopForInterrupt() once it
// sees interruptNoted(). A second interrupt ends the run at once. Ending the
// deferral does not act on a noted one.
void deferInterrupts(bool deferred);
bool interruptNoted();
[[noreturn]] void stopForInterrupt();

// While a group of files takes the place of the old ones, no ending signal
// may fall between two of its renames: from holdEndingSignals() on, each is
// only noted (in whichever thread it arrives); releaseEndingSignals() ends
// the run as the first noted one asks, once the group is through.
void holdEndingSignals();
void releaseEndingSignals();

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
// Offers the heap's unused room huge pages, for a run that will touch tens of
// megabytes (a search); after tuneMemoryAllocation.
void offerHugePages();
// Gives the whole pages of [data, data + bytes) their memory at once, for an
// array that is about to be written through: one call maps them all, where
// the first write of each would stop for a fault of its own (a few
// microseconds apiece, thousands of them in a large universe). It takes no
// page that the writes would not; nothing is done for a small array, or
// where the system cannot.
void prepareForWriting(void* data, std::size_t bytes);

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
// being written (the temporary file of a file replaced whole, the lock file of
// a database). Returns the slot to hand back once the file is renamed or
// removed; -1 when the path is empty, too long or every slot is taken (the
// file is then left behind by an interrupt, never lost, and the next run
// beside it removes it).
int addInterruptCleanupFile(const char* path);
void removeInterruptCleanupFile(int slot);

}  // namespace covescope
