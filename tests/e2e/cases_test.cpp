// Runs every fixture case under tests/e2e/cases, with SOURCE_DATE_EPOCH set
// so that the time a TWX export records is fixed: each case folder holds
//   args             the program (covescan32 or covescan; any other name fails
//                    the case) on the first line, then one argument per line;
//   input/           files copied into a fresh working folder before the run;
//   expected/stdout  the exact standard output, where a line "@USAGE@" stands
//                    for the program's whole usage text (support/usage.h);
//   expected/stderr  the exact standard error, when the case has the file;
//   expected/exit_code
//   expected/files/  every file the run must leave besides the unchanged inputs,
//                    byte for byte, except that an expected database stands
//                    for one written by this version: its version bytes are
//                    taken to be the program's. Any other new or changed file
//                    fails the case.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/version.h"
#include "support/process.h"
#include "support/usage.h"
#include "universe/binary_database.h"

namespace covescope {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(FIXTURE_DIR)) {
    if (entry.is_directory()) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> filesUnder(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) {
    return files;
  }
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = readFileBytes(entry.path().string());
    }
  }
  return files;
}

// A database the program writes records its version (offset 12 the major, 13
// the minor): an expected one gets the version of the program under test, so
// that a new version needs no new fixtures and a wrong version byte still
// fails.
std::string asWrittenByThisVersion(std::string bytes) {
  constexpr std::size_t VERSION_AT = 12;
  const std::string magic(std::begin(DATABASE_MAGIC), std::end(DATABASE_MAGIC));
  if (bytes.size() >= DATABASE_HEADER_SIZE && bytes.starts_with(magic)) {
    bytes[VERSION_AT] = static_cast<char>(VERSION_MAJOR);
    bytes[VERSION_AT + 1] = static_cast<char>(VERSION_MINOR);
  }
  return bytes;
}

class FixtureCase : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureCase, MatchesExpectedOutputAndFiles) {
  const fs::path dir = fs::path(FIXTURE_DIR) / GetParam();
  std::string argsText = readFileBytes((dir / "args").string());
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < argsText.size()) {
    std::size_t end = argsText.find('\n', start);
    if (end == std::string::npos) {
      end = argsText.size();
    }
    lines.push_back(argsText.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_FALSE(lines.empty()) << "args names no program";
  ASSERT_TRUE(lines[0] == "covescan32" || lines[0] == "covescan")
      << "args names an unknown program: " << lines[0];
  const bool wide = lines[0] == "covescan32";
  std::string program = wide ? COVESCAN32_PATH : COVESCAN_PATH;
  std::vector<std::string> arguments(lines.begin() + 1, lines.end());

  TempDir work;
  auto inputs = filesUnder(dir / "input");
  for (const auto& [name, bytes] : inputs) {
    fs::create_directories(fs::path(work.file(name)).parent_path());
    writeFileBytes(work.file(name), bytes);
  }
  ProcessResult result = runProgram(program, arguments, work.path(),
                                    [] { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); });

  EXPECT_EQ(result.output,
            expandUsage(readFileBytes((dir / "expected" / "stdout").string()), wide));
  if (fs::exists(dir / "expected" / "stderr")) {
    EXPECT_EQ(result.errors, readFileBytes((dir / "expected" / "stderr").string()));
  }
  EXPECT_EQ(result.exitCode, std::stoi(readFileBytes((dir / "expected" / "exit_code").string())));

  auto expected = filesUnder(dir / "expected" / "files");
  auto actual = filesUnder(work.path());
  for (const auto& [name, bytes] : expected) {
    auto it = actual.find(name);
    ASSERT_NE(it, actual.end()) << "missing output file " << name;
    EXPECT_EQ(it->second, asWrittenByThisVersion(bytes)) << "output file differs: " << name;
  }
  for (const auto& [name, bytes] : actual) {
    if (expected.count(name) != 0) {
      continue;
    }
    auto in = inputs.find(name);
    EXPECT_TRUE(in != inputs.end() && in->second == bytes)
        << "unexpected new or changed file " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FixtureCase, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

}  // namespace

}  // namespace covescope
