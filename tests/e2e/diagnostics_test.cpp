// What standard error tells a player: one line per fatal stop (the file, the
// line where there is one, the cause) and one per warning, each after the
// program's name. Standard output is asserted elsewhere (the fixture cases);
// here it must only keep its fixed texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/process.h"
#include "universe/binary_database.h"

namespace covescope {

namespace {

// The header of a database of `sectors` sectors this program writes.
std::string databaseHeader(std::uint16_t sectors) {
  std::string header(DATABASE_HEADER_SIZE, '\0');
  // The encoder writes through a bare pointer into the string's own buffer, so the string must
  // already have its full size.
  encodeDatabaseHeader(reinterpret_cast<std::uint8_t*>(header.data()),
                       currentDatabaseHeader(sectors));
  return header;
}

// A 100-sector database: the header and 100 empty records, sector 1 warping
// to 2 and 2 back to 1 so that the file holds something.
std::string smallDatabase() {
  std::string image = databaseHeader(100);
  // A record's place in the file stands for its sector number, so the empty sectors must be
  // written as well, and the count starts at 1 because the header comes first.
  for (std::uint16_t k = 1; k <= 100; ++k) {
    DatabaseRecord record;
    if (k == 1 || k == 2) {
      record.explored = 1;
      record.warps[0] = k == 1 ? 2 : 1;
    }
    std::string bytes(DATABASE_RECORD_SIZE, '\0');
    encodeDatabaseRecord(reinterpret_cast<std::uint8_t*>(bytes.data()), record);
    image += bytes;
  }
  return image;
}

// One run of the program: the files to lay out, the arguments, and what must come back. The name
// becomes part of the test's name, so it has to be unique and may hold only letters, digits and
// underscores.
struct DiagnosticCase {
  const char* name;
  std::vector<std::string> arguments;
  // File names, relative to the run's own folder, with their exact bytes. A file that a case wants
  // to be missing, such as nope.txt, is simply left out.
  std::map<std::string, std::string> files;
  // 0 marks the cases that only warn and finish their work. In the others the run stops: with 2
  // for a line whose content is refused, with 4 for a file that is cut short, does not fit or
  // cannot be written, and with 1 for a capture that cannot be opened.
  int exitCode;
  std::string errors;  // the whole of standard error
};

class DiagnosticsTest : public ::testing::TestWithParam<DiagnosticCase> {};

// Lays out the files in a fresh folder, runs the program there and compares the whole of standard
// error, so one warning too many fails a case just as a missing one does. The arguments name files
// without a folder, which is why the messages can be compared without knowing the temporary path.
TEST_P(DiagnosticsTest, StandardErrorTellsWhatWentWrong) {
  const DiagnosticCase& c = GetParam();
  TempDir dir;
  for (const auto& [name, bytes] : c.files) {
    writeFileBytes(dir.file(name), bytes);
  }
  const ProcessResult result = runProgram(COVESCAN32_PATH, c.arguments, dir.path());
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
  EXPECT_EQ(result.errors, c.errors);
}

// Three sectors with two-way warps between 1 and 2 and between 1 and 3: enough for a run to
// succeed when a case is about something else.
const std::string SECTORS = "1 2 3\n2 1\n3 1\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, DiagnosticsTest,
    ::testing::Values(
        DiagnosticCase{"plot_beyond_universe",
                       {"/q", "/update", "/plotfile:plots.txt"},
                       {{"plots.txt", "FM 1\nTO 1500\n1 > 1500\n"}},
                       2,
                       "covescan32: plots.txt:2: sector 1500 is beyond the universe of 1000 "
                       "sectors; give /unisize:N\n"},
        DiagnosticCase{"missing_port_capture",
                       {"/q", "/sectfile:sectors.txt", "/portfile:nope.txt"},
                       {{"sectors.txt", SECTORS}},
                       1,
                       "covescan32: nope.txt: cannot open port capture: No such file or "
                       "directory\n"},
        DiagnosticCase{"sector_capture_not_a_number",
                       {"/q", "/update", "/sectfile:sectors.txt"},
                       {{"sectors.txt", "1 2\n2 x\n"}},
                       2,
                       "covescan32: sectors.txt:2: 'x' is not a sector number\n"},
        DiagnosticCase{"port_capture_twice",
                       {"/q", "/update", "/sectfile:sectors.txt", "/portfile:ports.txt"},
                       {{"sectors.txt", SECTORS},
                        {"ports.txt",
                         "2 - 100 100% - 100 100%   100 100%\n"
                         "2 - 100 100% - 100 100%   100 100%\n"}},
                       2,
                       "covescan32: ports.txt:2: sector 2 does not come after the one before: "
                       "sector numbers must increase (the listing captured twice?)\n"},
        DiagnosticCase{"plot_cut_inside_a_course",
                       {"/q", "/update", "/plotfile:plots.txt"},
                       {{"plots.txt", "FM 1\nTO 3\n1 > 2\n"}},
                       4,
                       "covescan32: plots.txt: cannot read the file: the capture ends inside "
                       "the course from 1 to 3\n"},
        DiagnosticCase{"database_of_another_universe",
                       {"/q", "/update", "/binfile:main.db", "/auxbinfile:aux.db"},
                       {{"main.db", smallDatabase()}, {"aux.db", databaseHeader(200)}},
                       4,
                       "covescan32: aux.db: not a valid binary sector database: it holds 200 "
                       "sectors, the universe 100\n"},
        DiagnosticCase{"capture_without_data",
                       {"/q", "/update", "/sectfile:sectors.txt", "/cimoutfile:out.txt"},
                       {{"sectors.txt", "Sector listing\nnone here\n"}},
                       0,
                       "covescan32: sectors.txt: no line was taken as a sector listing line; "
                       "the first line is: Sector listing\n"},
        DiagnosticCase{"plot_reading_stopped",
                       {"/q", "/update", "/plotfile:plots.txt", "/cimoutfile:out.txt"},
                       {{"plots.txt", "FM 1\nTO 2\n1 > 2\nFM 2\nnoise\nFM 3\nTO 1\n3 > 1\n"}},
                       0,
                       "covescan32: plots.txt:5: reading stopped: a course's FM line must be "
                       "followed at once by its TO line, so the rest of the file was not "
                       "read\n"},
        DiagnosticCase{
            "database_size_replaces_unisize",
            {"/q", "/unisize:5000", "/binfile:main.db", "/sectfile:sectors.txt", "/update"},
            {{"main.db", smallDatabase()}, {"sectors.txt", SECTORS}},
            0,
            "covescan32: main.db: the database holds 100 sectors, which replaces "
            "/unisize:5000\n"},
        DiagnosticCase{"new_database",
                       {"/q", "/binfile:new.db", "/sectfile:sectors.txt", "/update"},
                       {{"sectors.txt", SECTORS}},
                       0,
                       "covescan32: new.db: creating new database\n"},
        DiagnosticCase{"distances_to_unknown_ports",
                       {"/q", "/sectfile:sectors.txt", "/fromsd", "/fromc0", "/min:2"},
                       {{"sectors.txt", SECTORS}},
                       0,
                       "covescan32: /fromsd: no Stardock is known, so no distance to it is "
                       "shown\n"
                       "covescan32: /fromc0: no Class 0 port is known, so no distance to one "
                       "is shown\n"},
        DiagnosticCase{"store_full",
                       {"/q", "/sectfile:sectors.txt", "/min:2", "/maxbub:1"},
                       {{"sectors.txt", "1 2 3 4\n2 1 5\n5 2 6\n6 5\n3 1 7\n7 3 8\n8 7\n4 1\n"}},
                       0,
                       "covescan32: the store of 1 potential bubbles is full: the search was cut "
                       "short after 1 of 1000 entrances (the last, 1, in part); give a larger "
                       "/maxbub to search them all\n"},
        DiagnosticCase{"listing_to_a_full_device",
                       {"/q", "/update", "/sectfile:sectors.txt", "/cimoutfile:/dev/full"},
                       {{"sectors.txt", SECTORS}},
                       4,
                       "covescan32: /dev/full: cannot write the CIM-style listing: No space "
                       "left on device\n"}),
    [](const ::testing::TestParamInfo<DiagnosticCase>& info) { return info.param.name; });

// A failed or interrupted run leaves the previous outputs as they were, and
// no temporary file beside them.
TEST(WholeOutputs, FailedRunLeavesThePreviousReportAndListing) {
  TempDir dir;
  // The first three lines are good and the fourth is not, so the run stops with 2 after it has
  // already taken in data.
  writeFileBytes(dir.file("sectors.txt"), "1 2 3\n2 1\n3 1\n4 x\n");
  writeFileBytes(dir.file("bubbles.lst"), "the report of the last run\n");
  writeFileBytes(dir.file("cim.txt"), "the listing of the last run\n");
  const ProcessResult result = runProgram(
      COVESCAN32_PATH, {"/q", "/sectfile:sectors.txt", "/cimoutfile:cim.txt"}, dir.path());
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(readFileBytes(dir.file("bubbles.lst")), "the report of the last run\n");
  EXPECT_EQ(readFileBytes(dir.file("cim.txt")), "the listing of the last run\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  // Comparing the full list of names, rather than looking for one known file, reveals a leftover
  // under whatever name it was written.
  EXPECT_EQ(names, (std::vector<std::string>{"bubbles.lst", "cim.txt", "sectors.txt"}));
}

// On Linux /dev/full can be opened, but writing to it fails as if the disk were full. The error
// therefore comes from the writing and not from the opening. The table above checks standard error
// for this situation; here it is the exit code and standard output, with the other program.
TEST(WholeOutputs, FailedListingWriteIsAFileError) {
  TempDir dir;
  writeFileBytes(dir.file("sectors.txt"), "1 2 3\n2 1\n3 1\n");
  const ProcessResult result =
      runProgram(COVESCAN_PATH, {"/q", "/update", "/sectfile:sectors.txt", "/cimoutfile:/dev/full"},
                 dir.path());
  EXPECT_EQ(result.exitCode, 4);
  // The labels of the finished steps and of the failing one stay in the output, and the error text
  // follows the last of them.
  EXPECT_EQ(result.output,
            "\nReading sector warp data...\n\nSorting outgoing warps...\n\nWriting CIM-style "
            "sector output...\n\nError writing to CIM-style data file.\n");
}

// A database must hold at least 100 sectors to be read again, so a universe of 50 is refused as
// soon as /binfile is given, and the file must not be created at all.
TEST(WholeOutputs, NoDatabaseTooSmallToReadBack) {
  TempDir dir;
  writeFileBytes(dir.file("sectors.txt"), "1 2 3\n2 1\n3 1\n");
  const ProcessResult result = runProgram(
      COVESCAN32_PATH, {"/q", "/unisize:50", "/update", "/sectfile:sectors.txt", "/binfile:u.db"},
      dir.path());
  EXPECT_EQ(result.exitCode, 1);
  // Only the end is compared, because other text may stand before the message.
  EXPECT_TRUE(result.output.ends_with("\nInvalid number of sectors: 50\n")) << result.output;
  EXPECT_FALSE(std::filesystem::exists(dir.file("u.db")));
  // Without a database the small universe is still allowed.
  EXPECT_EQ(runProgram(COVESCAN32_PATH, {"/q", "/unisize:50", "/update", "/sectfile:sectors.txt"},
                       dir.path())
                .exitCode,
            0);
}

}  // namespace

}  // namespace covescope
