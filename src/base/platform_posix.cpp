#include <poll.h>
#include <sched.h>
#include <signal.h>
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
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "base/platform.h"

namespace covescope {

namespace {

constexpr char HIDE_CURSOR[] = "\033[?25l";
constexpr char SHOW_CURSOR[] = "\033[?25h";
constexpr std::size_t CLEANUP_PATH_MAX = 4096;
// Files being written whole at once: the database, the report, the listing and
// the other outputs of one run.
constexpr int CLEANUP_SLOTS = 8;

// State the interrupt handler reads: only plain flags and buffers, written
// before the handler can need them.
char interruptLine[CLEANUP_PATH_MAX];
std::size_t interruptLineLength = 0;
volatile sig_atomic_t cursorHidden = 0;
volatile sig_atomic_t keyboardRaw = 0;
struct termios savedTerminal;
char cleanupPaths[CLEANUP_SLOTS][CLEANUP_PATH_MAX];
volatile sig_atomic_t cleanupPending[CLEANUP_SLOTS] = {};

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

// The interrupt's way out, from the handler or from the code that deferred it.
[[noreturn]] void abortRun() {
  static const char MESSAGE[] = "\n\nAborting.\n";
  writeAll(STDOUT_FILENO, MESSAGE, sizeof MESSAGE - 1);
  for (int slot = 0; slot < CLEANUP_SLOTS; ++slot) {
    if (cleanupPending[slot] != 0) {
      unlink(cleanupPaths[slot]);
    }
  }
  restoreConsoleSignalSafe();
  // After the terminal is restored, so the console text ends as it always did.
  writeAll(STDERR_FILENO, interruptLine, interruptLineLength);
  _exit(1);
}

volatile sig_atomic_t interruptsDeferred = 0;
volatile sig_atomic_t interruptWaiting = 0;

void onInterrupt(int) {
  // A second interrupt does not wait: the work may be stuck (a report pipe
  // that nobody reads), and the user insists.
  if (interruptsDeferred != 0 && interruptWaiting == 0) {
    interruptWaiting = 1;
    return;
  }
  abortRun();
}

}  // namespace

void installInterruptHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void hideCursor() {
  if (isatty(STDOUT_FILENO) == 0 || cursorHidden != 0) {
    return;
  }
  writeAll(STDOUT_FILENO, HIDE_CURSOR, sizeof HIDE_CURSOR - 1);
  cursorHidden = 1;
}

void restoreConsole() {
  // Block the interrupt so the handler never sees half-restored state.
  sigset_t block;
  sigset_t previous;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  pthread_sigmask(SIG_BLOCK, &block, &previous);
  restoreConsoleSignalSafe();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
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
  sigset_t block;
  sigset_t previous;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  pthread_sigmask(SIG_BLOCK, &block, &previous);
  if (keyboardRaw != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    keyboardRaw = 0;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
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

void setInterruptDiagnostic(std::string_view line) {
  // Set once at the start, before an interrupt can need it.
  interruptLineLength = std::min(line.size(), sizeof interruptLine);
  std::memcpy(interruptLine, line.data(), interruptLineLength);
}

int addInterruptCleanupFile(const char* path) {
  std::size_t length = std::strlen(path);
  if (length == 0 || length >= CLEANUP_PATH_MAX) {
    return -1;
  }
  sigset_t block;
  sigset_t previous;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  pthread_sigmask(SIG_BLOCK, &block, &previous);
  int found = -1;
  for (int slot = 0; slot < CLEANUP_SLOTS && found < 0; ++slot) {
    if (cleanupPending[slot] == 0) {
      std::memcpy(cleanupPaths[slot], path, length + 1);
      cleanupPending[slot] = 1;
      found = slot;
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return found;
}

void removeInterruptCleanupFile(int slot) {
  if (slot >= 0 && slot < CLEANUP_SLOTS) {
    cleanupPending[slot] = 0;
  }
}

void deferInterrupts(bool deferred) { interruptsDeferred = deferred ? 1 : 0; }

bool interruptNoted() { return interruptWaiting != 0; }

void stopForInterrupt() { abortRun(); }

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
