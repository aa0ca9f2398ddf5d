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
#include "universe/port_reader.h"
#include "universe/sector_facts.h"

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

TEST_F(TwxExportTest, OneStardockOfSeveralRecordsAndTheHeader) {
  struct Case {
    const char* what;
    std::int32_t header;
    std::uint16_t stardock;
    std::vector<std::uint16_t> others;
  };
  // Records 20, 300 and 700 say info 9.
  const Case cases[] = {
      {"no header Stardock: the last record", -1, 700, {20, 300}},
      {"the header names one of them", 300, 300, {20, 700}},
      {"the header names another sector", 500, 500, {20, 300, 700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandExport file;
    file.stardock = c.header;
    for (const std::uint32_t k : {20U, 300U, 700U}) {
      file.records[k].info = TWX_INFO_STARDOCK;
    }
    TwxReadResult result;
    Universe universe = readAlone(handMade(file), &result);
    EXPECT_EQ(universe.stardockSector, c.stardock);
    EXPECT_EQ(result.stardock.stardock, c.stardock);
    EXPECT_EQ(result.stardock.otherStardocks, c.others);
    for (std::uint32_t k = 1; k <= 1000; ++k) {
      EXPECT_EQ(sectorAt(universe, k).portClass, k == c.stardock ? PORT_STARDOCK : PORT_NONE) << k;
    }
  }
}

// The proxies write 65535 (or 0) for a Stardock they have not found: in a
// universe of 65535 sectors that is no Stardock unless sector 65535's own
// record says so.
TEST_F(TwxExportTest, HeaderStardockOf65535MeansNotSet) {
  prepareSectorCounter(65535);
  struct Case {
    const char* what;
    std::int32_t header;
    std::int8_t lastInfo;  // sector 65535's record
    bool recordAt20;       // sector 20 says info 9
    std::uint16_t stardock;
    std::uint8_t lastPort;
  };
  const Case cases[] = {
      {"65535 over a port of class 3", 65535, 3, false, 0, 3},
      {"65535 over a sector without a port", 65535, TWX_INFO_NO_PORT, false, 0, PORT_NONE},
      {"65535 and a Stardock record elsewhere", 65535, 3, true, 20, 3},
      {"65535 over its own Stardock record", 65535, TWX_INFO_STARDOCK, false, 65535, PORT_STARDOCK},
      {"65535 over its own record, another elsewhere", 65535, TWX_INFO_STARDOCK, true, 65535,
       PORT_STARDOCK},
      {"0 over a port of class 3", 0, 3, false, 0, 3},
      {"-1 and a Stardock record elsewhere", -1, 3, true, 20, 3},
      {"65534 names a sector", 65534, 3, false, 65534, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandExport file;
    file.sectors = 65535;
    file.stardock = c.header;
    file.records[65535].info = c.lastInfo;
    if (c.recordAt20) {
      file.records[20].info = TWX_INFO_STARDOCK;
    }
    Universe universe = readAlone(handMade(file));
    EXPECT_EQ(universe.stardockSector, c.stardock);
    EXPECT_EQ(sectorAt(universe, 65535).portClass, c.lastPort);
    EXPECT_EQ(sectorAt(universe, 20).portClass, c.stardock == 20 ? PORT_STARDOCK : PORT_NONE);
  }
  prepareSectorCounter(1000);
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

// A header naming Rylos alone keeps it in the second slot, the records
// filling the first; so an export written from it, read and written again
// names the same sectors in the same words.
TEST_F(TwxExportTest, HeaderRylosAloneKeepsTheSecondSlotThroughARoundTrip) {
  HandExport onlyRylos;
  onlyRylos.alpha = 0;
  onlyRylos.rylos = 255;
  onlyRylos.records[2].info = TWX_INFO_CLASS0;
  onlyRylos.records[255].info = TWX_INFO_CLASS0;
  Universe first = readAlone(handMade(onlyRylos));
  EXPECT_EQ(first.class0Sectors[0], 2);
  EXPECT_EQ(first.class0Sectors[1], 255);
  const std::string written = exportOf(first);
  EXPECT_EQ(bigAt(written, TWX_HEADER_ALPHA, 4), 0);
  EXPECT_EQ(bigAt(written, TWX_HEADER_RYLOS, 4), 255);
  Universe back = readAlone(written);
  EXPECT_EQ(back.class0Sectors[0], 2);
  EXPECT_EQ(back.class0Sectors[1], 255);
  EXPECT_EQ(exportOf(back), written);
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

// --- Every field, through a run and back ---------------------------------------

// A record with every field given, as the format lays it out.
struct FullRecord {
  std::int64_t info = TWX_INFO_NOT_SEEN;
  std::int64_t navHaz = 0;
  std::int64_t sectorUpdate = 0;
  std::int64_t fighters = 0;
  std::int64_t fighterOwner = -1;
  std::int64_t fighterType = 0;
  std::int64_t anomaly = 0;
  std::int64_t armid = 0;
  std::int64_t armidOwner = -1;
  std::int64_t limpet = 0;
  std::int64_t limpetOwner = -1;
  std::int64_t amount[3] = {-1, -1, -1};
  std::int64_t percent[3] = {-1, -1, -1};
  std::int64_t warpCount = -1;
  std::vector<std::int64_t> warps;
  std::int64_t portUpdate = 0;
  std::int64_t density = 0;
};

struct FullExport {
  std::int32_t sectors = 1000;
  std::int64_t stardock = 65535;  // unknown, as a proxy writes it
  std::int64_t sol = -1;
  std::int64_t alpha = -1;
  std::int64_t rylos = -1;
  std::map<std::uint32_t, FullRecord> records;  // the others: a sector never seen
};

std::string fullMade(const FullExport& file) {
  std::string bytes(TWX_HEADER_SIZE + TWX_RECORD_SIZE * static_cast<std::size_t>(file.sectors),
                    '\0');
  bytes.replace(0, 4, "TWEX");
  putBig(bytes, 4, 1690000000, 4);
  putBig(bytes, 8, 1, 4);
  putBig(bytes, 12, file.sectors, 4);
  putBig(bytes, 16, file.stardock, 4);
  putBig(bytes, 20, file.sol, 4);
  putBig(bytes, 24, file.alpha, 4);
  putBig(bytes, 28, file.rylos, 4);
  for (std::int32_t k = 1; k <= file.sectors; ++k) {
    const std::size_t at = TWX_HEADER_SIZE + TWX_RECORD_SIZE * static_cast<std::size_t>(k - 1);
    auto found = file.records.find(static_cast<std::uint32_t>(k));
    const FullRecord r = found == file.records.end() ? FullRecord{} : found->second;
    putBig(bytes, at + 0, r.info, 1);
    putBig(bytes, at + 1, r.navHaz, 1);
    putBig(bytes, at + 4, r.sectorUpdate, 4);
    putBig(bytes, at + 8, r.fighters, 4);
    putBig(bytes, at + 12, r.fighterOwner, 2);
    putBig(bytes, at + 14, r.fighterType, 1);
    putBig(bytes, at + 15, r.anomaly, 1);
    putBig(bytes, at + 16, r.armid, 2);
    putBig(bytes, at + 18, r.armidOwner, 2);
    putBig(bytes, at + 20, r.limpet, 2);
    putBig(bytes, at + 22, r.limpetOwner, 2);
    for (std::size_t i = 0; i < 3; ++i) {
      putBig(bytes, at + 24 + 4 * i, r.amount[i], 4);
      putBig(bytes, at + 36 + i, r.percent[i], 1);
    }
    putBig(bytes, at + 39, r.warpCount, 1);
    for (std::size_t i = 0; i < r.warps.size(); ++i) {
      putBig(bytes, at + 40 + 4 * i, r.warps[i], 4);
    }
    putBig(bytes, at + 64, r.portUpdate, 4);
    putBig(bytes, at + 68, r.density, 4);
  }
  unsigned char sum[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    sum[i % 4] ^= static_cast<unsigned char>(bytes[i]);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[32 + i] = static_cast<char>(sum[i]);
  }
  return bytes;
}

// Every field at -1, 0 and the largest it holds, in turn over sectors 100 to
// 399 (each field shifted by one against the one before, so that the values
// meet in every mix), ports among them of each class with their figures; and
// the records a proxy writes: Sol with info 0, the Class 0 ports, the
// Stardock, destroyed and building ports, sectors with no data, and the
// never seen, all counts 0 and their warps counted -1 (or 0, as another
// writer has it). Warps are clean, some not ascending.
FullExport everyFieldExport() {
  FullExport file;
  file.alpha = 300;
  auto edge = [](unsigned k, unsigned field, std::int64_t largest) -> std::int64_t {
    switch ((k + field) % 3) {
      case 0: return -1;
      case 1: return 0;
      default: return largest;
    }
  };
  constexpr std::int64_t BYTE = 127;
  constexpr std::int64_t SHORT = 32767;
  constexpr std::int64_t LONG = 2147483647;
  for (unsigned k = 100; k < 400; ++k) {
    FullRecord r;
    r.info = k % 11 == 0 ? std::int64_t{TWX_INFO_NO_PORT} : 1 + k % 8;
    r.navHaz = edge(k, 0, BYTE);
    r.sectorUpdate = edge(k, 1, LONG);
    r.fighters = edge(k, 2, LONG);
    r.fighterOwner = edge(k, 3, SHORT);
    r.fighterType = edge(k, 4, BYTE);
    r.anomaly = edge(k, 5, BYTE);
    r.armid = edge(k, 6, SHORT);
    r.armidOwner = edge(k, 7, SHORT);
    r.limpet = edge(k, 8, SHORT);
    r.limpetOwner = edge(k, 9, SHORT);
    for (unsigned i = 0; i < 3; ++i) {
      r.amount[i] = edge(k, 10 + i, LONG);
      r.percent[i] = edge(k, 13 + i, BYTE);
    }
    r.portUpdate = edge(k, 16, LONG);
    r.density = edge(k, 17, LONG);
    // Warps to the next sectors, some in descending order; a count as
    // written, whatever it says.
    const unsigned n = k % 7;
    for (unsigned i = 0; i < n && i < 6; ++i) {
      r.warps.push_back(k % 5 == 0 ? k + 6 - i : k + 1 + i);
    }
    r.warpCount = n == 0 ? edge(k, 18, BYTE) : static_cast<std::int64_t>(r.warps.size());
    file.records[k] = r;
  }
  file.records[150].warpCount = 5;  // five places said, one given
  file.records[150].warps = {151};
  FullRecord seen;
  seen.sectorUpdate = 1689000000;
  seen.fighters = 120;
  seen.fighterType = FIGHTERS_TOLL;
  seen.info = TWX_INFO_CLASS0;
  seen.warpCount = 6;
  seen.warps = {2, 3, 4, 5, 6, 7};
  file.records[1] = seen;  // Sol
  seen.warpCount = 1;
  seen.warps = {1};
  file.records[300] = seen;  // Alpha Centauri, named in the header
  file.records[400] = seen;  // Rylos, known from its record only
  seen.info = TWX_INFO_STARDOCK;
  file.records[500] = seen;
  struct Code {
    std::uint32_t sector;
    std::int64_t info;
  };
  for (const Code c : {Code{501, TWX_INFO_DESTROYED}, Code{502, 13}, Code{503, 16 + 4},
                       Code{504, 127}, Code{505, -1}, Code{506, -128}, Code{507, TWX_INFO_NO_PORT},
                       Code{508, TWX_INFO_NOT_SEEN}}) {
    FullRecord r;
    r.info = c.info;
    r.warpCount = c.sector % 2 == 0 ? -1 : 0;
    if (c.sector == 508) {
      r.warps = {509, 999};  // not seen, but its warps known
      r.warpCount = 2;
    }
    file.records[c.sector] = r;
  }
  return file;
}

// Reads the export as a run does (with the warps sorted), with the captures
// and options given, and writes it.
std::string throughARun(const std::string& bytes, const std::string& sectors = {},
                        const std::string& ports = {}, InputOptions options = {}) {
  Universe universe;
  createUniverse(universe, 1000);
  std::istringstream twx(bytes);
  std::istringstream sectorText(sectors);
  std::istringstream portText(ports);
  InputStreams inputs;
  inputs[InputKind::TWX_EXPORT] = {&twx, "in.twx"};
  if (!sectors.empty()) {
    inputs[InputKind::SECTORS] = {&sectorText, "sectors.txt"};
  }
  if (!ports.empty()) {
    inputs[InputKind::PORTS] = {&portText, "ports.txt", 1695000000};
    options.database.markPortsUnconfirmed = true;
  }
  {
    ConsoleCapture quiet;
    readInputs(universe, inputs, options);
  }
  return exportOf(universe);
}

std::string recordBytes(const std::string& bytes, std::uint32_t k) {
  return bytes.substr(TWX_HEADER_SIZE + TWX_RECORD_SIZE * (k - 1), TWX_RECORD_SIZE);
}

// The file without its time of writing and checksum.
std::string withoutTimeAndChecksum(std::string bytes) {
  bytes.replace(TWX_HEADER_TIME, 4, 4, '\0');
  bytes.replace(TWX_HEADER_CHECKSUM, 4, 4, '\0');
  return bytes;
}

TEST_F(TwxExportTest, FieldsAreReadIntoTheFactsByName) {
  FullExport file;
  FullRecord r;
  r.info = 3;
  r.navHaz = 45;
  r.sectorUpdate = 1690000001;
  r.fighters = 5000;
  r.fighterOwner = 7;
  r.fighterType = FIGHTERS_OFFENSIVE;
  r.anomaly = 1;
  r.armid = 12;
  r.armidOwner = 8;
  r.limpet = 34;
  r.limpetOwner = 9;
  r.amount[0] = 1111;
  r.amount[1] = 2222;
  r.amount[2] = 3333;
  r.percent[0] = 11;
  r.percent[1] = 22;
  r.percent[2] = 33;
  r.portUpdate = 1690000002;
  r.density = 506;
  file.records[42] = r;
  Universe universe = readAlone(fullMade(file));
  const SectorFacts* facts = sectorFactsOf(universe, 42);
  ASSERT_NE(facts, nullptr);
  EXPECT_EQ(facts->navHaz, 45);
  EXPECT_EQ(facts->sectorUpdate, 1690000001);
  EXPECT_EQ(facts->fighters, 5000);
  EXPECT_EQ(facts->fighterOwner, 7);
  EXPECT_EQ(facts->fighterType, FIGHTERS_OFFENSIVE);
  EXPECT_EQ(facts->anomaly, 1);
  EXPECT_EQ(facts->armidMines, 12);
  EXPECT_EQ(facts->armidOwner, 8);
  EXPECT_EQ(facts->limpetMines, 34);
  EXPECT_EQ(facts->limpetOwner, 9);
  EXPECT_EQ(facts->portAmount[0], 1111);
  EXPECT_EQ(facts->portAmount[1], 2222);
  EXPECT_EQ(facts->portAmount[2], 3333);
  EXPECT_EQ(facts->portPercent[0], 11);
  EXPECT_EQ(facts->portPercent[1], 22);
  EXPECT_EQ(facts->portPercent[2], 33);
  EXPECT_EQ(facts->portUpdate, 1690000002);
  EXPECT_EQ(facts->density, 506);
  EXPECT_EQ(facts->sectorFrom, FACTS_FROM_TWX);
  EXPECT_EQ(facts->portFrom, FACTS_FROM_TWX);
  // A never-seen sector's record of zeros is kept as it came.
  EXPECT_EQ(sectorFactsOf(universe, 43)->fighters, 0);
  EXPECT_EQ(summarizeFacts(universe).sectors, 1U);

  // An export that knows nothing but warps and ports (as this program wrote
  // them before) takes no room for facts.
  Universe bare = readAlone(exportOf(buildUniverse(1000, "1-2 2-3")));
  EXPECT_FALSE(holdsSectorFacts(bare));
  EXPECT_EQ(bare.facts.twxRecords.size(), 1000U);
}

TEST_F(TwxExportTest, EveryFieldComesBackByteForByte) {
  const std::string bytes = fullMade(everyFieldExport());
  const std::string written = throughARun(bytes);
  ASSERT_EQ(written.size(), bytes.size());
  EXPECT_EQ(check(written).fault, TwxFault::NONE);
  for (std::uint32_t k = 1; k <= 1000; ++k) {
    ASSERT_EQ(recordBytes(written, k), recordBytes(bytes, k)) << "sector " << k;
  }
  EXPECT_EQ(withoutTimeAndChecksum(written), withoutTimeAndChecksum(bytes));

  // The same universe as the reader sees it: the codes gave their ports.
  const Universe universe = readAlone(written);
  EXPECT_EQ(universe.stardockSector, 500);
  EXPECT_EQ(universe.class0Sectors[0], 300);
  EXPECT_EQ(universe.class0Sectors[1], 400);
  EXPECT_EQ(sectorAt(universe, 1).portClass, PORT_NONE);
  EXPECT_EQ(sectorAt(universe, 1).explored, 1);
  EXPECT_EQ(outTargets(universe, 110), (std::vector<std::uint16_t>{116, 115, 114, 113, 112}));
}

TEST_F(TwxExportTest, WhatTheRunLearnedWinsOverTheRecord) {
  const std::string bytes = fullMade(everyFieldExport());
  InputOptions zap;
  appendZap(zap.zap, 113);  // BSB at 113
  const std::string written = throughARun(bytes,
                                          // a new warp of 101, sector 508 now seen
                                          " 101 102 700\n 508 509 999\n",
                                          // 102 becomes BBB (SSS in the export); 103 and
                                          // 104 keep their classes
                                          "102 - 10 10% - 20 20% - 30 30%\n"
                                          "103 - 40 40% - 50 50% - 60 60%\n"
                                          "104 - 40 40% - 50 50%   60 60%\n",
                                          zap);
  std::vector<std::uint32_t> changed;
  for (std::uint32_t k = 1; k <= 1000; ++k) {
    if (recordBytes(written, k) != recordBytes(bytes, k)) {
      changed.push_back(k);
    }
  }
  // What is not named below comes back as it was, 700 (now a warp's target)
  // among them.
  EXPECT_EQ(changed, (std::vector<std::uint32_t>{101, 102, 103, 104, 113, 508}));
  auto at = [&](std::uint32_t k, std::size_t offset, unsigned size) {
    return bigAt(written, TWX_HEADER_SIZE + TWX_RECORD_SIZE * (k - 1) + offset, size);
  };
  // 101 had the warps 102, 103, 104; now 700 too, in the run's order.
  EXPECT_EQ(at(101, 39, 1), 4);
  EXPECT_EQ(at(101, 40, 4), 102);
  EXPECT_EQ(at(101, 52, 4), 700);
  // 102: the capture's class and figures, with the capture's time.
  EXPECT_EQ(at(102, 0, 1), 8);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(at(102, 24 + 4 * i, 4), 10 * static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(at(102, 36 + i, 1), 10 * static_cast<std::int64_t>(i + 1));
  }
  EXPECT_EQ(at(102, 64, 4), 1695000000);
  // 103 was seen later than the capture was made (at the latest time there
  // is): its figures stand, the capture fills in the one it lacked.
  EXPECT_EQ(at(103, 24, 4), 2147483647);
  EXPECT_EQ(at(103, 28, 4), 50);
  EXPECT_EQ(at(103, 32, 4), 0);
  EXPECT_EQ(at(103, 36, 1), 127);
  EXPECT_EQ(at(103, 37, 1), 50);
  EXPECT_EQ(at(103, 38, 1), 0);
  EXPECT_EQ(at(103, 64, 4), 2147483647);
  // 104 was seen at -1, before the capture: the capture's figures and time.
  EXPECT_EQ(at(104, 0, 1), 1);
  EXPECT_EQ(at(104, 24, 4), 40);
  EXPECT_EQ(at(104, 38, 1), 60);
  EXPECT_EQ(at(104, 64, 4), 1695000000);
  // 113: no port any more, and no port facts; the sector's facts stay.
  EXPECT_EQ(at(113, 0, 1), TWX_INFO_NO_PORT);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(at(113, 24 + 4 * i, 4), -1);
    EXPECT_EQ(at(113, 36 + i, 1), -1);
  }
  EXPECT_EQ(at(113, 64, 4), 0);
  EXPECT_EQ(recordBytes(written, 113).substr(1, 23), recordBytes(bytes, 113).substr(1, 23));
  // 508: explored now, the rest as it was.
  EXPECT_EQ(at(508, 0, 1), TWX_INFO_NO_PORT);
  EXPECT_EQ(recordBytes(written, 508).substr(1), recordBytes(bytes, 508).substr(1));
  // The header's special sectors still agree: as read.
  EXPECT_EQ(bigAt(written, TWX_HEADER_STARDOCK, 4), 65535);
  EXPECT_EQ(bigAt(written, TWX_HEADER_SOL, 4), -1);
  EXPECT_EQ(bigAt(written, TWX_HEADER_ALPHA, 4), 300);
  EXPECT_EQ(bigAt(written, TWX_HEADER_RYLOS, 4), -1);

  // The Stardock and one Class 0 port named on the command line: the header
  // names them and the other Class 0 slot empty; the records follow.
  InputOptions named;
  named.stardock = 600;
  named.class0[0] = 300;
  named.database.stardockGiven = true;
  named.database.class0Given = true;
  const std::string moved = throughARun(bytes, {}, {}, named);
  EXPECT_EQ(bigAt(moved, TWX_HEADER_STARDOCK, 4), 600);
  EXPECT_EQ(bigAt(moved, TWX_HEADER_ALPHA, 4), 300);
  EXPECT_EQ(bigAt(moved, TWX_HEADER_RYLOS, 4), -1);
  EXPECT_EQ(bigAt(moved, TWX_HEADER_SOL, 4), -1);
  auto infoOf = [&](std::uint32_t k) {
    return bigAt(moved, TWX_HEADER_SIZE + TWX_RECORD_SIZE * (k - 1), 1);
  };
  EXPECT_EQ(infoOf(600), TWX_INFO_STARDOCK);
  EXPECT_EQ(infoOf(500), TWX_INFO_NO_PORT);
  EXPECT_EQ(infoOf(300), TWX_INFO_CLASS0);
  EXPECT_EQ(infoOf(400), TWX_INFO_NO_PORT);
  EXPECT_EQ(infoOf(1), TWX_INFO_CLASS0);
}

}  // namespace

}  // namespace covescope
