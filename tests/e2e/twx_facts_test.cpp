// A TWX export with every fact, as covegen writes one the way a proxy would,
// through covescan32 and back: every record byte for byte, the header but for
// its time and checksum; and through a database, which keeps none of the
// facts and says so once.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <set>
#include <string>

#include "support/process.h"
#include "support/test_support.h"
#include "universe/twx_export.h"

namespace covescope {

namespace {

constexpr std::uint32_t SECTORS = 65535;

std::int64_t bigAt(const std::string& bytes, std::size_t at, unsigned size) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < size; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  const std::uint64_t sign = std::uint64_t{1} << (8 * size - 1);
  return static_cast<std::int64_t>(value ^ sign) - static_cast<std::int64_t>(sign);
}

std::string withoutTimeAndChecksum(std::string bytes) {
  bytes.replace(TWX_HEADER_TIME, 4, 4, '\0');
  bytes.replace(TWX_HEADER_CHECKSUM, 4, 4, '\0');
  return bytes;
}

// The facts fields of a record: offset and size.
struct Field {
  const char* name;
  std::size_t offset;
  unsigned size;
};
constexpr Field FACT_FIELDS[] = {
    {"navigation hazard", 1, 1},  {"sector update", 4, 4},     {"fighters", 8, 4},
    {"fighter owner", 12, 2},     {"fighter type", 14, 1},     {"anomaly", 15, 1},
    {"armid mines", 16, 2},       {"armid owner", 18, 2},      {"limpet mines", 20, 2},
    {"limpet owner", 22, 2},      {"fuel ore amount", 24, 4},  {"organics amount", 28, 4},
    {"equipment amount", 32, 4},  {"fuel ore percent", 36, 1}, {"organics percent", 37, 1},
    {"equipment percent", 38, 1}, {"port update", 64, 4},      {"density", 68, 4},
};

class TwxFactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ProcessResult made =
        runProgram(COVEGEN_PATH,
                   {"--seed", "5", "--size", std::to_string(SECTORS), "--explored", "0.7", "--out",
                    dir.path(), "--twx", "game.twx"},
                   dir.path());
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    game = readFileBytes(dir.file("game.twx"));
    ASSERT_EQ(game.size(), TWX_HEADER_SIZE + TWX_RECORD_SIZE * SECTORS);
  }

  ProcessResult scan(const std::vector<std::string>& arguments) {
    return runProgram(COVESCAN32_PATH, arguments, dir.path());
  }

  std::string record(const std::string& bytes, std::uint32_t k) const {
    return bytes.substr(TWX_HEADER_SIZE + TWX_RECORD_SIZE * (k - 1), TWX_RECORD_SIZE);
  }

  TempDir dir;
  std::string game;
};

TEST_F(TwxFactsTest, EveryRecordComesBackWhole) {
  // The export holds what the comparison is about: each facts field at -1, 0
  // and the largest its size holds; the codes and warp counts a proxy
  // writes.
  for (const Field& field : FACT_FIELDS) {
    std::set<std::int64_t> values;
    for (std::uint32_t k = 1; k <= SECTORS; ++k) {
      values.insert(
          bigAt(game, TWX_HEADER_SIZE + TWX_RECORD_SIZE * (k - 1) + field.offset, field.size));
    }
    const std::int64_t largest = (std::int64_t{1} << (8 * field.size - 1)) - 1;
    EXPECT_TRUE(values.count(-1) && values.count(0) && values.count(largest)) << field.name;
  }
  std::set<std::int64_t> codes;
  std::set<std::int64_t> warpCounts;
  for (std::uint32_t k = 1; k <= SECTORS; ++k) {
    codes.insert(bigAt(game, TWX_HEADER_SIZE + TWX_RECORD_SIZE * (k - 1), 1));
    warpCounts.insert(bigAt(game, TWX_HEADER_SIZE + TWX_RECORD_SIZE * (k - 1) + 39, 1));
  }
  for (const std::int64_t code : {-1, 0, 1, 8, 9, 10, 11, 12, 17}) {
    EXPECT_TRUE(codes.count(code)) << "info " << code;
  }
  EXPECT_TRUE(warpCounts.count(-1) && warpCounts.count(0) && warpCounts.count(6));
  EXPECT_EQ(bigAt(game, TWX_HEADER_SIZE, 1), TWX_INFO_CLASS0);  // Sol

  const ProcessResult run = scan({"/twxfile:game.twx", "/twxoutfile:back.twx", "/update", "/q"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::string back = readFileBytes(dir.file("back.twx"));
  ASSERT_EQ(back.size(), game.size());
  for (std::uint32_t k = 1; k <= SECTORS; ++k) {
    ASSERT_EQ(record(back, k), record(game, k)) << "sector " << k;
  }
  EXPECT_EQ(withoutTimeAndChecksum(back), withoutTimeAndChecksum(game));
}

TEST_F(TwxFactsTest, ADatabaseKeepsNoneOfTheFactsAndSaysSoOnce) {
  // The export through a run that also writes the database: the export it
  // writes is still whole, and the database is said to drop the facts.
  const ProcessResult run =
      scan({"/twxfile:game.twx", "/binfile:game.db", "/twxoutfile:back.twx", "/update", "/q"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(std::regex_match(
      run.errors,
      std::regex("covescan32: game\\.db: creating new database\n"
                 "covescan32: game\\.db: the database keeps warps, ports and explored sectors "
                 "only, not the fighters, mines, density, anomalies, navigation hazards, port "
                 "amounts, port percentages and update times that the inputs gave of [0-9]+ "
                 "sectors; a TWX export \\(/twxoutfile\\) keeps them\n")))
      << run.errors;
  EXPECT_EQ(withoutTimeAndChecksum(readFileBytes(dir.file("back.twx"))),
            withoutTimeAndChecksum(game));

  // The database alone gives an export that knows warps, ports and explored
  // sectors: every fact unknown, no time.
  const ProcessResult again = scan({"/binfile:game.db", "/twxoutfile:db.twx", "/update", "/q"});
  ASSERT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_EQ(again.errors, "");
  const std::string fromDatabase = readFileBytes(dir.file("db.twx"));
  ASSERT_EQ(fromDatabase.size(), game.size());
  std::uint32_t sameWarps = 0;
  for (std::uint32_t k = 1; k <= SECTORS; ++k) {
    const std::string r = record(fromDatabase, k);
    for (const Field& field : FACT_FIELDS) {
      const bool time = field.offset == 4 || field.offset == 64;
      ASSERT_EQ(bigAt(r, field.offset, field.size), time ? 0 : -1) << field.name << " of " << k;
    }
    sameWarps += r.substr(40, 24) == record(game, k).substr(40, 24) ? 1U : 0U;
  }
  // The warps came through the database, sorted.
  EXPECT_GT(sameWarps, SECTORS * 9 / 10);
}

}  // namespace

}  // namespace covescope
