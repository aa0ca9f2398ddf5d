#include "universe/twx_export.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/errors.h"
#include "support/test_support.h"
#include "universe/binary_database.h"
#include "universe/inputs.h"

namespace covescope {

namespace {

const char* const NOT_VALID = "\n\nSpecified TWX export file is not valid.\n";
const char* const TOO_MANY =
    "\n\nMore than 6 warps for a given sector were found.\n\n"
    "Either invalid plot data was provided, or the sources are from different\nuniverses.\n";

class TwxExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setQuietConsole(true);
    prepareSectorCounter(1000);
  }
  void TearDown() override { setQuietConsole(false); }
};

// --- Files made by hand from the layout --------------------------------------

struct HandRecord {
  std::int8_t info = TWX_INFO_NOT_SEEN;
  std::vector<std::int32_t> warps;  // written as given, the rest of the places 0
};

struct HandExport {
  char id[4] = {'T', 'W', 'E', 'X'};
  std::int32_t version = 1;
  std::int32_t sectors = 1000;
  std::int32_t stardock = -1;
  std::int32_t alpha = -1;
  std::int32_t rylos = -1;
  std::map<std::uint32_t, HandRecord> records;  // by sector; the others are not seen
};

void putBig(std::string& bytes, std::size_t at, std::int64_t value, unsigned size) {
  for (unsigned i = 0; i < size; ++i) {
    bytes[at + i] =
        static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * (size - 1 - i))) & 0xFF);
  }
}

// The bytes a proxy would write: its update times and unknown fields filled
// in, which the reader must pass over.
std::string handMade(const HandExport& file) {
  std::string bytes(TWX_HEADER_SIZE + TWX_RECORD_SIZE * static_cast<std::size_t>(file.sectors),
                    '\0');
  bytes.replace(0, 4, file.id, 4);
  putBig(bytes, 4, 1700000000, 4);
  putBig(bytes, 8, file.version, 4);
  putBig(bytes, 12, file.sectors, 4);
  putBig(bytes, 16, file.stardock, 4);
  putBig(bytes, 20, -1, 4);
  putBig(bytes, 24, file.alpha, 4);
  putBig(bytes, 28, file.rylos, 4);
  for (std::int32_t k = 1; k <= file.sectors; ++k) {
    const std::size_t at = TWX_HEADER_SIZE + TWX_RECORD_SIZE * static_cast<std::size_t>(k - 1);
    auto found = file.records.find(static_cast<std::uint32_t>(k));
    const HandRecord record = found == file.records.end() ? HandRecord{} : found->second;
    putBig(bytes, at + 0, record.info, 1);
    putBig(bytes, at + 1, 3, 1);               // navigation hazard
    putBig(bytes, at + 4, 1690000000 + k, 4);  // sector update
    putBig(bytes, at + 8, 250, 4);             // fighters
    putBig(bytes, at + 12, -1, 2);             // fighter owner
    putBig(bytes, at + 14, 2, 1);              // fighter type
    putBig(bytes, at + 15, 0, 1);              // anomaly
    for (std::size_t i = 0; i < 3; ++i) {
      putBig(bytes, at + 24 + 4 * i, 1500, 4);  // port amounts
      putBig(bytes, at + 36 + i, 70, 1);        // percentages
    }
    putBig(bytes, at + 39,
           record.warps.empty() ? -1 : static_cast<std::int64_t>(record.warps.size()), 1);
    for (std::size_t i = 0; i < record.warps.size(); ++i) {
      putBig(bytes, at + 40 + 4 * i, record.warps[i], 4);
    }
    putBig(bytes, at + 64, 1690000000, 4);  // port update
    putBig(bytes, at + 68, 100, 4);         // density
  }
  // The checksum: XOR of every 4-byte group, the field itself 0 so far.
  unsigned char sum[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    sum[i % 4] ^= static_cast<unsigned char>(bytes[i]);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[32 + i] = static_cast<char>(sum[i]);
  }
  return bytes;
}

TwxCheck check(const std::string& bytes, std::uint16_t requiredCount = 0) {
  std::istringstream in(bytes);
  return checkTwxExport(in, requiredCount);
}

TwxReadResult readInto(Universe& universe, const std::string& bytes,
                       const MergeOptions& options = {}) {
  std::istringstream in(bytes);
  return readTwxExport(universe, in, options);
}

Universe readAlone(const std::string& bytes, TwxReadResult* result = nullptr) {
  const TwxCheck checked = check(bytes);
  EXPECT_EQ(checked.fault, TwxFault::NONE) << describeTwxFault(checked);
  Universe universe;
  createUniverse(universe, checked.sectorCount);
  TwxReadResult got = readInto(universe, bytes);
  if (result != nullptr) {
    *result = got;
  }
  return universe;
}

// --- Reading ----------------------------------------------------------------

TEST_F(TwxExportTest, InfoCodesGivePortsAndExploredFlags) {
  struct Case {
    std::uint32_t sector;
    std::int8_t info;
    std::uint8_t portClass;
    std::uint8_t explored;
  };
  const Case cases[] = {
      {1, 0, PORT_NONE, 1},  // Sol: Terra, not one of the Class 0 slots
      {10, 0, PORT_CLASS0, 1},
      {11, 1, 1, 1},
      {12, 2, 2, 1},
      {13, 3, 3, 1},
      {14, 4, 4, 1},
      {15, 5, 5, 1},
      {16, 6, 6, 1},
      {17, 7, 7, 1},
      {18, 8, 8, 1},
      {19, 9, PORT_STARDOCK, 1},
      {20, 10, PORT_NONE, 1},
      {21, 11, PORT_NONE, 0},
      {22, 12, PORT_NONE, 1},
      {23, 13, PORT_NONE, 0},
      {24, 16 + 3, PORT_NONE, 0},
      {25, 127, PORT_NONE, 0},
      {26, -1, PORT_NONE, 0},
      {27, -100, PORT_NONE, 0},
  };
  HandExport file;
  for (const Case& c : cases) {
    file.records[c.sector].info = c.info;
  }
  Universe universe = readAlone(handMade(file));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "info " << int(c.info) << " in sector " << c.sector);
    const Sector& sector = sectorAt(universe, c.sector);
    EXPECT_EQ(sector.portClass, c.portClass);
    EXPECT_EQ(sector.explored, c.explored);
    EXPECT_EQ(sector.portUnconfirmed, 0);
    // Without warps a record tells of its sector only by a port or a visit.
    const bool holds = c.portClass != PORT_NONE || c.explored != 0;
    EXPECT_EQ(sector.knownFrom, holds ? KNOWN_FROM_TWX : 0);
  }
  EXPECT_EQ(universe.stardockSector, 19);
  EXPECT_EQ(universe.class0Sectors[0], 10);
  EXPECT_EQ(universe.class0Sectors[1], 0);
  EXPECT_EQ(totalWarps(universe), 0U);
}

TEST_F(TwxExportTest, HeaderStardockWhenItNamesASectorOfTheUniverse) {
  struct Case {
    std::int32_t header;
    std::uint16_t stardock;  // sector 20's record says info 9
  };
  for (Case c : {Case{-1, 20}, Case{0, 20}, Case{65535, 20}, Case{1001, 20}, Case{-7, 20},
                 Case{500, 500}, Case{1000, 1000}, Case{20, 20}}) {
    SCOPED_TRACE(c.header);
    HandExport file;
    file.stardock = c.header;
    file.records[20].info = TWX_INFO_STARDOCK;
    file.records[500].info = TWX_INFO_NOT_SEEN;
    Universe universe = readAlone(handMade(file));
    EXPECT_EQ(universe.stardockSector, c.stardock);
    EXPECT_EQ(sectorAt(universe, c.stardock).portClass, PORT_STARDOCK);
    // One Stardock only: the header's wins over a record elsewhere.
    EXPECT_EQ(sectorAt(universe, 20).portClass, c.stardock == 20 ? PORT_STARDOCK : PORT_NONE);
    EXPECT_EQ(sectorAt(universe, 500).explored, 0);
  }
  MergeOptions named;
  named.stardockGiven = true;
  HandExport file;
  file.stardock = 500;
  Universe universe;
  createUniverse(universe, 1000);
  readInto(universe, handMade(file), named);
  EXPECT_EQ(universe.stardockSector, 0);
  EXPECT_EQ(sectorAt(universe, 500).portClass, PORT_NONE);
}

TEST_F(TwxExportTest, ClassZeroPortsFromTheHeaderComeBeforeTheRecords) {
  HandExport file;
  file.alpha = 300;
  file.rylos = 200;
  file.records[1].info = TWX_INFO_CLASS0;
  file.records[50].info = TWX_INFO_CLASS0;
  file.records[200].info = 4;  // the header knows better
  Universe universe = readAlone(handMade(file));
  EXPECT_EQ(universe.class0Sectors[0], 300);
  EXPECT_EQ(universe.class0Sectors[1], 200);
  EXPECT_EQ(sectorAt(universe, 300).portClass, PORT_CLASS0);
  EXPECT_EQ(sectorAt(universe, 200).portClass, PORT_CLASS0);
  EXPECT_EQ(sectorAt(universe, 50).portClass, PORT_NONE);  // no third slot
  EXPECT_EQ(sectorAt(universe, 1).portClass, PORT_NONE);

  // Without them the records' info-0 sectors other than Sol fill the slots;
  // Sol, or a sector beyond the universe, named in the header takes none.
  HandExport records;
  records.alpha = 1;
  records.rylos = 4000;
  records.records[1].info = TWX_INFO_CLASS0;
  for (std::uint32_t k : {40, 60, 80}) {
    records.records[k].info = TWX_INFO_CLASS0;
  }
  Universe fromRecords = readAlone(handMade(records));
  EXPECT_EQ(fromRecords.class0Sectors[0], 40);
  EXPECT_EQ(fromRecords.class0Sectors[1], 60);
  EXPECT_EQ(sectorAt(fromRecords, 80).portClass, PORT_NONE);
  EXPECT_EQ(sectorAt(fromRecords, 1).portClass, PORT_NONE);
}

TEST_F(TwxExportTest, WarpsInListOrderUpToTheFirstZero) {
  HandExport file;
  file.records[5] = {TWX_INFO_NO_PORT, {7, 3, 7, 0, 9}};  // a repeat; 9 after the end
  file.records[6] = {TWX_INFO_NOT_SEEN, {1001, 2, 65535, -1, 5}};
  file.records[7] = {TWX_INFO_NOT_SEEN, {1000, 6, 5, 4, 3, 2}};
  TwxReadResult result;
  Universe universe = readAlone(handMade(file), &result);
  EXPECT_EQ(outTargets(universe, 5), (std::vector<std::uint16_t>{7, 3}));
  EXPECT_EQ(outTargets(universe, 6), (std::vector<std::uint16_t>{2, 5}));
  EXPECT_EQ(outTargets(universe, 7), (std::vector<std::uint16_t>{1000, 6, 5, 4, 3, 2}));
  EXPECT_EQ(inSources(universe, 5), (std::vector<std::uint16_t>{6, 7}));
  EXPECT_EQ(inSources(universe, 7), std::vector<std::uint16_t>{5});
  EXPECT_EQ(inWarpsOf(universe, 9).size(), 0U);
  EXPECT_EQ(result.warpsOutsideUniverse, 3U);
  // Not seen, but its warps tell of it.
  EXPECT_EQ(sectorAt(universe, 6).knownFrom, KNOWN_FROM_TWX);
  EXPECT_EQ(sectorAt(universe, 6).explored, 0);
}

TEST_F(TwxExportTest, SeventhDistinctOutWarpStopsTheRun) {
  Universe universe = buildUniverse(1000, "5>1 5>2 5>3 5>4 5>6 5>7");
  HandExport file;
  file.records[5] = {TWX_INFO_NO_PORT, {7, 6, 4, 3, 2, 1}};  // the same six
  EXPECT_FALSE(runCapturingFatal([&] { readInto(universe, handMade(file)); }).stopped);
  file.records[5] = {TWX_INFO_NO_PORT, {1, 8}};
  FatalResult result = runCapturingFatal([&] { readInto(universe, handMade(file)); });
  EXPECT_EQ(result.exitCode, EXIT_FILE_ERROR);
  EXPECT_EQ(result.console, TOO_MANY);
}

TEST_F(TwxExportTest, MergeWithADatabaseThatKnowsMorePorts) {
  // The player's database knows the ports of 5, 6 and 8, the Stardock at 20
  // and a Class 0 port at 40; the export knows less, and a few warps more.
  Universe player = buildUniverse(1000, "5-6 6-8");
  sectorAt(player, 5).portClass = 3;
  sectorAt(player, 6).portClass = 7;
  sectorAt(player, 8).portClass = 2;
  sectorAt(player, 20).portClass = PORT_STARDOCK;
  sectorAt(player, 20).explored = 1;
  sectorAt(player, 40).portClass = PORT_CLASS0;
  std::ostringstream image;
  {
    ConsoleCapture quiet;
    writeBinaryDatabase(player, image);
  }
  DatabaseReadOptions withPortFile;
  withPortFile.markPortsUnconfirmed = true;
  Universe universe;
  createUniverse(universe, 1000);
  std::istringstream in(image.str());
  readBinaryDatabase(universe, in, withPortFile);

  HandExport file;
  file.records[5] = {TWX_INFO_NOT_SEEN, {6, 9}};
  file.records[6] = {TWX_INFO_NO_PORT, {5}};
  file.records[8] = {4, {}};  // a port the export knows otherwise replaces it
  file.records[9] = {TWX_INFO_NO_PORT, {5}};
  file.records[20] = {TWX_INFO_NOT_SEEN, {}};
  file.records[40] = {TWX_INFO_NOT_SEEN, {}};
  readInto(universe, handMade(file), mergeOptionsOf(withPortFile));

  EXPECT_EQ(sectorAt(universe, 5).portClass, 3);
  EXPECT_EQ(sectorAt(universe, 5).portUnconfirmed, 1);
  EXPECT_EQ(sectorAt(universe, 5).explored, 1);
  EXPECT_EQ(outTargets(universe, 5), (std::vector<std::uint16_t>{6, 9}));
  EXPECT_EQ(sectorAt(universe, 6).portClass, 7);
  EXPECT_EQ(sectorAt(universe, 8).portClass, 4);
  EXPECT_EQ(sectorAt(universe, 9).explored, 1);
  EXPECT_EQ(universe.stardockSector, 20);
  EXPECT_EQ(sectorAt(universe, 20).portClass, PORT_STARDOCK);
  EXPECT_EQ(sectorAt(universe, 20).explored, 1);
  EXPECT_EQ(universe.class0Sectors[0], 40);
  EXPECT_EQ(sectorAt(universe, 40).portClass, PORT_CLASS0);
  EXPECT_EQ(sectorAt(universe, 5).knownFrom, KNOWN_FROM_DATABASE | KNOWN_FROM_TWX);

  // An export that names the Stardock elsewhere moves it.
  HandExport moved;
  moved.stardock = 30;
  readInto(universe, handMade(moved));
  EXPECT_EQ(universe.stardockSector, 30);
  EXPECT_EQ(sectorAt(universe, 20).portClass, PORT_NONE);
}

// --- Checking ---------------------------------------------------------------

TEST_F(TwxExportTest, HeaderAndFileChecks) {
  const std::string valid = handMade(HandExport{});
  auto with = [](auto change) {
    HandExport file;
    change(file);
    return handMade(file);
  };
  std::string damaged = valid;
  damaged[TWX_HEADER_SIZE + 96 * 500 + 41] ^= 0x10;  // a warp of sector 501
  std::string damagedReserved = valid;
  damagedReserved[100] = 1;
  struct Case {
    const char* name;
    std::string bytes;
    std::uint16_t requiredCount;
    TwxFault fault;
    const char* text;
  };
  const Case cases[] = {
      {"valid", valid, 0, TwxFault::NONE, nullptr},
      {"valid, the size of the database", valid, 1000, TwxFault::NONE, nullptr},
      {"bytes after the last record", valid + "trailing", 0, TwxFault::NONE, nullptr},
      {"100 sectors", with([](HandExport& f) { f.sectors = 100; }), 0, TwxFault::NONE, nullptr},
      {"wrong id", with([](HandExport& f) { f.id[3] = 'Y'; }), 0, TwxFault::WRONG_ID,
       "not a TWX export file: it does not begin with \"TWEX\""},
      {"empty file", "", 0, TwxFault::WRONG_ID, nullptr},
      {"three bytes", "TWE", 0, TwxFault::WRONG_ID, nullptr},
      {"cut inside the header", valid.substr(0, 255), 0, TwxFault::SHORT_HEADER,
       "the file ends inside its 256-byte header"},
      {"version 2", with([](HandExport& f) { f.version = 2; }), 0, TwxFault::WRONG_VERSION,
       "version 2 of the TWX export format; only version 1 is read"},
      {"version 0", with([](HandExport& f) { f.version = 0; }), 0, TwxFault::WRONG_VERSION,
       nullptr},
      {"99 sectors", with([](HandExport& f) { f.sectors = 99; }), 0,
       TwxFault::SECTOR_COUNT_OUT_OF_RANGE, "sector count 99 is outside 100 to 65535"},
      {"65536 sectors", valid.substr(0, 12) + std::string("\0\x01\0\0", 4) + valid.substr(16), 0,
       TwxFault::SECTOR_COUNT_OUT_OF_RANGE, "sector count 65536 is outside 100 to 65535"},
      {"negative count",
       valid.substr(0, 12) + std::string("\xFF\xFF\xFC\x18", 4) + valid.substr(16), 0,
       TwxFault::SECTOR_COUNT_OUT_OF_RANGE, "sector count -1000 is outside 100 to 65535"},
      {"another universe", with([](HandExport& f) { f.sectors = 5000; }), 1000,
       TwxFault::SIZE_MISMATCH, "sector count 5000 differs from the universe of 1000 sectors"},
      {"no records", valid.substr(0, TWX_HEADER_SIZE), 0, TwxFault::TOO_FEW_RECORDS,
       "the file ends after 0 whole sector records, before the last"},
      {"cut inside the last record", valid.substr(0, valid.size() - 1), 0,
       TwxFault::TOO_FEW_RECORDS, "the file ends after 999 whole sector records, before the last"},
      {"damaged record", damaged, 0, TwxFault::BAD_CHECKSUM,
       "the checksum does not match the contents"},
      {"damaged reserved header byte", damagedReserved, 0, TwxFault::BAD_CHECKSUM, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TwxCheck got = check(c.bytes, c.requiredCount);
    EXPECT_EQ(got.fault, c.fault) << describeTwxFault(got);
    if (c.fault == TwxFault::NONE) {
      EXPECT_NE(got.sectorCount, 0);
    }
    if (c.text != nullptr) {
      EXPECT_EQ(describeTwxFault(got), c.text);
    }
  }
  EXPECT_EQ(check(with([](HandExport& f) { f.sectors = 65535; })).sectorCount, 65535);
}

TEST_F(TwxExportTest, CheckStartsAtTheBeginningWhereverTheInputStands) {
  std::istringstream in(handMade(HandExport{}));
  in.seekg(700);
  EXPECT_EQ(checkTwxExport(in, 0).fault, TwxFault::NONE);
  // At the end of the input, after a first check, as the run reads it.
  EXPECT_EQ(checkTwxExport(in, 1000).fault, TwxFault::NONE);
}

TEST_F(TwxExportTest, FileChangedSinceTheCheckStopsTheReader) {
  Universe universe;
  createUniverse(universe, 1000);
  const std::string valid = handMade(HandExport{});
  for (const std::string& bytes :
       {valid.substr(0, valid.size() - 50), valid.substr(0, 100), handMade([] {
          HandExport f;
          f.sectors = 100;
          return f;
        }())}) {
    FatalResult result = runCapturingFatal([&] { readInto(universe, bytes); });
    EXPECT_EQ(result.exitCode, EXIT_FILE_ERROR);
    EXPECT_EQ(result.console, NOT_VALID);
  }
}

// --- Writing ----------------------------------------------------------------

std::string exportOf(const Universe& universe, std::int64_t createdAt = 1700000000) {
  std::ostringstream out;
  ConsoleCapture quiet;
  writeTwxExport(universe, out, createdAt);
  return out.str();
}

std::int64_t bigAt(const std::string& bytes, std::size_t at, unsigned size) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < size; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  const unsigned bits = 8 * size;
  const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
  return static_cast<std::int64_t>(value ^ sign) - static_cast<std::int64_t>(sign);
}

TEST_F(TwxExportTest, WritesTheLayoutAProxyImports) {
  Universe universe = buildUniverse(100, "3-4 3>5 3>99 ?5");
  sectorAt(universe, 3).portClass = 6;
  sectorAt(universe, 4).portClass = PORT_STARDOCK;
  universe.stardockSector = 4;
  sectorAt(universe, 7).portClass = PORT_CLASS0;
  sectorAt(universe, 7).explored = 1;
  universe.class0Sectors[1] = 7;
  sectorAt(universe, 8).explored = 1;
  sectorAt(universe, 9).portClass = 13;  // damaged: no code stands for it
  const std::string bytes = exportOf(universe, 1234567890);

  ASSERT_EQ(bytes.size(), 256U + 96U * 100U);
  EXPECT_EQ(bytes.substr(0, 4), "TWEX");
  EXPECT_EQ(bigAt(bytes, 4, 4), 1234567890);
  EXPECT_EQ(bigAt(bytes, 8, 4), 1);
  EXPECT_EQ(bigAt(bytes, 12, 4), 100);
  EXPECT_EQ(bigAt(bytes, 16, 4), 4);   // Stardock
  EXPECT_EQ(bigAt(bytes, 20, 4), 1);   // Sol
  EXPECT_EQ(bigAt(bytes, 24, 4), -1);  // the first slot is empty
  EXPECT_EQ(bigAt(bytes, 28, 4), 7);
  EXPECT_EQ(bytes.substr(36, 220), std::string(220, '\0'));
  unsigned char sum[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    sum[i % 4] ^= static_cast<unsigned char>(bytes[i]);
  }
  EXPECT_EQ(sum[0] | sum[1] | sum[2] | sum[3], 0);

  auto record = [&](std::uint32_t k) { return TWX_HEADER_SIZE + TWX_RECORD_SIZE * (k - 1); };
  struct Expected {
    std::uint32_t sector;
    std::int64_t info;
    std::vector<std::int64_t> warps;
  };
  const Expected expected[] = {
      {3, 6, {4, 5, 99}}, {4, 9, {3}}, {5, 11, {}}, {7, 0, {}},
      {8, 10, {}},        {9, 11, {}}, {1, 11, {}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.sector);
    const std::size_t at = record(e.sector);
    EXPECT_EQ(bigAt(bytes, at + 0, 1), e.info);
    // -1 for none, as the proxies write it.
    EXPECT_EQ(bigAt(bytes, at + 39, 1),
              e.warps.empty() ? -1 : static_cast<std::int64_t>(e.warps.size()));
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(bigAt(bytes, at + 40 + 4 * i, 4), i < e.warps.size() ? e.warps[i] : 0) << i;
    }
    // Never updated, so that an importing proxy keeps what it knows.
    EXPECT_EQ(bigAt(bytes, at + 4, 4), 0);
    EXPECT_EQ(bigAt(bytes, at + 64, 4), 0);
    // Unknown fields.
    EXPECT_EQ(bigAt(bytes, at + 1, 1), -1);
    EXPECT_EQ(bigAt(bytes, at + 8, 4), -1);
    for (std::size_t offset : {12, 16, 18, 20, 22}) {
      EXPECT_EQ(bigAt(bytes, at + offset, 2), -1) << offset;
    }
    EXPECT_EQ(bigAt(bytes, at + 14, 1), -1);
    EXPECT_EQ(bigAt(bytes, at + 15, 1), -1);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(bigAt(bytes, at + 24 + 4 * i, 4), -1);
      EXPECT_EQ(bigAt(bytes, at + 36 + i, 1), -1);
    }
    EXPECT_EQ(bigAt(bytes, at + 68, 4), -1);
    EXPECT_EQ(bytes.substr(at + 2, 2), std::string(2, '\0'));
    EXPECT_EQ(bytes.substr(at + 72, 24), std::string(24, '\0'));
  }
}

TEST_F(TwxExportTest, HeaderNamesOnlySpecialSectorsTheRecordsHold) {
  // A Stardock or Class 0 sector whose port a later input replaced is not
  // named: the header would contradict the record.
  Universe universe = buildUniverse(100, "1-2");
  universe.stardockSector = 50;
  sectorAt(universe, 50).portClass = 8;
  universe.class0Sectors[0] = 60;
  const std::string bytes = exportOf(universe);
  EXPECT_EQ(bigAt(bytes, 16, 4), -1);
  EXPECT_EQ(bigAt(bytes, 24, 4), -1);
  EXPECT_EQ(bigAt(bytes, 28, 4), -1);
  // The time of writing keeps to the 32 bits of its field.
  EXPECT_EQ(bigAt(exportOf(universe, std::int64_t{1} << 40), 4, 4), 0x7FFFFFFF);
  EXPECT_EQ(bigAt(exportOf(universe, -5), 4, 4), 0);
}

TEST_F(TwxExportTest, FailedOutputIsAWriteError) {
  Universe universe;
  createUniverse(universe, 100);
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  FatalResult result = runCapturingFatal([&] { writeTwxExport(universe, out, 0); });
  EXPECT_EQ(result.exitCode, EXIT_FILE_ERROR);
  EXPECT_EQ(result.console, "\n\nError writing to TWX export file.\n");
}

TEST_F(TwxExportTest, ProgressShowsEveryHundredthRecordThenTheCount) {
  setQuietConsole(false);
  prepareSectorCounter(250);
  Universe universe;
  createUniverse(universe, 250);
  const std::string expected = "\b\b\b100\b\b\b200\b\b\b250";
  std::string bytes;
  {
    ConsoleCapture console;
    std::ostringstream out;
    writeTwxExport(universe, out, 0);
    bytes = out.str();
    EXPECT_EQ(console.text(), expected);
  }
  ConsoleCapture console;
  readInto(universe, bytes);
  EXPECT_EQ(console.text(), expected);
}

// --- Round trip ---------------------------------------------------------------

TEST_F(TwxExportTest, ExamplesThroughADatabaseAndAnExportComeBackWhole) {
  // The example captures into a database, as a player keeps them; the
  // Stardock and Class 0 ports named on the command line.
  const std::string dir = EXAMPLES_DIR;
  std::ifstream sectors(dir + "/sectors.txt");
  std::ifstream ports(dir + "/ports.txt");
  std::ifstream plots(dir + "/plots.txt");
  ASSERT_TRUE(sectors && ports && plots);
  Universe captured;
  createUniverse(captured, 700);
  InputStreams inputs;
  inputs[InputKind::SECTORS] = {&sectors, "sectors.txt"};
  inputs[InputKind::PORTS] = {&ports, "ports.txt"};
  inputs[InputKind::PLOTS] = {&plots, "plots.txt"};
  InputOptions options;
  options.database.markPortsUnconfirmed = true;
  options.stardock = 344;
  options.class0[0] = 207;
  options.class0[1] = 40;
  {
    ConsoleCapture quiet;
    readInputs(captured, inputs, options);
  }
  std::ostringstream image;
  {
    ConsoleCapture quiet;
    writeBinaryDatabase(captured, image);
  }
  Universe database;
  createUniverse(database, 700);
  std::istringstream in(image.str());
  {
    ConsoleCapture quiet;
    readBinaryDatabase(database, in, {});
  }

  const std::string bytes = exportOf(database);
  Universe back = readAlone(bytes);
  ASSERT_EQ(back.sectorCount, 700);
  EXPECT_EQ(back.stardockSector, 344);
  EXPECT_EQ(back.class0Sectors[0], database.class0Sectors[0]);
  EXPECT_EQ(back.class0Sectors[1], database.class0Sectors[1]);
  EXPECT_NE(database.class0Sectors[1], 0);
  std::uint32_t explored = 0;
  std::uint32_t portsSeen = 0;
  for (std::uint32_t k = 1; k <= 700; ++k) {
    SCOPED_TRACE(k);
    const Sector& a = sectorAt(database, k);
    const Sector& b = sectorAt(back, k);
    EXPECT_EQ(outTargets(back, k), outTargets(database, k));
    EXPECT_EQ(inSources(back, k), inSources(database, k));
    EXPECT_EQ(b.explored != 0, a.explored != 0);
    EXPECT_EQ(b.portClass, a.portClass);
    explored += a.explored != 0 ? 1 : 0;
    portsSeen += a.portClass != PORT_NONE ? 1 : 0;
  }
  // The examples hold what the comparison is about.
  EXPECT_GT(explored, 600U);
  EXPECT_GT(portsSeen, 250U);
  EXPECT_GT(totalWarps(back), 1500U);
  // Written again, the export is the same file.
  EXPECT_EQ(exportOf(back), bytes);
}

}  // namespace

}  // namespace covescope
