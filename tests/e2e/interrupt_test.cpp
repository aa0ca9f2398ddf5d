// The interrupt and what the programs leave in redirected output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace covescope {

namespace {

// Reads what the child printed until `marker` appears (or 10 s pass).
bool readUntil(int fd, std::string& seen, const std::string& marker) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.find(marker) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) {
        return seen.find(marker) != std::string::npos;
      }
      seen.append(buffer, static_cast<std::size_t>(got));
    }
  }
  return true;
}

std::string readRest(int fd, std::string seen) {
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  return seen;
}

// The sector capture is a named pipe that the test keeps open, so the run
// waits inside the reading phase until the interrupt arrives. The report of
// the run before stays as it was, with no temporary file beside it.
TEST(Interrupt, CtrlCPrintsAbortingAndExitsWithOne) {
  for (const char* program : {COVESCAN32_PATH, COVESCAN_PATH}) {
    TempDir work;
    writeFileBytes(work.file("bubbles.lst"), "the last run's report\n");
    ASSERT_EQ(mkfifo(work.file("sectors.txt").c_str(), 0600), 0);
    RunningProgram child = startProgram(program, {"/sectfile:sectors.txt"}, work.path());
    int writer = open(work.file("sectors.txt").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const char lines[] = "1 2 3\n2 1\n";
    ASSERT_EQ(write(writer, lines, sizeof lines - 1), static_cast<ssize_t>(sizeof lines - 1));
    std::string seen;
    ASSERT_TRUE(readUntil(child.output, seen, "Reading warp data for sector:     "));
    kill(child.pid, SIGINT);
    std::string output = readRest(child.output, seen);
    close(writer);
    close(child.output);
    EXPECT_EQ(waitForProgram(child), 1);
    EXPECT_EQ(output, "\nReading warp data for sector:     \n\nAborting.\n");
    EXPECT_EQ(readFileBytes(work.file("bubbles.lst")), "the last run's report\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bubbles.lst", "sectors.txt"}));
  }
}

// Every signal that ends a run does what the interrupt does, the closed
// pipe of standard output too (a run piped into a pager that quits): the
// earlier outputs stay, no temporary file is left, and standard error says
// which signal it was.
TEST(Interrupt, EveryEndingSignalLeavesTheEarlierOutputsAndNoTemporaryFile) {
  const struct {
    int number;
    const char* errors;
  } cases[] = {
      {SIGTERM, "covescan32: terminated (SIGTERM)\n"},
      {SIGHUP, "covescan32: hung up (SIGHUP)\n"},
      {SIGPIPE, "covescan32: its output pipe was closed (SIGPIPE)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errors);
    TempDir work;
    writeFileBytes(work.file("bubbles.lst"), "the last run's report\n");
    writeFileBytes(work.file("cim.txt"), "the last run's listing\n");
    ASSERT_EQ(mkfifo(work.file("sectors.txt").c_str(), 0600), 0);
    RunningProgram child = startProgram(
        COVESCAN32_PATH, {"/sectfile:sectors.txt", "/cimoutfile:cim.txt"}, work.path(),
        [] { signal(SIGPIPE, SIG_DFL); }, 0, true);
    int writer = open(work.file("sectors.txt").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const char lines[] = "1 2 3\n2 1\n";
    ASSERT_EQ(write(writer, lines, sizeof lines - 1), static_cast<ssize_t>(sizeof lines - 1));
    std::string seen;
    ASSERT_TRUE(readUntil(child.output, seen, "Reading warp data for sector:     "));
    if (c.number == SIGPIPE) {
      // The next line the run prints, once its capture ends, meets no reader.
      close(child.output);
      close(writer);
    } else {
      kill(child.pid, c.number);
      close(writer);
      readRest(child.output, seen);
      close(child.output);
    }
    const std::string errors = readRest(child.errors, "");
    close(child.errors);
    EXPECT_EQ(waitForProgram(child), 1);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(readFileBytes(work.file("bubbles.lst")), "the last run's report\n");
    EXPECT_EQ(readFileBytes(work.file("cim.txt")), "the last run's listing\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bubbles.lst", "cim.txt", "sectors.txt"}));
  }
}

// A run killed outright leaves its temporary files; the next run beside the
// same outputs removes them.
TEST(Interrupt, TheNextRunRemovesWhatAKilledRunLeft) {
  TempDir work;
  ASSERT_EQ(mkfifo(work.file("pipe.txt").c_str(), 0600), 0);
  writeFileBytes(work.file("sectors.txt"), "1 2 3\n2 1\n3 1\n");
  const std::vector<std::string> outputs = {"/binfile:u.db",       "/cimoutfile:cim.txt",
                                            "/twxoutfile:u.twx",   "/listfile:lists.txt",
                                            "/htmlfile:page.html", "/jsonfile:page.json"};
  std::vector<std::string> killed = {"/sectfile:pipe.txt"};
  killed.insert(killed.end(), outputs.begin(), outputs.end());
  RunningProgram child = startProgram(COVESCAN32_PATH, killed, work.path());
  int writer = open(work.file("pipe.txt").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  std::string seen;
  ASSERT_TRUE(readUntil(child.output, seen, "Reading warp data for sector:     "));
  kill(child.pid, SIGKILL);
  close(writer);
  readRest(child.output, seen);
  close(child.output);
  EXPECT_EQ(waitForProgram(child), 128 + SIGKILL);
  std::size_t left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
    left += entry.path().filename().string().ends_with(".tmp") ? 1 : 0;
  }
  EXPECT_EQ(left, 6U);  // the report and five more; the database's comes later

  std::vector<std::string> next = {"/q", "/sectfile:sectors.txt"};
  next.insert(next.end(), outputs.begin(), outputs.end());
  ASSERT_EQ(runProgram(COVESCAN32_PATH, next, work.path()).exitCode, 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"bubbles.lst", "cim.txt", "lists.txt", "page.html",
                                      "page.json", "pipe.txt", "sectors.txt", "u.db", "u.twx"}));
}

// Two rings hanging off sector 1: 2..601 and 700..1000. Each makes a bubble
// whose entry is far longer than a stream buffer or a pipe write that the
// system keeps whole.
std::string twoRingsCapture() {
  std::string text;
  auto ring = [&](unsigned first, unsigned last) {
    for (unsigned s = first; s <= last; ++s) {
      const unsigned before = s == first ? last : s - 1;
      const unsigned after = s == last ? first : s + 1;
      text += std::to_string(s) + " " + std::to_string(before) + " " + std::to_string(after);
      text += s == first ? " 1\n" : "\n";
    }
  };
  text += "1 2 700\n";
  ring(2, 601);
  ring(700, 1000);
  return text;
}

// The report is a named pipe with the smallest buffer, which the test stops
// reading, so the run blocks in the middle of an entry until the interrupt
// arrives. What reached the report then is the start of the full report, cut
// at the end of a line.
TEST(Interrupt, DuringTheReportLeavesWholeLines) {
  TempDir work;
  writeFileBytes(work.file("sectors.txt"), twoRingsCapture());
  const std::vector<std::string> arguments = {"/sectfile:sectors.txt", "/unisize:1000", "/max:700",
                                              "/q"};
  std::vector<std::string> whole = arguments;
  whole.push_back("/outfile:whole.lst");
  ASSERT_EQ(runProgram(COVESCAN32_PATH, whole, work.path()).exitCode, 0);
  const std::string full = readFileBytes(work.file("whole.lst"));
  ASSERT_GT(full.size(), 32U << 10);

  ASSERT_EQ(mkfifo(work.file("cut.lst").c_str(), 0600), 0);
  std::vector<std::string> cut = arguments;
  cut.push_back("/outfile:cut.lst");
  // The reading end is opened (without waiting for a writer) and given the
  // smallest buffer before the run starts: once the run has written more
  // than a page, the system refuses to shrink the buffer. A machine whose
  // pipes already use up the user's share of pipe memory refuses to resize
  // but then hands out pipes of a page or two, which serve as well: the
  // report is many times larger.
  const int report = open(work.file("cut.lst").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(report, 0);
  if (fcntl(report, F_SETPIPE_SZ, 4096) < 0) {
    ASSERT_LE(fcntl(report, F_GETPIPE_SZ), 8192);
  }
  ASSERT_EQ(fcntl(report, F_SETFL, fcntl(report, F_GETFL) & ~O_NONBLOCK), 0);
  RunningProgram child = startProgram(COVESCAN32_PATH, cut, work.path());
  std::string received;
  std::string seen;
  ASSERT_TRUE(readUntil(child.output, seen, "Writing bubbles..."));
  // The report has begun; a short read leaves the pipe's next filling
  // mid-write.
  char start[100];
  const ssize_t got = read(report, start, sizeof start);
  ASSERT_GT(got, 0);
  received.assign(start, static_cast<std::size_t>(got));
  // Time for the run to fill the pipe again and block inside a line.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(child.pid, SIGINT);
  received = readRest(report, received);
  const std::string output = readRest(child.output, seen);
  close(report);
  close(child.output);
  EXPECT_EQ(waitForProgram(child), 1);
  EXPECT_TRUE(output.ends_with("Writing bubbles...\n\nAborting.\n")) << output;
  ASSERT_LT(received.size(), full.size());
  EXPECT_EQ(received, full.substr(0, received.size()));
  EXPECT_TRUE(received.ends_with("\n"));
}

TEST(RedirectedOutput, HoldsNoEscapeSequence) {
  TempDir work;
  writeFileBytes(work.file("sectors.txt"), "1 2 3\n2 1 3\n3 1 2\n");
  for (const char* program : {COVESCAN32_PATH, COVESCAN_PATH}) {
    ProcessResult ok = runProgram(program, {"/unisize:100", "/sectfile:sectors.txt"}, work.path());
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
    EXPECT_EQ(ok.output.find('\033'), std::string::npos);
    ProcessResult failed = runProgram(program, {"/sectfile:missing.txt"}, work.path());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.output.find('\033'), std::string::npos);
  }
}

}  // namespace

}  // namespace covescope
