// The interrupt and what the programs leave in redirected output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/process.h"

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
// waits inside the reading phase until the interrupt arrives.
TEST(Interrupt, CtrlCPrintsAbortingAndExitsWithOne) {
  for (const char* program : {COVESCAN32_PATH, COVESCAN_PATH}) {
    TempDir work;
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
  }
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
