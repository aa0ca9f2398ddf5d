// A database write that fails must leave the player's database as it was.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/process.h"

namespace covescope {

namespace {

const std::string ERROR_TAIL = "\n\nError writing to binary sector file.\n";

// The size is tested first because the subtraction is unsigned: for a text shorter than the tail
// it would wrap, and compare would throw.
bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::size_t filesIn(const std::string& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++n;
  }
  return n;
}

// Each test starts from a database built by a real run from first.txt, with its bytes kept in
// original for comparison. more.txt holds the sectors 4 to 6 that a second run tries to add.
class DatabaseSave : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFileBytes(work.file("first.txt"), "1 2 3\r\n2 1\r\n3 1\r\n");
    ProcessResult first = runProgram(
        COVESCAN32_PATH, {"/q", "/update", "/binfile:db.bin", "/sectfile:first.txt"}, work.path());
    ASSERT_EQ(first.exitCode, 0) << first.output;
    original = readFileBytes(work.file("db.bin"));
    // A record takes 16 bytes, and the header fills the place of record 0: 1000 sectors give 1001
    // such blocks, and sector k starts at 16 * k.
    ASSERT_EQ(original.size(), 16U * 1001U);
    writeFileBytes(work.file("more.txt"), "4 5 6\r\n5 4\r\n6 4\r\n");
  }
  TempDir work;
  std::string original;
};

TEST_F(DatabaseSave, FileSizeLimitLeavesTheOldDatabaseIntact) {
  for (const char* program : {COVESCAN32_PATH, COVESCAN_PATH}) {
    ProcessResult run =
        runProgram(program, {"/update", "/binfile:db.bin", "/sectfile:more.txt"}, work.path(), [] {
          // Going over the size limit raises SIGXFSZ, which by default ends the process. Ignored,
          // it lets the write fail with an error instead, which the program has to handle. 4096
          // bytes is well below the 16016 the database needs.
          signal(SIGXFSZ, SIG_IGN);
          struct rlimit limit = {4096, 4096};
          setrlimit(RLIMIT_FSIZE, &limit);
        });
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_TRUE(endsWith(run.output, ERROR_TAIL)) << run.output;
    EXPECT_NE(run.output.find("\nWriting binary data for sector: "), std::string::npos);
    EXPECT_EQ(readFileBytes(work.file("db.bin")), original);
    // db.bin and the two captures: no temporary file is left behind.
    EXPECT_EQ(filesIn(work.path()), 3U);
  }
}

TEST_F(DatabaseSave, FolderThatCannotBeCreatedIsErrorBeforeTheLabel) {
  ProcessResult run = runProgram(
      COVESCAN32_PATH, {"/update", "/binfile:missing/db.bin", "/sectfile:more.txt"}, work.path());
  EXPECT_EQ(run.exitCode, 4);
  // Four backspaces let each count overwrite the one before. The sorting runs to its end before
  // the missing folder is noticed.
  EXPECT_TRUE(endsWith(run.output,
                       "\n\nSorting outgoing warps for sector:     \b\b\b\b 100"
                       "\b\b\b\b 200\b\b\b\b 300\b\b\b\b 400\b\b\b\b 500\b\b\b\b 600"
                       "\b\b\b\b 700\b\b\b\b 800\b\b\b\b 900\b\b\b\b1000\b\b\b\b1000\n" +
                           ERROR_TAIL))
      << run.output;
  EXPECT_EQ(run.output.find("Writing binary data"), std::string::npos);
}

TEST_F(DatabaseSave, SuccessfulWriteReplacesTheDatabase) {
  ProcessResult run = runProgram(
      COVESCAN32_PATH, {"/q", "/update", "/binfile:db.bin", "/sectfile:more.txt"}, work.path());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::string updated = readFileBytes(work.file("db.bin"));
  ASSERT_EQ(updated.size(), original.size());
  // Record 4 (offset 64) now holds the warps 5 and 6; records 1..3 are kept.
  EXPECT_EQ(updated.substr(0, 64), original.substr(0, 64));
  // The length is passed explicitly because the literal contains zero bytes, which would otherwise
  // end the string early. The warps are 16-bit numbers with the low byte first, from offset 4 of
  // the record.
  EXPECT_EQ(updated.substr(64, 16),
            std::string("\x01\x00\x00\x00\x05\x00\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16));
  EXPECT_EQ(filesIn(work.path()), 3U);
}

}  // namespace

}  // namespace covescope
