// Hostile inputs to whole runs: captures with control bytes, huge lines, huge
// numbers and a million lines; databases of random bytes, cut short or from
// another universe; TWX exports of random records, cut short or of no export
// at all; an interrupt in the middle of the database write. Each case
// states the exact console text and exit code a player gets.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/usage.h"
#include "universe/binary_database.h"

namespace covescope {

namespace {

using namespace std::string_literals;

const char* const PROGRAMS[] = {COVESCAN32_PATH, COVESCAN_PATH};

const std::string READING_SECTORS = "\nReading sector warp data...";
const std::string READING_DATABASE = "\nReading binary sector data...";
const std::string UPDATE_TAIL =
    "\n\nSorting outgoing warps...\n\nWriting CIM-style sector output...\n";

std::string sectorDataError(std::uint64_t line, const std::string& text,
                            const std::string& detail) {
  return "\n\nBad sector data on line " + std::to_string(line) + ": " + text + "\n\n" + detail +
         "\n";
}

const std::string NOT_AN_INTEGER = "Not a valid integer.";
const std::string EXCEEDS_1000 = "Exceeds number of sectors (1000).";
const std::string NOT_VALID = "\n\nSpecified binary file is not valid.\n";
const std::string TOO_FEW_SECTORS = "\n\nSpecified binary file has too few sectors.\n";

std::size_t filesIn(const std::string& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++n;
  }
  return n;
}

// Reads a capture quietly and lists what it added as CIM-style lines.
struct CaptureRun {
  ProcessResult result;
  std::string listing;
};

CaptureRun readCapture(const std::string& capture, const std::vector<std::string>& options = {}) {
  TempDir work;
  writeFileBytes(work.file("sectors.txt"), capture);
  std::vector<std::string> arguments = {"/q", "/update", "/sectfile:sectors.txt",
                                        "/cimoutfile:cim.txt"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  CaptureRun run;
  run.result = runProgram(COVESCAN32_PATH, arguments, work.path());
  run.listing = readFileBytes(work.file("cim.txt"));
  return run;
}

TEST(HostileCapture, ControlBytesStayInsideTheirTokens) {
  // Only the blank separates tokens: a tab, NUL, backspace, form feed or a
  // carriage return inside a line belongs to its token, and a number token
  // ends at its first character that is not a digit.
  const std::string capture =
      "\x1b[2J\x1b[H junk 5\r\n"  // a heading of escape codes
      "5\t6 7\r\n"                // "5\t6" reads as 5
      "7 5\0 8\b\r\n"             // "5\0" and "8\b"
      "8\f 7\r\n"
      "\0 9\r\n"  // a NUL heading
      "9 8\r 7\r\n"s;
  CaptureRun run = readCapture(capture);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.result.output, READING_SECTORS + UPDATE_TAIL);
  EXPECT_EQ(run.listing,
            "    5    7\n"
            "    7    5    8\n"
            "    8    7\n"
            "    9    7    8\n");

  // A token that is a NUL byte alone is no number; the message shows it in
  // caret notation.
  run = readCapture("1 2\n7 \0 8\n"s);
  EXPECT_EQ(run.result.exitCode, 2);
  EXPECT_EQ(run.result.output, READING_SECTORS + sectorDataError(2, "^@", NOT_AN_INTEGER));
}

// Input never drives the terminal: whatever a message echoes (a capture line,
// an option value, a file name) shows its control characters, the tab apart,
// in caret notation on standard output and standard error alike.
TEST(HostileCapture, MessagesShowControlCharactersInCaretNotation) {
  const std::string usage = expectedUsage(true);
  struct Case {
    const char* name;
    std::string capture;  // sectors.txt, when the run reads it
    std::vector<std::string> arguments;
    int exitCode;
    std::string output;
    std::string errors;
  };
  const Case cases[] = {
      {"a warp that colours the screen",
       "5 \x1b[31mred\x1b[0m\r\n",
       {"/q", "/sectfile:sectors.txt"},
       2,
       READING_SECTORS + sectorDataError(1, "^[[31mred^[[0m", NOT_AN_INTEGER),
       "covescan32: sectors.txt:1: '^[[31mred^[[0m' is not a sector number\n"},
      {"a sector number beyond the universe with a bell and DEL",
       "9999\a\x7f\t2\n",
       {"/q", "/sectfile:sectors.txt"},
       2,
       READING_SECTORS + sectorDataError(1, "9999^G^?\t2", EXCEEDS_1000),
       "covescan32: sectors.txt:1: sector 9999^G^?\t2 is beyond the universe of 1000 sectors; "
       "give /unisize:N\n"},
      {"a port line that clears the screen",
       "5\x1b[2J -%\n",
       {"/q", "/sectfile:/dev/null", "/portfile:sectors.txt"},
       2,
       "\nReading sector warp data...\n\nReading port data...\n\nBad port data on line 1: "
       "5^[[2J\n\nMalformed port string.\n",
       "covescan32: /dev/null: no line was taken as a sector listing line (the first line is "
       "empty)\n"
       "covescan32: sectors.txt:1: malformed port line: three commodity fields, each ended by %, "
       "are expected\n"},
      {"a warning quoting the first line",
       "\x1b[2J\x1b[H\n",
       {"/q", "/update", "/sectfile:sectors.txt"},
       0,
       READING_SECTORS + "\n\nSorting outgoing warps...\n",
       "covescan32: sectors.txt: no line was taken as a sector listing line; the first line is: "
       "^[[2J^[[H\n"},
      {"a file name with ESC, CR and LF",
       "",
       {"/q", "/sectfile:no\x1b[1A\r\nsuch"},
       1,
       usage + "\nBad sector data filename: no^[[1A^M^Jsuch\n",
       "covescan32: no^[[1A^M^Jsuch: cannot open sector capture: No such file or directory\n"},
      {"an option value",
       "",
       {"/min:\x1b]0;title\x07"},
       1,
       usage + "\nInvalid minimum number of sectors: ^[]0;title^G\n",
       ""},
      {"an unknown option",
       "",
       {"/\x1b[H\x1b[J"},
       1,
       usage + "\nInvalid parameter: ^[[H^[[J\n\n",
       ""},
      {"bytes from 128 up are left as they are",
       "5 \xc3\xa9\n",
       {"/q", "/sectfile:sectors.txt"},
       2,
       READING_SECTORS + sectorDataError(1, "\xc3\xa9", NOT_AN_INTEGER),
       "covescan32: sectors.txt:1: '\xc3\xa9' is not a sector number\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    writeFileBytes(work.file("sectors.txt"), c.capture);
    ProcessResult run = runProgram(COVESCAN32_PATH, c.arguments, work.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, c.errors);
  }
}

TEST(HostileCapture, LinesOfSeveralMegabytesAreReadWhole) {
  CaptureRun run = readCapture("5" + std::string(5'000'000, ' ') + "6\r\n6 5\r\n");
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.result.output, READING_SECTORS + UPDATE_TAIL);
  EXPECT_EQ(run.listing, "    5    6\n    6    5\n");

  const std::string junk(3'000'000, 'x');
  run = readCapture("5 6\n6 " + junk + "\n");
  EXPECT_EQ(run.result.exitCode, 2);
  EXPECT_EQ(run.result.output, READING_SECTORS + sectorDataError(2, junk, NOT_AN_INTEGER));
}

TEST(HostileCapture, AMillionLinesAreCountedBeyondSixteenBits) {
  // 1000 sectors in a ring, each line repeated a thousand times.
  std::string capture;
  constexpr unsigned LINES = 1'000'000;
  capture.reserve(std::size_t{LINES} * 10);
  for (unsigned k = 0; k < LINES; ++k) {
    capture += std::to_string(k % 1000 + 1) + " " + std::to_string((k + 1) % 1000 + 1) + "\n";
  }
  std::string ring;
  for (unsigned s = 1; s <= 1000; ++s) {
    char line[16];
    std::snprintf(line, sizeof line, " %4u %4u\n", s, s % 1000 + 1);
    ring += line;
  }
  CaptureRun run = readCapture(capture);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.result.output, READING_SECTORS + UPDATE_TAIL);
  EXPECT_EQ(run.listing, ring);

  run = readCapture(capture + "5 0\n");
  EXPECT_EQ(run.result.exitCode, 2);
  EXPECT_EQ(run.result.output, READING_SECTORS + sectorDataError(1'000'001, "0", NOT_AN_INTEGER));
}

// A number outside 0..65535 is no sector of any universe, whatever the
// universe's size: none wraps round to a small sector number.
TEST(HostileCapture, NumbersBeyondEverySectorAreBeyondTheUniverse) {
  const std::string nines(300, '9');
  const std::string exceeds65535 = "Exceeds number of sectors (65535).";
  struct Case {
    std::string capture;
    std::string output;  // after the reading label
  };
  const Case cases[] = {
      {std::string(300, '0') + "5 " + nines + "\n", sectorDataError(1, nines, exceeds65535)},
      {"65537 2\n", sectorDataError(1, "65537", exceeds65535)},  // once read as sector 1
      {"5 65536\n", sectorDataError(1, "65536", exceeds65535)},  // once read as 0
      {"5 4294967301\n", sectorDataError(1, "4294967301", exceeds65535)},
      {"heading\n-5 2\n", sectorDataError(2, "-5", exceeds65535)},
      {"5 -65531\n", sectorDataError(1, "-65531", exceeds65535)},  // once read as 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capture.substr(0, 20));
    const CaptureRun run = readCapture(c.capture, {"/unisize:65535"});
    EXPECT_EQ(run.result.exitCode, 2);
    EXPECT_EQ(run.result.output, READING_SECTORS + c.output);
  }
  // Leading zeros change nothing.
  const CaptureRun run = readCapture(std::string(300, '0') + "5 000065535\n", {"/unisize:65535"});
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.result.output, READING_SECTORS + UPDATE_TAIL);
  EXPECT_EQ(run.listing, "     5 65535\n");
}

// No option value wraps into its field: one that does not fit is refused
// with the option's own error and the value as typed, before anything is
// read or written; digits followed by other text count as the digits, with a
// warning.
TEST(HostileOptions, NoValueWrapsIntoItsField) {
  const std::string zeros(230, '0');
  const std::string nines(230, '9');
  struct Case {
    std::string argument;
    std::string message;  // after the usage; empty = accepted
    std::string errors;
  };
  const Case cases[] = {
      {"/unisize:70000", "\nInvalid number of sectors: 70000\n", ""},  // once 4464
      {"/unisize:65636", "\nInvalid number of sectors: 65636\n", ""},  // once 100
      {"/unisize:1" + zeros, "\nInvalid number of sectors: 1" + zeros + "\n", ""},
      {"/min:-1", "\nInvalid minimum number of sectors: -1\n", ""},  // once 65535
      {"/max:" + nines, "\nInvalid maximum number of sectors: " + nines + "\n", ""},
      {"/maxent:257", "\nInvalid maximum number of entrances: 257\n", ""},  // once 1
      {"/maxbub:4294967296", "\nInvalid maximum number of bubbles: 4294967296\n", ""},
      {"/maxbub:1" + zeros, "\nInvalid maximum number of bubbles: 1" + zeros + "\n", ""},
      {"/pclass:4294967297", "\nInvalid priority class: 4294967297\n", ""},  // once 1
      {"/pdelta:4294967297", "\nInvalid priority delta: 4294967297\n", ""},  // once 1
      {"/stardock:-3", "\nInvalid sector number: -3\n", ""},
      {"/class0:65537", "\nInvalid sector number: 65537\n", ""},  // once 1
      {"/zap:-65534", "\nInvalid sector number: -65534\n", ""},   // once 2
      {"/from:1" + zeros, "\nInvalid sector number: 1" + zeros + "\n", ""},
      {"/find:65538", "\nInvalid sector number: 65538\n", ""},
      // Beyond the range of a float, and below its smallest value.
      {"/entmult:2" + zeros, "\nInvalid entrance multiplier: 2" + zeros + "\n", ""},
      {"/entmult:0." + zeros + "2", "\nInvalid entrance multiplier: 0." + zeros + "2\n", ""},
      {"/entmult:2." + zeros + "1", "", ""},
      {"/min:" + zeros + "6", "", ""},
      {"/maxbub:4294967295", "", ""},
      {"/min:3abc", "", "covescan32: /min:3abc: the text after 3 was ignored\n"},
      {"-MAX:+20 ", "", "covescan32: -MAX:+20 : the text after +20 was ignored\n"},
  };
  const std::string usage = expectedUsage(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument.substr(0, 30));
    TempDir work;
    writeFileBytes(work.file("sectors.txt"), "1 2\n2 1\n");
    ProcessResult run = runProgram(
        COVESCAN32_PATH,
        {"/q", "/update", "/sectfile:sectors.txt", "/cimoutfile:cim.txt", c.argument}, work.path());
    EXPECT_EQ(run.errors, c.errors);
    if (c.message.empty()) {
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.output, READING_SECTORS + UPDATE_TAIL);
    } else {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.output, usage + c.message);
      EXPECT_EQ(filesIn(work.path()), 1U);  // nothing was written
    }
  }
}

TEST(HostileCapture, AnEndlessLineEndsAsAReadError) {
  // A capture without a line end (here an endless one) would be one line that
  // grows without bound; past the longest line a capture may hold, the input
  // counts as failing, with no memory limit needed to stop it.
  TempDir work;
  ProcessResult run = runProgram(COVESCAN32_PATH, {"/q", "/sectfile:/dev/zero"}, work.path());
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(run.output, READING_SECTORS + "\n\nError reading sector file.\n");
  // Standard error names the limit, and the line that passed it.
  EXPECT_EQ(run.errors,
            "covescan32: /dev/zero: cannot read the file: line 1 is longer than 16777216 bytes, "
            "the most a capture line may hold\n");
  ProcessResult ports = runProgram(
      COVESCAN32_PATH, {"/q", "/sectfile:/dev/null", "/portfile:/dev/zero"}, work.path());
  EXPECT_EQ(ports.exitCode, 4);
  EXPECT_EQ(ports.output.substr(ports.output.size() - 2), "\n\n");
}

// --- Binary databases ----------------------------------------------------

std::string databaseHeader(std::uint16_t sectors) {
  std::string header(DATABASE_HEADER_SIZE, '\0');
  encodeDatabaseHeader(reinterpret_cast<std::uint8_t*>(header.data()),
                       currentDatabaseHeader(sectors));
  return header;
}

// Records of random bytes; the generator is fully specified by the standard,
// so the image is the same on every machine.
std::string randomRecords(std::uint32_t count, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::string records(DATABASE_RECORD_SIZE * count, '\0');
  for (char& byte : records) {
    byte = static_cast<char>(generator() & 0xFF);
  }
  return records;
}

TEST(HostileDatabase, RandomRecordsBehindAValidHeader) {
  // In 1000 sectors: the first warp place holding a number above 1000 stops
  // the run, with its record as the line.
  const std::string image1000 = databaseHeader(1000) + randomRecords(1000, 2024);
  std::uint32_t badRecord = 0;
  unsigned badWarp = 0;
  for (std::uint32_t k = 1; k <= 1000 && badRecord == 0; ++k) {
    const DatabaseRecord record = decodeDatabaseRecord(
        reinterpret_cast<const std::uint8_t*>(image1000.data()) + databaseRecordOffset(k));
    for (std::uint16_t warp : record.warps) {
      if (warp > 1000) {
        badRecord = k;
        badWarp = warp;
        break;
      }
    }
  }
  ASSERT_NE(badRecord, 0U);
  for (const char* program : PROGRAMS) {
    TempDir work;
    writeFileBytes(work.file("db.bin"), image1000);
    ProcessResult run = runProgram(program, {"/q", "/binfile:db.bin"}, work.path());
    EXPECT_EQ(run.exitCode, 2) << program;
    EXPECT_EQ(run.output,
              READING_DATABASE + sectorDataError(badRecord, std::to_string(badWarp), EXCEEDS_1000))
        << program;
    EXPECT_EQ(readFileBytes(work.file("db.bin")), image1000);
  }

  // In 65535 sectors every warp number exists: the whole run goes through,
  // with explored bytes and port classes no program ever wrote, and the
  // database, read alone for a search, is left as it was.
  const std::string image = databaseHeader(65535) + randomRecords(65535, 7);
  for (const char* program : PROGRAMS) {
    TempDir work;
    writeFileBytes(work.file("db.bin"), image);
    ProcessResult run = runProgram(program,
                                   {"/q", "/binfile:db.bin", "/ports", "/min:2", "/max:10",
                                    "/fromsd", "/fromc0", "/fromterra"},
                                   work.path());
    EXPECT_EQ(run.exitCode, 0) << program << run.output;
    const std::string start = READING_DATABASE +
                              "\n\nSetting sector one-way warp status...\n"
                              "\nProspecting for potential bubbles...\n";
    EXPECT_EQ(run.output.substr(0, start.size()), start) << program;
    EXPECT_NE(run.output.find("\nNumber of bubbles found: "), std::string::npos) << program;
    const std::string end = "\n\nCalculating distances and writing bubbles...\n";
    ASSERT_GE(run.output.size(), end.size());
    EXPECT_EQ(run.output.substr(run.output.size() - end.size()), end) << program;
    EXPECT_EQ(readFileBytes(work.file("db.bin")), image);
  }
}

// A database of 1000 sectors written by the program itself.
std::string writeDatabase(const TempDir& work, std::uint16_t sectors) {
  writeFileBytes(work.file("first.txt"), "1 2 3\n2 1\n3 1 2\n");
  ProcessResult first = runProgram(COVESCAN32_PATH,
                                   {"/q", "/update", "/unisize:" + std::to_string(sectors),
                                    "/binfile:db.bin", "/sectfile:first.txt"},
                                   work.path());
  EXPECT_EQ(first.exitCode, 0) << first.output;
  return readFileBytes(work.file("db.bin"));
}

TEST(HostileDatabase, CutShortInsideARecordOrTheHeader) {
  struct Case {
    std::size_t length;
    std::string output;
  };
  const Case cases[] = {
      {databaseRecordOffset(501) + 7, READING_DATABASE + TOO_FEW_SECTORS},   // inside record 501
      {databaseRecordOffset(1001) - 1, READING_DATABASE + TOO_FEW_SECTORS},  // one byte short
      {10, NOT_VALID},                                                       // inside the header
  };
  for (const Case& c : cases) {
    for (const char* program : PROGRAMS) {
      TempDir work;
      const std::string cut = writeDatabase(work, 1000).substr(0, c.length);
      writeFileBytes(work.file("db.bin"), cut);
      writeFileBytes(work.file("more.txt"), "4 5\n5 4\n");
      ProcessResult run = runProgram(
          program, {"/q", "/update", "/binfile:db.bin", "/sectfile:more.txt"}, work.path());
      EXPECT_EQ(run.exitCode, 4) << program << " " << c.length;
      EXPECT_EQ(run.output, c.output) << program << " " << c.length;
      EXPECT_EQ(readFileBytes(work.file("db.bin")), cut);
    }
  }
}

TEST(HostileDatabase, AuxiliaryFromAnotherUniverseSizeIsRefused) {
  for (const std::uint16_t auxSectors : {100, 999, 1001, 5000, 65535}) {
    for (const char* program : PROGRAMS) {
      TempDir work;
      const std::string main = writeDatabase(work, 1000);
      writeFileBytes(work.file("aux.bin"),
                     databaseHeader(auxSectors) + std::string(std::size_t{16} * auxSectors, '\0'));
      ProcessResult run = runProgram(
          program, {"/q", "/update", "/binfile:db.bin", "/auxbinfile:aux.bin"}, work.path());
      EXPECT_EQ(run.exitCode, 4) << program << " " << auxSectors;
      EXPECT_EQ(run.output, NOT_VALID) << program << " " << auxSectors;
      EXPECT_EQ(readFileBytes(work.file("db.bin")), main);
    }
  }
}

// --- TWX export files --------------------------------------------------------

const std::string READING_TWX = "\nReading TWX export data...";
const std::string TWX_NOT_VALID = "\n\nSpecified TWX export file is not valid.\n";

std::uint32_t bigWord(const std::string& bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

void putBigWord(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  }
}

// Sets the checksum field so that the words of the export XOR to zero.
void setChecksum(std::string& bytes) {
  putBigWord(bytes, 32, 0);
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < bytes.size(); at += 4) {
    sum ^= bigWord(bytes, at);
  }
  putBigWord(bytes, 32, sum);
}

// An export of `sectors` random records behind a valid header, its checksum
// set so that the file passes every test. The header names no Sol, Alpha
// Centauri or Rylos, and the Stardock given (-1: none).
std::string randomExport(std::uint32_t sectors, std::uint32_t seed, std::int32_t stardock = -1) {
  std::mt19937 generator(seed);
  std::string bytes(256 + 96 * static_cast<std::size_t>(sectors), '\0');
  for (std::size_t i = 256; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(generator() & 0xFF);
  }
  bytes.replace(0, 4, "TWEX");
  bytes[11] = 1;                                         // version
  bytes[14] = static_cast<char>((sectors >> 8) & 0xFF);  // sector count
  bytes[15] = static_cast<char>(sectors & 0xFF);
  for (std::size_t at = 16; at < 32; ++at) {
    bytes[at] = '\xFF';
  }
  putBigWord(bytes, 16, static_cast<std::uint32_t>(stardock));
  setChecksum(bytes);
  return bytes;
}

TEST(HostileTwx, RandomRecordsBehindAValidHeader) {
  // Every warp place up to the first 0 holding a number outside 1..1000 is
  // skipped and counted; whatever the info codes and the other fields hold,
  // the run goes through.
  const std::string bytes = randomExport(1000, 99);
  std::uint32_t outside = 0;
  for (std::size_t k = 0; k < 1000; ++k) {
    for (std::size_t place = 0; place < 6; ++place) {
      const auto warp = static_cast<std::int32_t>(bigWord(bytes, 256 + 96 * k + 40 + 4 * place));
      if (warp == 0) {
        break;
      }
      outside += warp < 1 || warp > 1000 ? 1 : 0;
    }
  }
  ASSERT_GT(outside, 5000U);
  // The header names no Stardock: of the records of info 9 the last read is
  // the Stardock, and the other loses the class.
  std::vector<std::size_t> stardocks;
  for (std::size_t k = 1; k <= 1000; ++k) {
    if (bytes[256 + 96 * (k - 1)] == 9) {
      stardocks.push_back(k);
    }
  }
  ASSERT_EQ(stardocks.size(), 2U);
  const std::string stardockWarning =
      ": game.twx: sector " + std::to_string(stardocks[1]) + " is kept as the Stardock; sector " +
      std::to_string(stardocks[0]) + ", also marked as the Stardock, has no port now\n";
  const char* names[] = {"covescan32", "covescan"};
  for (int p = 0; p < 2; ++p) {
    TempDir work;
    writeFileBytes(work.file("game.twx"), bytes);
    ProcessResult run = runProgram(
        PROGRAMS[p], {"/q", "/twxfile:game.twx", "/ports", "/fromsd", "/fromc0"}, work.path());
    EXPECT_EQ(run.exitCode, 0) << PROGRAMS[p] << run.output;
    EXPECT_EQ(run.output.substr(0, READING_TWX.size()), READING_TWX) << PROGRAMS[p];
    EXPECT_EQ(run.errors, std::string(names[p]) + ": game.twx: skipped " + std::to_string(outside) +
                              " warps to sectors outside the universe of 1000 sectors\n" +
                              names[p] + stardockWarning);
  }
}

// A proxy writes 65535 (or 0) for a Stardock it has not found: in its export
// of a 65535-sector universe that makes no Stardock, and sector 65535 keeps
// its own port.
TEST(HostileTwx, AHeaderStardockOf65535IsNotSet) {
  for (const std::uint32_t header : {65535U, 0U}) {
    SCOPED_TRACE(header);
    std::string bytes(256 + 96 * std::size_t{65535}, '\0');
    bytes.replace(0, 4, "TWEX");
    putBigWord(bytes, 8, 1);
    putBigWord(bytes, 12, 65535);
    putBigWord(bytes, 16, header);
    for (std::size_t at = 20; at < 32; ++at) {
      bytes[at] = '\xFF';
    }
    for (std::size_t k = 1; k <= 65535; ++k) {
      bytes[256 + 96 * (k - 1)] = 11;  // not seen
    }
    const std::size_t last = 256 + 96 * std::size_t{65534};
    bytes[last] = 3;  // a port of class 3 (SBB), warping to sector 1
    bytes[last + 39] = 1;
    putBigWord(bytes, last + 40, 1);
    setChecksum(bytes);

    TempDir work;
    writeFileBytes(work.file("proxy.twx"), bytes);
    ProcessResult run = runProgram(
        COVESCAN32_PATH, {"/q", "/update", "/twxfile:proxy.twx", "/binfile:db.bin"}, work.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.errors, "covescan32: db.bin: creating new database\n");
    const std::string database = readFileBytes(work.file("db.bin"));
    ASSERT_EQ(database.size(), databaseRecordOffset(65536));
    std::size_t stardocks = 0;
    for (std::uint32_t k = 1; k <= 65535; ++k) {
      stardocks += database[databaseRecordOffset(k) + DATABASE_RECORD_PORT_CLASS] == 9 ? 1 : 0;
    }
    EXPECT_EQ(stardocks, 0U);
    EXPECT_EQ(database[databaseRecordOffset(65535) + DATABASE_RECORD_PORT_CLASS], 3);
  }
}

TEST(HostileTwx, FilesThatAreNoExportStopBeforeAnythingIsWritten) {
  const std::string valid = randomExport(1000, 5);
  std::string hugeClaim = valid.substr(0, 300);
  hugeClaim[14] = '\xFF';  // 65535 sectors claimed by 300 bytes
  hugeClaim[15] = '\xFF';
  struct Case {
    const char* name;
    std::string file;  // written to game.twx unless a path is given
    const char* path;
    const char* cause;
  };
  const Case cases[] = {
      {"cut inside a record", valid.substr(0, 256 + 96 * 600 + 50), nullptr,
       "the file ends after 600 whole sector records, before the last"},
      {"a size the file cannot hold", hugeClaim, nullptr,
       "the file ends after 0 whole sector records, before the last"},
      {"endless zeros", "", "/dev/zero", "not a TWX export file: it does not begin with \"TWEX\""},
      {"empty", "", "/dev/null", "not a TWX export file: it does not begin with \"TWEX\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    writeFileBytes(work.file("game.twx"), c.file);
    writeFileBytes(work.file("sectors.txt"), "1 2\n2 1\n");
    const std::string path = c.path != nullptr ? c.path : "game.twx";
    ProcessResult run =
        runProgram(COVESCAN32_PATH,
                   {"/q", "/update", "/sectfile:sectors.txt", "/binfile:db.bin", "/twxfile:" + path,
                    "/twxoutfile:out.twx", "/cimoutfile:cim.txt"},
                   work.path());
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.output, TWX_NOT_VALID);
    EXPECT_EQ(run.errors, "covescan32: " + path + ": " + c.cause + "\n");
    // game.twx and sectors.txt: no output was begun.
    EXPECT_EQ(filesIn(work.path()), 2U);
  }
}

TEST(HostileTwx, AnExportGoesToADeviceAsItIs) {
  TempDir work;
  writeFileBytes(work.file("sectors.txt"), "1 2\n2 1\n");
  ProcessResult fine =
      runProgram(COVESCAN32_PATH,
                 {"/q", "/update", "/sectfile:sectors.txt", "/twxoutfile:/dev/null"}, work.path());
  EXPECT_EQ(fine.exitCode, 0) << fine.output;
  EXPECT_EQ(fine.output,
            READING_SECTORS + "\n\nSorting outgoing warps...\n\nWriting TWX export data...\n");
  // A device that takes nothing: the write fails, and says so.
  ProcessResult full =
      runProgram(COVESCAN32_PATH,
                 {"/q", "/update", "/sectfile:sectors.txt", "/twxoutfile:/dev/full"}, work.path());
  EXPECT_EQ(full.exitCode, 4);
  EXPECT_EQ(full.output, READING_SECTORS +
                             "\n\nSorting outgoing warps...\n\nWriting TWX export data..."
                             "\n\nError writing to TWX export file.\n");
  EXPECT_EQ(filesIn(work.path()), 1U);
}

// The TWX writer never writes what the TWX reader refuses or changes: every
// universe the hostile inputs above build is written as an export, read back
// and written again, which must give the same file and the same listing.
TEST(HostileTwx, EveryHostileUniverseComesBackFromItsExport) {
  // Two Stardock records in one database, each with a warp.
  std::string twoStardocks = databaseHeader(1000) + std::string(16 * 1000, '\0');
  for (const std::size_t k : {10U, 20U}) {
    DatabaseRecord record;
    record.explored = 1;
    record.portClass = 9;
    record.warps[0] = static_cast<std::uint16_t>(k + 1);
    encodeDatabaseRecord(reinterpret_cast<std::uint8_t*>(twoStardocks.data()) +
                             databaseRecordOffset(static_cast<std::uint32_t>(k)),
                         record);
  }
  std::string millionLines;
  for (unsigned k = 0; k < 100'000; ++k) {
    millionLines += std::to_string(k % 1000 + 1) + " " + std::to_string((k + 1) % 1000 + 1) + "\n";
  }
  struct Case {
    const char* name;
    std::string file;  // written to the input's name
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"control bytes in a capture",
       "\x1b[2J\x1b[H junk 5\r\n5\t6 7\r\n7 5\0 8\b\r\n8\f 7\r\n"s,
       {"/sectfile:input"}},
      {"a line of megabytes",
       "5" + std::string(3'000'000, ' ') + "6\r\n6 5\r\n",
       {"/sectfile:input"}},
      {"a ring of many lines", millionLines, {"/sectfile:input"}},
      {"numbers up to the last sector",
       std::string(300, '0') + "5 000065535\n",
       {"/sectfile:input", "/unisize:65535"}},
      {"random records of 65535 sectors",
       databaseHeader(65535) + randomRecords(65535, 7),
       {"/binfile:input"}},
      {"two Stardocks in a database", twoStardocks, {"/binfile:input"}},
      {"random TWX records", randomExport(1000, 99), {"/twxfile:input"}},
      {"random TWX records of 65535 sectors, the header's Stardock not set",
       randomExport(65535, 11, 65535),
       {"/twxfile:input"}},
      {"random TWX records, the header naming the Stardock",
       randomExport(1000, 12, 500),
       {"/twxfile:input"}},
  };
  const auto fixedTime = [] { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); };
  for (const Case& c : cases) {
    for (const char* program : PROGRAMS) {
      SCOPED_TRACE(std::string(c.name) + ", " + program);
      TempDir work;
      writeFileBytes(work.file("input"), c.file);
      std::vector<std::string> first = {"/q", "/update", "/twxoutfile:first.twx",
                                        "/cimoutfile:first.txt"};
      first.insert(first.end(), c.arguments.begin(), c.arguments.end());
      const ProcessResult written = runProgram(program, first, work.path(), fixedTime);
      ASSERT_EQ(written.exitCode, 0) << written.output << written.errors;

      const ProcessResult back = runProgram(program,
                                            {"/q", "/update", "/twxfile:first.twx",
                                             "/twxoutfile:second.twx", "/cimoutfile:second.txt"},
                                            work.path(), fixedTime);
      EXPECT_EQ(back.exitCode, 0) << back.output;
      // Nothing to warn of: one Stardock, and no warp outside the universe.
      EXPECT_EQ(back.errors, "");
      EXPECT_TRUE(readFileBytes(work.file("first.twx")) == readFileBytes(work.file("second.twx")));
      EXPECT_TRUE(readFileBytes(work.file("first.txt")) == readFileBytes(work.file("second.txt")));
    }
  }
}

// --- An interrupt during the database write ------------------------------

// A child whose standard output is a pipe of one page: once the test stops
// reading, the child blocks in its next console write. That holds a run at a
// known point without any timing guess.
// Reads one byte at a time until `marker` has been read, so that nothing after
// it is taken out of the pipe. False if the output ends first.
bool readThrough(int fd, std::string& seen, const std::string& marker) {
  char byte;
  while (seen.size() < marker.size() ||
         seen.compare(seen.size() - marker.size(), marker.size(), marker) != 0) {
    if (read(fd, &byte, 1) != 1) {
      return false;
    }
    seen += byte;
  }
  return true;
}

// Waits until the child is blocked writing to the pipe: what the pipe holds
// stops growing while the child sleeps. (How much a pipe of one page takes
// before a writer blocks depends on where the reader stopped in the page.)
bool waitForBlockedWriter(pid_t pid, int fd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int last = -1;
  int stableRounds = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int queued = 0;
    if (ioctl(fd, FIONREAD, &queued) != 0) {
      return false;
    }
    const std::string stat = readFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    const bool sleeping =
        paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
    stableRounds = queued > 0 && queued == last && sleeping ? stableRounds + 1 : 0;
    last = queued;
    if (stableRounds >= 10) {
      return true;
    }
  }
  return false;
}

std::string readAll(int fd, std::string seen) {
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  return seen;
}

TEST(HostileInterrupt, DuringTheDatabaseWriteLeavesTheOldDatabase) {
  // 65535 records: the write shows its counter 655 times, far more than the
  // page of pipe, so the child is held inside the write.
  const std::string label = "\nWriting binary data for sector: ";
  for (const char* program : PROGRAMS) {
    TempDir work;
    const std::string old = writeDatabase(work, 65535);
    ASSERT_EQ(old.size(), 16U * 65536U);
    writeFileBytes(work.file("more.txt"), "4 5 6\n5 4\n6 4\n");
    ASSERT_EQ(filesIn(work.path()), 3U);

    // The smallest pipe the system allows (a page).
    RunningProgram child = startProgram(
        program, {"/update", "/binfile:db.bin", "/sectfile:more.txt"}, work.path(), {}, 4096);
    ASSERT_GT(child.pid, 0);
    std::string seen;
    const bool labelSeen = readThrough(child.output, seen, label);
    const bool blocked = labelSeen && waitForBlockedWriter(child.pid, child.output);
    kill(child.pid, SIGINT);
    const std::string output = readAll(child.output, seen);
    close(child.output);
    const int exitCode = waitForProgram(child);

    ASSERT_TRUE(labelSeen) << program << ": " << output;
    EXPECT_TRUE(blocked) << program;
    EXPECT_EQ(exitCode, 1) << program;
    const std::string tail = "\n\nAborting.\n";
    ASSERT_GE(output.size(), tail.size());
    EXPECT_EQ(output.substr(output.size() - tail.size()), tail) << program;
    // The interrupt came before the write ended: its counter never reached
    // the last sector.
    EXPECT_EQ(output.find("65535", output.find(label)), std::string::npos) << program;
    EXPECT_EQ(readFileBytes(work.file("db.bin")), old) << program;
    // db.bin, first.txt and more.txt: the temporary file is gone.
    EXPECT_EQ(filesIn(work.path()), 3U) << program;
  }
}

}  // namespace

}  // namespace covescope
