/*
 * Checks the binary sector database byte by byte: what the writer produces, which headers are
 * accepted, and how a read fills a universe. Most tests make an image in memory with emptyImage,
 * patch single records with setRecord, and read it back through readImage or, for a second source,
 * readInto. Failures are provoked inside runCapturingFatal, and the exit code and the whole
 * console text are compared. The fixture keeps the progress counter quiet so that it cannot mix
 * with those messages.
 */
#include "universe/binary_database.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/errors.h"
#include "base/version.h"
#include "support/test_support.h"

namespace covescope {

namespace {

// The messages are compared with everything printed, line breaks included, so extra output fails a
// test as surely as a wrong message.
const char* const INVALID = "\n\nSpecified binary file is not valid.\n";
const char* const TOO_FEW = "\n\nSpecified binary file has too few sectors.\n";
const char* const READ_ERROR = "\n\nError reading sector file.\n";
const char* const WRITE_ERROR = "\n\nError writing to binary sector file.\n";
const char* const TOO_MANY =
    "\n\nMore than 6 warps for a given sector were found.\n\n"
    "Either invalid plot data was provided, or the sources are from different\nuniverses.\n";

class BinaryDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Quiet mode holds back the progress counter but not the fatal messages, which the tests below
    // still expect on the console.
    setQuietConsole(true);
    prepareSectorCounter(1000);
  }
  void TearDown() override { setQuietConsole(false); }
};

std::string imageOf(const Universe& universe) {
  std::ostringstream out;
  // Takes whatever the writer prints, so an enclosing capture does not see it. The progress test
  // therefore calls the writer directly.
  ConsoleCapture quietConsole;
  writeBinaryDatabase(universe, out);
  return out.str();
}

// An image of `size` empty records, to be patched record by record.
std::string emptyImage(std::uint16_t size) {
  Universe universe;
  createUniverse(universe, size);
  return imageOf(universe);
}

// The pointer leads into the string's own storage, so it is good only until the string is resized
// or destroyed.
std::uint8_t* bytesAt(std::string& image, std::size_t offset) {
  return reinterpret_cast<std::uint8_t*>(image.data() + offset);
}

// Replaces the whole record of sector k, so a second call for the same sector leaves nothing of
// the first. warps may hold at most six numbers, the places a record has; zeros among them stay
// where they are put.
void setRecord(std::string& image, std::uint32_t k, std::uint8_t explored, std::uint8_t port,
               std::vector<std::uint16_t> warps = {}) {
  DatabaseRecord record;
  record.explored = explored;
  record.portClass = port;
  std::copy(warps.begin(), warps.end(), record.warps);
  encodeDatabaseRecord(bytesAt(image, databaseRecordOffset(k)), record);
}

// Reads into a fresh universe and drops the summary the read returns; a test that needs the
// summary calls readBinaryDatabase itself.
Universe readImage(std::uint16_t size, const std::string& image,
                   const DatabaseReadOptions& options = {}) {
  Universe universe;
  createUniverse(universe, size);
  std::istringstream in(image);
  readBinaryDatabase(universe, in, options);
  return universe;
}

// Reads on top of what the universe already holds, as a run does with a second database.
void readInto(Universe& universe, const std::string& image,
              const DatabaseReadOptions& options = {}) {
  std::istringstream in(image);
  readBinaryDatabase(universe, in, options);
}

// Takes any version and count, valid or not, so that tests can build headers the check has to
// refuse.
std::string headerBytes(std::uint8_t major, std::uint8_t minor, std::uint16_t count) {
  std::string h(DATABASE_HEADER_SIZE, '\0');
  encodeDatabaseHeader(bytesAt(h, 0), {major, minor, count});
  return h;
}

// The header of a database this program writes.
std::string currentHeaderBytes(std::uint16_t count) {
  const DatabaseHeader current = currentDatabaseHeader(count);
  return headerBytes(current.major, current.minor, count);
}

// The count the header gives, or 0 after a stop.
FatalResult checkHeader(const std::string& header, std::uint16_t requiredCount,
                        std::uint16_t& count) {
  // A stop leaves the lambda before the assignment, so the count is cleared first and cannot keep
  // an earlier value.
  count = 0;
  return runCapturingFatal([&] {
    count = checkDatabaseHeader(reinterpret_cast<const std::uint8_t*>(header.data()), header.size(),
                                requiredCount);
  });
}

// --- Writing ---------------------------------------------------------------

TEST_F(BinaryDatabaseTest, WritesHeaderAndOneRecordPerSector) {
  // Sector 1000 is the last record, 7 is only a target, and "1-2" gives sector 2 a warp back to 1.
  // Together they show a full record, an all-zero one and a plain one.
  Universe universe = buildUniverse(1000, "1000>7 1000>300 1-2");
  Sector& last = sectorAt(universe, 1000);
  last.explored = 5;    // any nonzero value is stored as 1
  last.portClass = 13;  // a damaged class is written back as read
  last.portUnconfirmed = 1;
  last.outWarps[0].oneWay = 1;  // never stored

  std::string image = imageOf(universe);
  // One header and 1000 records of 16 bytes each make 16016 bytes. It is an ASSERT because the
  // substr calls below would throw on a shorter image.
  ASSERT_EQ(image.size(), 16U * 1001);
  // The version bytes are the program's own.
  EXPECT_EQ(image.substr(0, 16),
            std::string("\x12\x34\xDE\xAD\xFA\xCE\x43\x21\x00\x00\x00\x00", 12) +
                static_cast<char>(VERSION_MAJOR) + static_cast<char>(VERSION_MINOR) + "\xE8\x03");
  // Explored 5 became 1, class 13 is 0D, and after two zero bytes come the warps 7 and 300
  // (0x012C, stored as 2C 01). Neither portUnconfirmed nor oneWay leaves a trace.
  EXPECT_EQ(image.substr(16 * 1000, 16),
            std::string("\x01\x0D\x00\x00\x07\x00\x2C\x01\x00\x00\x00\x00\x00\x00\x00\x00", 16));
  EXPECT_EQ(image.substr(16 * 2, 16),
            std::string("\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16));
  // Being the target of a warp stores nothing: the record lists only warps that leave the sector.
  EXPECT_EQ(image.substr(16 * 7, 16), std::string(16, '\0'));
}

// The codecs the tests build images with: what encode writes, decode gives
// back, and the reserved bytes are zeroed whatever the buffer held.
TEST_F(BinaryDatabaseTest, CodecsRoundTripAndZeroTheReservedBytes) {
  // Filled with AA so that a byte the encoder forgot to write would show.
  std::string header(DATABASE_HEADER_SIZE, '\xAA');
  encodeDatabaseHeader(bytesAt(header, 0), {1, 2, 0xBEEF});
  EXPECT_EQ(header,
            std::string("\x12\x34\xDE\xAD\xFA\xCE\x43\x21\x00\x00\x00\x00\x01\x02\xEF\xBE", 16));
  EXPECT_EQ(decodeDatabaseHeader(bytesAt(header, 0)), (DatabaseHeader{1, 2, 0xBEEF}));

  // The codec keeps each byte and each place as given: 0xFE is not reduced to 1, and the zero
  // between 65535 and 7 stays in the middle. Reducing explored to 0 or 1 is the writer's work, and
  // skipping zeros the reader's.
  const DatabaseRecord record{0xFE, 0x1A, {1, 0x0102, 65535, 0, 7, 0}};
  std::string bytes(DATABASE_RECORD_SIZE, '\xAA');
  encodeDatabaseRecord(bytesAt(bytes, 0), record);
  EXPECT_EQ(bytes,
            std::string("\xFE\x1A\x00\x00\x01\x00\x02\x01\xFF\xFF\x00\x00\x07\x00\x00\x00", 16));
  EXPECT_EQ(decodeDatabaseRecord(bytesAt(bytes, 0)), record);
}

TEST_F(BinaryDatabaseTest, RoundTripKeepsWarpsExploredAndPorts) {
  // Covers the corners: a sector with all six warps, a warp from the last sector, one from a
  // sector to itself, sector 9 with a warp but unexplored, and sector 77 explored without any
  // warp.
  Universe original = buildUniverse(300, "1>2 1>3 1>4 1>5 1>6 1>7 2-3 300>1 150>150 9>8 ?9 !77");
  sectorAt(original, 2).portClass = 8;
  sectorAt(original, 150).portClass = 12;

  // Classes 8 and 12 fit in four bits and explored is 0 or 1, so the narrow build must lose
  // nothing either.
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "covescan32" : "covescan");
    DatabaseReadOptions options;
    options.narrowFields = !wide;
    Universe copy = readImage(300, imageOf(original), options);
    for (std::uint32_t k = 1; k <= 300; ++k) {
      const Sector& a = sectorAt(original, k);
      const Sector& b = sectorAt(copy, k);
      SCOPED_TRACE(k);
      // The lists are compared in order, not as sets.
      EXPECT_EQ(outTargets(copy, k), outTargets(original, k));
      EXPECT_EQ(inSources(copy, k), inSources(original, k));
      EXPECT_EQ(b.explored, a.explored);
      EXPECT_EQ(b.portClass, a.portClass);
    }
  }
}

TEST_F(BinaryDatabaseTest, FailedOutputIsAWriteError) {
  Universe universe;
  createUniverse(universe, 100);
  std::ostringstream out;
  // A stream already marked bad stands in for a full or broken disk.
  out.setstate(std::ios::badbit);
  FatalResult result = runCapturingFatal([&] { writeBinaryDatabase(universe, out); });
  EXPECT_EQ(result.exitCode, EXIT_FILE_ERROR);
  EXPECT_EQ(result.console, WRITE_ERROR);
}

TEST_F(BinaryDatabaseTest, ProgressShowsEveryHundredthRecordThenTheCount) {
  // SetUp silenced the counter and sized it for 1000 sectors; this test needs it audible and sized
  // for 250.
  setQuietConsole(false);
  prepareSectorCounter(250);
  Universe universe;
  createUniverse(universe, 250);
  // Each number is preceded by as many backspaces as 250 has digits. The last one is the count
  // itself, though 250 is no multiple of 100.
  const std::string expected = "\b\b\b100\b\b\b200\b\b\b250";
  std::string image;
  {
    ConsoleCapture console;
    std::ostringstream out;
    writeBinaryDatabase(universe, out);
    image = out.str();
    EXPECT_EQ(console.text(), expected);
  }
  ConsoleCapture console;
  readImage(250, image);
  // Reading shows the same progress as writing.
  EXPECT_EQ(console.text(), expected);
}

// --- Header ----------------------------------------------------------------

TEST_F(BinaryDatabaseTest, HeaderChecks) {
  struct Case {
    const char* name;
    std::string header;
    std::uint16_t requiredCount;  // 0: the first database read
    bool accepted;
    std::uint16_t count;  // what the check returns
  };
  std::string badMagic = currentHeaderBytes(1000);
  // Changes a single bit of the magic, CE to CF, in its sixth byte.
  badMagic[5] = '\xCF';
  const Case cases[] = {
      {"current version sets the size", currentHeaderBytes(5000), 0, true, 5000},
      {"oldest readable version", headerBytes(0, 14, 1000), 0, true, 1000},
      {"later major version", headerBytes(1, 0, 1000), 0, true, 1000},
      {"version 0.13", headerBytes(0, 13, 1000), 0, false, 0},
      {"damaged magic", badMagic, 0, false, 0},
      {"short header", currentHeaderBytes(1000).substr(0, 15), 0, false, 0},
      {"empty file", "", 0, false, 0},
      {"99 sectors", currentHeaderBytes(99), 0, false, 0},
      {"100 sectors", currentHeaderBytes(100), 0, true, 100},
      {"65535 sectors", currentHeaderBytes(65535), 0, true, 65535},
      {"auxiliary alone sets the size", currentHeaderBytes(5000), 0, true, 5000},
      {"auxiliary alone below 100", currentHeaderBytes(99), 0, false, 0},
      {"auxiliary matching the main file", currentHeaderBytes(1000), 1000, true, 1000},
      {"auxiliary of another size", currentHeaderBytes(5000), 1000, false, 0},
      {"auxiliary of an old version", headerBytes(0, 13, 1000), 1000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint16_t count = 0;
    // A required count of 1000 turns the check from a range into an exact match, so a 5000-sector
    // header that passes alone is refused here.
    FatalResult result = checkHeader(c.header, c.requiredCount, count);
    EXPECT_EQ(result.stopped, !c.accepted);
    EXPECT_EQ(result.console, c.accepted ? "" : INVALID);
    if (!c.accepted) {
      EXPECT_EQ(result.exitCode, EXIT_FILE_ERROR);
    }
    EXPECT_EQ(count, c.count);
  }
}

// --- Damaged images --------------------------------------------------------

TEST_F(BinaryDatabaseTest, TruncatedImageHasTooFewSectors) {
  const std::string image = emptyImage(1000);
  // In turn: nothing, part of a header, a header alone, all but the last record, and all but the
  // last byte. Even one missing byte counts as a missing sector.
  for (std::size_t length : {std::size_t{0}, std::size_t{10}, std::size_t{16},
                             databaseRecordOffset(1000), image.size() - 1}) {
    SCOPED_TRACE(length);
    FatalResult result = runCapturingFatal([&] { readImage(1000, image.substr(0, length)); });
    EXPECT_EQ(result.exitCode, EXIT_FILE_ERROR);
    EXPECT_EQ(result.console, TOO_FEW);
  }
  // Records beyond the N-th are never looked at.
  FatalResult longer = runCapturingFatal([&] { readImage(1000, image + "garbage"); });
  EXPECT_FALSE(longer.stopped);
}

TEST_F(BinaryDatabaseTest, WarpBeyondTheUniverseNamesTheRecord) {
  struct Case {
    std::uint16_t warp;
    const char* shown;
  };
  for (Case c : {Case{1001, "1001"}, Case{5000, "5000"}, Case{65535, "65535"}}) {
    SCOPED_TRACE(c.shown);
    std::string image = emptyImage(1000);
    // A good warp and an empty place come before the bad one, so the check has to reach the third
    // place. The number in the message is the record's sector, 37.
    setRecord(image, 37, 1, 0, {4, 0, c.warp});
    FatalResult result = runCapturingFatal([&] { readImage(1000, image); });
    EXPECT_EQ(result.exitCode, EXIT_DATA_ERROR);
    EXPECT_EQ(result.console, std::string("\n\nBad sector data on line 37: ") + c.shown +
                                  "\n\nExceeds number of sectors (1000).\n");
  }
  // The limit itself is valid: sector 1000 exists in a universe of 1000.
  std::string edge = emptyImage(1000);
  setRecord(edge, 37, 1, 0, {1000});
  EXPECT_FALSE(runCapturingFatal([&] { readImage(1000, edge); }).stopped);
}

// A file that serves its first bytes, then fails as a device would (the file
// stream throws from underflow on a failed read; the stream turns it into a
// read failure).
class FailingBuffer : public std::streambuf {
 public:
  // The get area points into bytes_, so it can be set only once the string has been moved in.
  explicit FailingBuffer(std::string bytes) : bytes_(std::move(bytes)) { seekTo(0); }

 protected:
  // Called when the get area is used up. A plain string buffer would report the end of the file
  // here; the exception makes the istream set badbit instead, so the reader can tell a failing
  // device from a short file.
  int_type underflow() override { throw std::ios_base::failure("device error"); }
  // Supports all three directions, so a reader may ask for its position or for the size by seeking
  // to the end.
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    off_type base = dir == std::ios_base::beg   ? 0
                    : dir == std::ios_base::cur ? gptr() - eback()
                                                : static_cast<off_type>(bytes_.size());
    return seekTo(base + off);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
    return seekoff(off_type(pos), std::ios_base::beg, mode);
  }

 private:
  pos_type seekTo(off_type at) {
    if (at < 0 || at > static_cast<off_type>(bytes_.size())) {
      // The standard's value for a failed seek.
      return pos_type(off_type(-1));
    }
    // The get area always covers the whole string and only the current position moves, so seeking
    // back works as well.
    setg(bytes_.data(), bytes_.data() + at, bytes_.data() + bytes_.size());
    return pos_type(at);
  }

  std::string bytes_;
};

TEST_F(BinaryDatabaseTest, ReadFailureIsAReadError) {
  // The data stops three bytes into record 501, so the failure comes in the middle of a record
  // after 500 good ones.
  FailingBuffer buffer(emptyImage(1000).substr(0, databaseRecordOffset(501) + 3));
  std::istream in(&buffer);
  Universe universe;
  createUniverse(universe, 1000);
  FatalResult result = runCapturingFatal([&] { readBinaryDatabase(universe, in, {}); });
  EXPECT_EQ(result.exitCode, EXIT_FILE_ERROR);
  // Not TOO_FEW, although the bytes run out here as well: the failed read takes precedence.
  EXPECT_EQ(result.console, READ_ERROR);
}

// --- Records ---------------------------------------------------------------

TEST_F(BinaryDatabaseTest, ZeroWarpPlacesAreSkippedAndRepeatsAddedOnce) {
  std::string image = emptyImage(100);
  // Places two, four and six are empty and 7 comes twice. What remains is 7 and 3 in the order of
  // the record, and the total counts two warps, not three.
  setRecord(image, 10, 1, 0, {7, 0, 3, 0, 7, 0});
  Universe universe = readImage(100, image);
  EXPECT_EQ(outTargets(universe, 10), (std::vector<std::uint16_t>{7, 3}));
  EXPECT_EQ(inSources(universe, 7), std::vector<std::uint16_t>{10});
  EXPECT_EQ(inSources(universe, 3), std::vector<std::uint16_t>{10});
  EXPECT_EQ(totalWarps(universe), 2U);
}

TEST_F(BinaryDatabaseTest, ExploredAndPortBytesPerBuild) {
  struct Case {
    std::uint8_t exploredByte;
    std::uint8_t portByte;
    bool wide;
    std::uint8_t explored;
    std::uint8_t portClass;
  };
  const Case cases[] = {
      {0x00, 0x03, true, 0, 3},       {0x01, 0x03, true, 1, 3},
      {0xFE, 0x1A, true, 0xFE, 0x1A},  // the 32-bit build keeps whole bytes
      {0xFE, 0x1A, false, 0, 10},      // the 16-bit build one bit and four bits
      {0x03, 0x13, false, 1, 3},      {0x80, 0xF0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.exploredByte) << "/" << int(c.portByte) << " "
                                    << (c.wide ? "covescan32" : "covescan"));
    DatabaseReadOptions options;
    options.narrowFields = !c.wide;
    std::string image = emptyImage(100);
    setRecord(image, 42, c.exploredByte, c.portByte);
    Universe universe = readImage(100, image, options);
    EXPECT_EQ(sectorAt(universe, 42).explored, c.explored);
    EXPECT_EQ(sectorAt(universe, 42).portClass, c.portClass);
  }
}

// The merge rules themselves are sector_merge_test's; here, that every read
// passes its options and records through them as one source.
TEST_F(BinaryDatabaseTest, ReadOptionsReachTheMerge) {
  std::string image = emptyImage(100);
  setRecord(image, 20, 1, PORT_STARDOCK);
  setRecord(image, 30, 1, PORT_CLASS0);
  setRecord(image, 40, 1, 3);

  // The same image without options is the yardstick: each value checked here has to change in the
  // second read.
  Universe plain = readImage(100, image);
  EXPECT_EQ(plain.stardockSector, 20);
  EXPECT_EQ(plain.class0Sectors[0], 30);
  EXPECT_EQ(sectorAt(plain, 40).portUnconfirmed, 0);

  DatabaseReadOptions options;
  // With the Stardock and class 0 given, the file's own records for them are not taken over: the
  // sector numbers stay 0 and sectors 20 and 30 end without a port. The ordinary port at 40 is
  // kept but marked unconfirmed.
  options.stardockGiven = true;
  options.class0Given = true;
  options.markPortsUnconfirmed = true;
  Universe named = readImage(100, image, options);
  EXPECT_EQ(named.stardockSector, 0);
  EXPECT_EQ(named.class0Sectors[0], 0);
  EXPECT_EQ(sectorAt(named, 20).portClass, PORT_NONE);
  EXPECT_EQ(sectorAt(named, 30).portClass, PORT_NONE);
  EXPECT_EQ(sectorAt(named, 40).portUnconfirmed, 1);
}

// One database, several Stardock records: the last one read is the Stardock
// in either build, the others have no port, and the read says which.
TEST_F(BinaryDatabaseTest, SeveralStardockRecordsLeaveOne) {
  std::string image = emptyImage(100);
  setRecord(image, 12, 1, PORT_STARDOCK, {13});
  // Not explored, yet its Stardock counts and is reported like the others.
  setRecord(image, 40, 0, PORT_STARDOCK);
  setRecord(image, 77, 1, PORT_STARDOCK);
  for (const bool narrow : {false, true}) {
    SCOPED_TRACE(narrow ? "16-bit build" : "32-bit build");
    DatabaseReadOptions options;
    options.narrowFields = narrow;
    Universe universe;
    createUniverse(universe, 100);
    std::istringstream in(image);
    // Called directly because readImage would drop the summary.
    const StardockSummary summary = readBinaryDatabase(universe, in, options);
    EXPECT_EQ(universe.stardockSector, 77);
    EXPECT_EQ(summary.stardock, 77);
    // The sectors that lost their Stardock, in the order they were read.
    EXPECT_EQ(summary.otherStardocks, (std::vector<std::uint16_t>{12, 40}));
    EXPECT_EQ(sectorAt(universe, 12).portClass, PORT_NONE);
    EXPECT_EQ(sectorAt(universe, 40).portClass, PORT_NONE);
    EXPECT_EQ(sectorAt(universe, 77).portClass, PORT_STARDOCK);
    // The rest of the record is kept.
    EXPECT_EQ(outTargets(universe, 12), std::vector<std::uint16_t>{13});
    EXPECT_EQ(sectorAt(universe, 12).explored, 1);
    // What is written back has one Stardock.
    const Universe back = readImage(100, imageOf(universe), options);
    EXPECT_EQ(back.stardockSector, 77);
    std::istringstream again(imageOf(universe));
    Universe reread;
    createUniverse(reread, 100);
    // The first read took the port from 12 and 40 before the universe was written, so a second
    // read finds a single Stardock and has nothing to report.
    EXPECT_TRUE(readBinaryDatabase(reread, again, options).otherStardocks.empty());
  }
}

// --- Merging a second database ------------------------------------------------

TEST_F(BinaryDatabaseTest, SecondDatabaseUnitesWarpsAndMergesAsASource) {
  std::string main = emptyImage(100);
  setRecord(main, 5, 1, 2, {6, 7});
  setRecord(main, 20, 1, PORT_STARDOCK);
  std::string aux = emptyImage(100);
  // Sector 6 is already known and only 9 is new, so the list grows from 6, 7 to 6, 7, 9 with the
  // known warps in their old order.
  setRecord(aux, 5, 0, 0, {9, 6});  // knows less of 5: no port, not explored
  setRecord(aux, 30, 1, PORT_STARDOCK);

  Universe universe = readImage(100, main);
  readInto(universe, aux);
  EXPECT_EQ(outTargets(universe, 5), (std::vector<std::uint16_t>{6, 7, 9}));
  // The repeated warp is not entered twice on the incoming side either.
  EXPECT_EQ(inSources(universe, 6), std::vector<std::uint16_t>{5});
  EXPECT_EQ(inSources(universe, 9), std::vector<std::uint16_t>{5});
  // What the second database does not know is kept.
  EXPECT_EQ(sectorAt(universe, 5).explored, 1);
  EXPECT_EQ(sectorAt(universe, 5).portClass, 2);
  // The source ends with its read: the Stardock moved from 20.
  EXPECT_EQ(universe.stardockSector, 30);
  EXPECT_EQ(sectorAt(universe, 20).portClass, PORT_NONE);
}

TEST_F(BinaryDatabaseTest, DatabasesOfDifferentUniversesExceedSixWarps) {
  std::string main = emptyImage(100);
  setRecord(main, 5, 1, 0, {1, 2, 3, 4, 6, 7});
  std::string aux = emptyImage(100);
  // The limit is on different targets: the same six in reverse order add nothing, so the merge
  // goes through and the universe still holds six.
  setRecord(aux, 5, 1, 0, {7, 6, 4, 3, 2, 1});  // the same six: accepted
  Universe universe = readImage(100, main);
  EXPECT_FALSE(runCapturingFatal([&] { readInto(universe, aux); }).stopped);

  // Here 8 replaces 7, so the two databases together name seven targets, 1, 2, 3, 4, 6, 7 and 8,
  // one more than a sector can have.
  setRecord(aux, 5, 1, 0, {1, 2, 3, 4, 6, 8});
  FatalResult result = runCapturingFatal([&] { readInto(universe, aux); });
  EXPECT_EQ(result.exitCode, EXIT_FILE_ERROR);
  EXPECT_EQ(result.console, TOO_MANY);
}

}  // namespace

}  // namespace covescope
