#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

// Any C library header tells which library this is; the allocator settings
// are the GNU one's.
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <thread>

#include "base/platform.h"

namespace covescope {

namespace {

constexpr char HIDE_CURSOR[] = "\033[?25l";
constexpr char SHOW_CURSOR[] = "\033[?25h";
constexpr std::size_t CLEANUP_PATH_MAX = 4096;
// Files a run may have to remove at once: the temporary files of its seven
// outputs, the copies a group replacement keeps of the old files, temporary
// files in the system's folder where none can be made beside a target, and
// the database's lock file.
constexpr int CLEANUP_SLOTS = 32;

// The signals that end a run, each with what it tells on standard error.
struct EndingSignal {
  int number;
  bool keepIgnored;  // left ignored when the run was started with it ignored
  const char* what;
};
constexpr EndingSignal ENDING_SIGNALS[] = {
    {SIGINT, false, "interrupted"},
    {SIGTERM, true, "terminated (SIGTERM)"},
    {SIGHUP, true, "hung up (SIGHUP)"},
    {SIGPIPE, true, "its output pipe was closed (SIGPIPE)"},
    {SIGXFSZ, true, "the file size limit was reached (SIGXFSZ)"},
};
constexpr std::size_t ENDING_SIGNAL_COUNT = std::size(ENDING_SIGNALS);
constexpr std::size_t SIGNAL_LINE_MAX = 256;

// State the interrupt handler reads: only plain flags and buffers, written
// before the handler can need them.
char signalLines[ENDING_SIGNAL_COUNT][SIGNAL_LINE_MAX];
std::size_t signalLineLengths[ENDING_SIGNAL_COUNT] = {};
volatile sig_atomic_t cursorHidden = 0;
volatile sig_atomic_t keyboardRaw = 0;
struct termios savedTerminal;
char cleanupPaths[CLEANUP_SLOTS][CLEANUP_PATH_MAX];
// Set after the path is in place, cleared before the slot is reused, so that
// the handler (in any thread) never sees half a path.
std::atomic<int> cleanupPending[CLEANUP_SLOTS] = {};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");

void writeAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, text, length);
    if (written <= 0) {
      return;
    }
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Only async-signal-safe calls: write, tcsetattr, unlink, _exit.
void restoreConsoleSignalSafe() {
  if (keyboardRaw != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    keyboardRaw = 0;
  }
  if (cursorHidden != 0) {
    writeAll(STDOUT_FILENO, SHOW_CURSOR, sizeof SHOW_CURSOR - 1);
    cursorHidden = 0;
  }
}

std::size_t endingSignalIndex(int number) {
  for (std::size_t i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
    if (ENDING_SIGNALS[i].number == number) {
      return i;
    }
  }
  return 0;
}

// The interrupt's way out, from the handler or from the code that deferred
// it. The line on standard error tells which signal it was.
[[noreturn]] void abortRun(int number) {
  static const char MESSAGE[] = "\n\nAborting.\n";
  writeAll(STDOUT_FILENO, MESSAGE, sizeof MESSAGE - 1);
  for (int slot = 0; slot < CLEANUP_SLOTS; ++slot) {
    if (cleanupPending[slot].load(std::memory_order_acquire) != 0) {
      unlink(cleanupPaths[slot]);
    }
  }
  restoreConsoleSignalSafe();
  // After the terminal is restored, so the console text ends as it always did.
  const std::size_t index = endingSignalIndex(number);
  writeAll(STDERR_FILENO, signalLines[index], signalLineLengths[index]);
  _exit(1);
}

volatile sig_atomic_t interruptsDeferred = 0;
volatile sig_atomic_t interruptWaiting = 0;  // the signal noted while deferred, 0 none
std::atomic<int> endingSignalsHeld{0};
std::atomic<int> heldSignal{0};  // the first signal noted while held, 0 none

void onEndingSignal(int number) {
  if (endingSignalsHeld.load() != 0) {
    int none = 0;
    heldSignal.compare_exchange_strong(none, number);
    return;
  }
  // A second interrupt does not wait: the work may be stuck (a report pipe
  // that nobody reads), and the user insists.
  if (interruptsDeferred != 0 && interruptWaiting == 0) {
    interruptWaiting = number;
    return;
  }
  abortRun(number);
}

// Blocks the ending signals in the calling thread, so that its own updates of
// the state above are never seen half done.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t block;
    sigemptyset(&block);
    for (const EndingSignal& ending : ENDING_SIGNALS) {
      sigaddset(&block, ending.number);
    }
    pthread_sigmask(SIG_BLOCK, &block, &previous_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

void installInterruptHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onEndingSignal;
  // One ending signal at a time: the handler never runs inside itself.
  sigemptyset(&action.sa_mask);
  for (const EndingSignal& ending : ENDING_SIGNALS) {
    sigaddset(&action.sa_mask, ending.number);
  }
  for (const EndingSignal& ending : ENDING_SIGNALS) {
    struct sigaction previous;
    if (ending.keepIgnored && sigaction(ending.number, nullptr, &previous) == 0 &&
        previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(ending.number, &action, nullptr);
  }
}

void setInterruptProgramName(std::string_view name) {
  // Set once at the start, before a signal can need it.
  SignalsBlocked blocked;
  for (std::size_t i = 0; i < ENDING_SIGNAL_COUNT; ++i) {
    std::string line(name);
    line += ": ";
    line += ENDING_SIGNALS[i].what;
    line += '\n';
    signalLineLengths[i] = std::min(line.size(), SIGNAL_LINE_MAX);
    std::memcpy(signalLines[i], line.data(), signalLineLengths[i]);
  }
}

void hideCursor() {
  if (isatty(STDOUT_FILENO) == 0 || cursorHidden != 0) {
    return;
  }
  writeAll(STDOUT_FILENO, HIDE_CURSOR, sizeof HIDE_CURSOR - 1);
  cursorHidden = 1;
}

void restoreConsole() {
  // The handler never sees half-restored state.
  SignalsBlocked blocked;
  restoreConsoleSignalSafe();
}

bool beginKeyboardPolling() {
  if (keyboardRaw != 0) {
    return true;
  }
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
    return false;
  }
  struct termios raw = savedTerminal;
  // Single keys without echo; ISIG stays on so Ctrl-C still interrupts.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  keyboardRaw = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    keyboardRaw = 0;
    return false;
  }
  return true;
}

void endKeyboardPolling() {
  SignalsBlocked blocked;
  if (keyboardRaw != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    keyboardRaw = 0;
  }
}

bool keyWaiting() {
  if (keyboardRaw == 0) {
    return false;
  }
  struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
  return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

int readKey() {
  unsigned char key = 0;
  if (keyboardRaw == 0 || read(STDIN_FILENO, &key, 1) != 1) {
    return -1;
  }
  return key;
}

void tuneMemoryAllocation() {
#ifdef __GLIBC__
  // A run allocates and frees arrays of megabytes one after the other (the
  // search graph, the forest, each worker's marks). Mapped one by one, each
  // would fault in fresh pages, which costs about a millisecond a megabyte;
  // taken from the heap and kept there when freed, later arrays reuse the
  // pages of earlier ones. A run is short, so nothing is handed back early.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
#endif
}

void offerHugePages() {
#ifdef __GLIBC__
  // A fresh 4 KB page costs microseconds to fault in, and a search touches
  // thousands: the heap's pad above what is in use (the pad set above) is
  // offered huge pages where the system lets a program ask. A run that only
  // reads and writes touches a few megabytes, where pages of 2 MB would add
  // up to one of them to its memory for the faults they save.
  constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
  // Larger than what the heap may have free below its top, so that it is
  // taken from the pad; freed, it stays mapped for later arrays.
  void* probe = std::malloc(std::size_t{1} << 20);
  void* top = sbrk(0);
  if (probe != nullptr && top != reinterpret_cast<void*>(-1)) {
    const std::uintptr_t from =
        (reinterpret_cast<std::uintptr_t>(probe) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(top) & ~(HUGE_PAGE - 1);
    if (to > from) {
      madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
  }
  std::free(probe);
#endif
}

void prepareForWriting(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // Below this a few faults cost less than the call.
  constexpr std::size_t WORTH_IT = std::size_t{64} << 10;
  if (data == nullptr || bytes < WORTH_IT) {
    return;
  }
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t from = (start + page - 1) & ~(page - 1);
  const std::uintptr_t to = (start + bytes) & ~(page - 1);
  if (to > from) {
    // A refusal (an older system) leaves the pages to their faults.
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  }
#else
  (void)data;
  (void)bytes;
#endif
}

unsigned availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) {
      return static_cast<unsigned>(count);
    }
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

std::uint64_t wallClockMilliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000U +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000U;
}

void setSearchPriority(std::uint32_t priorityClass, std::int32_t priorityDelta) {
  // Class 1 idle time: the idle scheduling policy. Class 2 regular: the normal
  // policy, the delta raising the priority as a lower nice value (0 .. -10).
  // Class 3 time-critical: round-robin real-time at priority 1 + delta.
  // Class 4 fixed high: the normal policy at nice -11 .. -20. Each applies to
  // the calling thread only; threads it starts later inherit it. Failures
  // (an unprivileged user) are ignored and the run goes on at normal priority.
  const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
  const int delta = priorityDelta < 0 ? 0 : (priorityDelta > 31 ? 31 : priorityDelta);
  struct sched_param param;
  std::memset(&param, 0, sizeof param);
  switch (priorityClass) {
    case 1: sched_setscheduler(thread, SCHED_IDLE, &param); break;
    case 2:
      sched_setscheduler(thread, SCHED_OTHER, &param);
      setpriority(PRIO_PROCESS, static_cast<id_t>(thread), -(delta * 10) / 31);
      break;
    case 3:
      param.sched_priority = 1 + delta;
      sched_setscheduler(thread, SCHED_RR, &param);
      break;
    case 4:
      sched_setscheduler(thread, SCHED_OTHER, &param);
      setpriority(PRIO_PROCESS, static_cast<id_t>(thread), -11 - (delta * 9) / 31);
      break;
    default: break;
  }
}

void sleepOneMillisecond() {
  struct timespec pause = {0, 1000000};
  nanosleep(&pause, nullptr);
}

int addInterruptCleanupFile(const char* path) {
  std::size_t length = std::strlen(path);
  if (length == 0 || length >= CLEANUP_PATH_MAX) {
    return -1;
  }
  SignalsBlocked blocked;
  for (int slot = 0; slot < CLEANUP_SLOTS; ++slot) {
    if (cleanupPending[slot].load(std::memory_order_relaxed) == 0) {
      std::memcpy(cleanupPaths[slot], path, length + 1);
      cleanupPending[slot].store(1, std::memory_order_release);
      return slot;
    }
  }
  return -1;
}

void removeInterruptCleanupFile(int slot) {
  if (slot >= 0 && slot < CLEANUP_SLOTS) {
    cleanupPending[slot].store(0, std::memory_order_release);
  }
}

void deferInterrupts(bool deferred) { interruptsDeferred = deferred ? 1 : 0; }

bool interruptNoted() { return interruptWaiting != 0; }

void stopForInterrupt() { abortRun(interruptWaiting != 0 ? interruptWaiting : SIGINT); }

void holdEndingSignals() { endingSignalsHeld.store(1); }

void releaseEndingSignals() {
  endingSignalsHeld.store(0);
  const int noted = heldSignal.exchange(0);
  if (noted != 0) {
    abortRun(noted);
  }
}

std::int64_t runTimestamp(bool* fixed) {
  if (fixed != nullptr) {
    *fixed = false;
  }
  if (const char* text = std::getenv("SOURCE_DATE_EPOCH"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    errno = 0;
    const long long seconds = std::strtoll(text, &end, 10);
    if (*end == '\0' && errno == 0 && seconds >= 0) {
      if (fixed != nullptr) {
        *fixed = true;
      }
      return seconds;
    }
  }
  return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace covescope
