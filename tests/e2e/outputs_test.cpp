// What a whole run does to the files it writes: the two groups that each
// replace their files together or not at all, no file named twice, one run
// per database, inputs from pipes, outputs to descriptors, and files the
// player may not write or folders where no file can be made.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/usage.h"

namespace covescope {

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// Every plain file of a folder (not below it), by name.
Files filesOf(const std::string& folder) {
  Files files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[entry.path().filename().string()] = readFileBytes(entry.path().string());
    }
  }
  return files;
}

// Compared without printing the bytes, which may be a database.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the contents differ (" << actual.size() << " bytes, "
                                       << expected.size() << " expected)";
}

void copyFiles(const Files& files, const TempDir& to) {
  for (const auto& [name, bytes] : files) {
    writeFileBytes(to.file(name), bytes);
  }
}

void fixTheDate() { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }

ProcessResult run(const std::vector<std::string>& arguments, const std::string& folder,
                  const std::function<void()>& beforeExec = {}) {
  return runProgram(COVESCAN32_PATH, arguments, folder, [&] {
    fixTheDate();
    if (beforeExec) {
      beforeExec();
    }
  });
}

// The example captures, each under its own name.
Files exampleCaptures() {
  Files files;
  for (const char* name : {"sectors.txt", "ports.txt", "plots.txt"}) {
    files[name] = readFileBytes(std::string(EXAMPLES_DIR) + "/" + name);
  }
  return files;
}

// The seven outputs, by the group they belong to: what the run keeps, and
// the views of its search.
const std::vector<std::string> KEPT = {"u.db", "u.twx", "cim.txt"};
const std::vector<std::string> VIEWS = {"report.lst", "page.html", "page.json", "lists.txt"};

std::vector<std::string> sevenOutputs() {
  return {"/binfile:u.db",       "/twxoutfile:u.twx",   "/cimoutfile:cim.txt",
          "/outfile:report.lst", "/htmlfile:page.html", "/jsonfile:page.json",
          "/listfile:lists.txt"};
}

// An earlier run (the sector capture alone) has written all seven; the next
// run adds the ports and the plots, so that every output changes.
class OutputGroups : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TempDir first;
    copyFiles(exampleCaptures(), first);
    std::vector<std::string> arguments = {"/q", "/unisize:700", "/sectfile:sectors.txt"};
    for (const std::string& output : sevenOutputs()) {
      arguments.push_back(output);
    }
    ASSERT_EQ(run(arguments, first.path()).exitCode, 0);
    earlier = new Files(filesOf(first.path()));

    TempDir second;
    copyFiles(*earlier, second);
    ASSERT_EQ(run(nextRun({}), second.path()).exitCode, 0);
    next = new Files(filesOf(second.path()));
    for (const std::vector<std::string>* group : {&KEPT, &VIEWS}) {
      for (const std::string& name : *group) {
        ASSERT_NE(earlier->at(name), next->at(name)) << name;
      }
    }
  }
  static void TearDownTestSuite() {
    delete earlier;
    delete next;
  }

  // The next run's arguments, with the option replaced whose name starts as
  // `replaced` does (or added) when one is given.
  static std::vector<std::string> nextRun(const std::vector<std::string>& changes) {
    std::vector<std::string> arguments = {"/q", "/ports", "/sectfile:sectors.txt",
                                          "/portfile:ports.txt", "/plotfile:plots.txt"};
    for (const std::string& output : sevenOutputs()) {
      arguments.push_back(output);
    }
    for (const std::string& change : changes) {
      const std::string name = change.substr(0, change.find(':'));
      bool replaced = false;
      for (std::string& argument : arguments) {
        if (argument.substr(0, argument.find(':')) == name) {
          argument = change;
          replaced = true;
        }
      }
      if (!replaced) {
        arguments.push_back(change);
      }
    }
    return arguments;
  }

  static Files* earlier;
  static Files* next;
};

Files* OutputGroups::earlier = nullptr;
Files* OutputGroups::next = nullptr;

struct GroupFailure {
  const char* name;
  std::vector<std::string> changes;  // to the next run's arguments
  bool sizeLimit;                    // the file size limit, under which the database fails
  std::string consoleTail;
  std::string errors;
  bool keptReplaced;  // the first group is new, else it is as the earlier run left it
};

// Each output made to fail in turn, over the earlier run's files: the rest of
// its group stays byte for byte as it was (the failing one is a device, or
// the database under the size limit), and the other group is either wholly
// new (the first group, before the search) or wholly old.
TEST_F(OutputGroups, AFailureLeavesEveryOtherFileOfItsGroupAsItWas) {
  const std::string noSpace = ": No space left on device\n";
  // The port capture's figures, which the database has no room for.
  const std::string figuresNotKept =
      "covescan32: u.db: the database keeps warps, ports and explored sectors only, not the port "
      "amounts, port percentages and update times that the inputs gave of 262 sectors; a TWX "
      "export (/twxoutfile) keeps them\n";
  const GroupFailure cases[] = {
      {"database",
       {},
       true,
       "Error writing to binary sector file.\n",
       figuresNotKept + "covescan32: u.db: cannot write the database: File too large\n",
       false},
      {"TWX export",
       {"/twxoutfile:/dev/full"},
       false,
       "Error writing to TWX export file.\n",
       figuresNotKept + "covescan32: /dev/full: cannot write the TWX export file" + noSpace,
       false},
      {"CIM-style listing",
       {"/cimoutfile:/dev/full"},
       false,
       "Error writing to CIM-style data file.\n",
       figuresNotKept + "covescan32: /dev/full: cannot write the CIM-style listing" + noSpace,
       false},
      {"list file under /update",
       {"/update", "/listfile:/dev/full"},
       false,
       "Error writing to list file.\n",
       "covescan32: /update runs no search, so no web page or JSON file is written\n" +
           figuresNotKept + "covescan32: /dev/full: cannot write the list file" + noSpace,
       false},
      {"report",
       {"/outfile:/dev/full"},
       false,
       "Error writing to report file.\n",
       figuresNotKept + "covescan32: /dev/full: cannot write the report" + noSpace,
       true},
      {"web page",
       {"/htmlfile:/dev/full"},
       false,
       "Error writing to web page file.\n",
       figuresNotKept + "covescan32: /dev/full: cannot write the web page" + noSpace,
       true},
      {"JSON file",
       {"/jsonfile:/dev/full"},
       false,
       "Error writing to JSON file.\n",
       figuresNotKept + "covescan32: /dev/full: cannot write the JSON file" + noSpace,
       true},
      {"list file",
       {"/listfile:/dev/full"},
       false,
       "Error writing to list file.\n",
       figuresNotKept + "covescan32: /dev/full: cannot write the list file" + noSpace,
       true},
  };
  for (const GroupFailure& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    copyFiles(*earlier, work);
    const ProcessResult result = run(nextRun(c.changes), work.path(), [&] {
      if (c.sizeLimit) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
    });
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_TRUE(result.output.ends_with("\n\n" + c.consoleTail)) << result.output;
    EXPECT_EQ(result.errors, c.errors);
    const Files after = filesOf(work.path());
    std::set<std::string> names;
    for (const auto& entry : after) {
      names.insert(entry.first);
    }
    std::set<std::string> before;
    for (const auto& entry : *earlier) {
      before.insert(entry.first);
    }
    EXPECT_EQ(names, before) << "a file was added or removed";
    for (const std::string& name : KEPT) {
      EXPECT_TRUE(sameBytes(after.at(name), (c.keptReplaced ? *next : *earlier).at(name))) << name;
    }
    for (const std::string& name : VIEWS) {
      EXPECT_TRUE(sameBytes(after.at(name), earlier->at(name))) << name;
    }
  }
}

// --- Descriptors and pipes -------------------------------------------------

ProcessResult shell(const std::string& command, const std::string& folder) {
  return runProgram("/bin/sh", {"-c", command}, folder, fixTheDate);
}

const std::string PROGRAM = COVESCAN32_PATH;

// /jsonfile:/dev/stdout with standard output a pipe: the document reaches the
// pipe whole, on a line of its own after the console text.
TEST(Pipes, JsonToStandardOutputOnAPipeIsWrittenToThePipe) {
  TempDir work;
  copyFiles(exampleCaptures(), work);
  const std::string run = PROGRAM + " /q /unisize:700 /sectfile:sectors.txt /outfile:/dev/null";
  ASSERT_EQ(shell(run + " /jsonfile:file.json", work.path()).exitCode, 0);
  const nlohmann::json written = nlohmann::json::parse(readFileBytes(work.file("file.json")));
  const ProcessResult piped = shell(run + " /jsonfile:/dev/stdout | cat", work.path());
  ASSERT_EQ(piped.exitCode, 0) << piped.errors;
  const std::size_t start = piped.output.rfind("\n{");
  ASSERT_NE(start, std::string::npos) << piped.output;
  const nlohmann::json document = nlohmann::json::parse(piped.output.substr(start + 1));
  EXPECT_EQ(document["format"], "covescope-bubbles");
  EXPECT_EQ(document["bubbles"], written["bubbles"]);
  EXPECT_FALSE(document["bubbles"].empty());
  EXPECT_EQ(filesOf(work.path()).size(), 4U);
}

// A database on standard input and a TWX export from a named pipe are read
// as the same files are: the run is the same.
TEST(Pipes, ADatabaseAndATwxExportFromPipesAreReadAsFromFiles) {
  TempDir work;
  copyFiles(exampleCaptures(), work);
  ASSERT_EQ(run({"/q", "/update", "/unisize:700", "/sectfile:sectors.txt", "/portfile:ports.txt",
                 "/binfile:u.db"},
                work.path())
                .exitCode,
            0);
  ASSERT_EQ(run({"/q", "/update", "/plotfile:plots.txt", "/unisize:700", "/twxoutfile:u.twx"},
                work.path())
                .exitCode,
            0);
  const std::string options = " /ports /fromterra /maxent:2";
  const ProcessResult fromFiles =
      shell(PROGRAM + " /auxbinfile:u.db /twxfile:u.twx /outfile:files.lst" + options, work.path());
  ASSERT_EQ(fromFiles.exitCode, 0) << fromFiles.errors;
  ASSERT_EQ(mkfifo(work.file("twx.pipe").c_str(), 0600), 0);
  const ProcessResult fromPipes =
      shell("cat u.twx > twx.pipe & cat u.db | " + PROGRAM +
                " /auxbinfile:/dev/stdin /twxfile:twx.pipe /outfile:pipes.lst" + options,
            work.path());
  ASSERT_EQ(fromPipes.exitCode, 0) << fromPipes.errors;
  EXPECT_EQ(fromPipes.output, fromFiles.output);
  EXPECT_EQ(fromPipes.errors, fromFiles.errors);
  EXPECT_EQ(readFileBytes(work.file("pipes.lst")), readFileBytes(work.file("files.lst")));
  EXPECT_NE(readFileBytes(work.file("files.lst")), "");
}

// --- Names ------------------------------------------------------------------

struct NamingCase {
  std::vector<std::string> arguments;
  std::string refused;  // the name refused, empty when the run is accepted
};

// Before any file is opened, an output that is an input or an earlier output
// is refused, by any of its names; devices are not compared, and the
// database /binfile reads and writes is one name.
TEST(SameFile, AnOutputThatIsAnInputOrAnEarlierOutputIsRefused) {
  const NamingCase cases[] = {
      {{"/binfile:u.db", "/portfile:ports.txt", "/outfile:u.db"}, "u.db"},
      {{"/sectfile:sectors.txt", "/outfile:sectors.txt"}, "sectors.txt"},
      {{"/twxfile:u.twx", "/htmlfile:u.twx"}, "u.twx"},
      {{"/sectfile:sectors.txt", "/auxbinfile:u.db", "/cimoutfile:./u.db"}, "./u.db"},
      {{"/sectfile:sectors.txt", "/jsonfile:hard.txt"}, "hard.txt"},
      {{"/sectfile:sectors.txt", "/twxoutfile:soft.txt"}, "soft.txt"},
      {{"/sectfile:sectors.txt", "/cimoutfile:new.txt", "/listfile:sub/../new.txt"},
       "sub/../new.txt"},
      {{"/sectfile:sectors.txt", "/outfile:r.lst", "/htmlfile:dangling"}, "dangling"},
      {{"/sectfile:sectors.txt", "/binfile:u.db", "/update"}, ""},
      {{"/sectfile:sectors.txt", "/update", "/outfile:sectors.txt", "/jsonfile:sectors.txt"}, ""},
      {{"/sectfile:sectors.txt", "/outfile:/dev/null", "/cimoutfile:/dev/null",
        "/listfile:/dev/null"},
       ""},
  };
  TempDir base;
  copyFiles(exampleCaptures(), base);
  ASSERT_EQ(run({"/q", "/update", "/unisize:700", "/sectfile:sectors.txt", "/binfile:u.db",
                 "/twxoutfile:u.twx"},
                base.path())
                .exitCode,
            0);
  const Files inputs = filesOf(base.path());
  for (const NamingCase& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) {
      line += argument + " ";
    }
    SCOPED_TRACE(line);
    TempDir work;
    copyFiles(inputs, work);
    fs::create_directory(work.file("sub"));
    fs::create_hard_link(work.file("sectors.txt"), work.file("hard.txt"));
    fs::create_symlink("sectors.txt", work.file("soft.txt"));
    fs::create_symlink("sub/../r.lst", work.file("dangling"));
    std::vector<std::string> arguments = {"/q", "/unisize:700"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult result = run(arguments, work.path());
    if (c.refused.empty()) {
      EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    } else {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.output,
                expectedUsage(true) + "\nSame file named twice: " + c.refused + "\n");
      EXPECT_TRUE(result.errors.starts_with("covescan32: " + c.refused + ": the "))
          << result.errors;
      EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1);
      EXPECT_EQ(filesOf(work.path()).size(), inputs.size() + 2);  // hard.txt, soft.txt besides
    }
    for (const auto& [name, bytes] : inputs) {
      EXPECT_TRUE(sameBytes(readFileBytes(work.file(name)), bytes)) << name;
    }
  }
}

// --- One run per database -----------------------------------------------------

// Reads from fd until marker has come (true) or 20 seconds have passed.
bool readUntil(int fd, std::string& seen, const std::string& marker) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (seen.find(marker) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) {
        break;
      }
      seen.append(buffer, static_cast<std::size_t>(got));
    }
  }
  return seen.find(marker) != std::string::npos;
}

// Whether another process holds the lock file of path.
bool lockHeld(const std::string& lockFile) {
  const int fd = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

// The first run holds the database while it waits for its capture (a named
// pipe the test writes only later); the second, started meanwhile, says once
// that it waits, then reads the first one's database and adds to it.
TEST(DatabaseLock, TwoRunsUpdatingOneDatabaseKeepBothRunsData) {
  TempDir work;
  ASSERT_EQ(mkfifo(work.file("slow.txt").c_str(), 0600), 0);
  writeFileBytes(work.file("fast.txt"), "20 21\n21 20\n");
  const auto update = [&](const char* capture) {
    return startProgram(
        COVESCAN32_PATH,
        {"/q", "/update", "/unisize:100", "/binfile:u.db", std::string("/sectfile:") + capture},
        work.path(), {}, 0, true);
  };
  const RunningProgram first = update("slow.txt");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!lockHeld(work.file("u.db.lock")) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(lockHeld(work.file("u.db.lock")));
  const RunningProgram second = update("fast.txt");
  std::string secondErrors;
  EXPECT_TRUE(readUntil(second.errors, secondErrors, "waiting"));

  const int capture = open(work.file("slow.txt").c_str(), O_WRONLY);
  ASSERT_GE(capture, 0);
  const char lines[] = "10 11\n11 10\n";
  ASSERT_EQ(write(capture, lines, sizeof lines - 1), static_cast<ssize_t>(sizeof lines - 1));
  close(capture);
  std::string firstErrors;
  readUntil(first.errors, firstErrors, "\x01");
  readUntil(second.errors, secondErrors, "\x01");
  for (const RunningProgram* program : {&first, &second}) {
    close(program->output);
    close(program->errors);
    EXPECT_EQ(waitForProgram(*program), 0);
  }
  EXPECT_EQ(firstErrors, "covescan32: u.db: creating new database\n");
  EXPECT_EQ(secondErrors,
            "covescan32: u.db: waiting for another run that is updating this database\n");

  ASSERT_EQ(run({"/q", "/update", "/binfile:u.db", "/cimoutfile:cim.txt"}, work.path()).exitCode,
            0);
  EXPECT_EQ(readFileBytes(work.file("cim.txt")), "  10  11\n  11  10\n  20  21\n  21  20\n");
  EXPECT_EQ(filesOf(work.path()).size(), 3U);  // fast.txt, u.db, cim.txt (and the pipe)
  EXPECT_FALSE(fs::exists(work.file("u.db.lock")));
}

// --- Files the player may not write --------------------------------------------

TEST(ProtectedFiles, AnOutputThePlayerMayNotWriteIsRefusedAsAShellWould) {
  TempDir work;
  openToEveryone(work.path());
  copyFiles(exampleCaptures(), work);
  writeFileBytes(work.file("report.lst"), "kept");
  ASSERT_EQ(chmod(work.file("report.lst").c_str(), 0444), 0);
  const ProcessResult result =
      run({"/q", "/unisize:700", "/sectfile:sectors.txt", "/outfile:report.lst"}, work.path(),
          [] { dropRootPrivileges(); });
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, expectedUsage(true) + "\nBad report filename: report.lst\n");
  EXPECT_EQ(result.errors, "covescan32: report.lst: cannot open report: Permission denied\n");
  EXPECT_EQ(readFileBytes(work.file("report.lst")), "kept");
}

// In a folder where the player may change files but not add any, the seven
// outputs wait in the system's temporary folder and are copied over the old
// ones at their groups' replacement: a run that fails keeps them whole (none
// is cut short when it is opened), one that completes replaces them all, and
// nothing is left in either folder.
TEST(ProtectedFiles, InAFolderWhereNoFileCanBeMadeOutputsAreReplacedWholeOrNotAtAll) {
  const std::vector<std::string> firstRun = {"/q", "/unisize:700", "/sectfile:sectors.txt"};
  std::vector<std::string> nextRun = {"/q", "/sectfile:sectors.txt", "/portfile:ports.txt"};
  std::vector<std::string> failingRun = {"/q", "/sectfile:bad.txt", "/portfile:ports.txt"};
  for (std::vector<std::string>* arguments : {&nextRun, &failingRun}) {
    for (const std::string& output : sevenOutputs()) {
      arguments->push_back(output);
    }
  }
  std::vector<std::string> first = firstRun;
  first.insert(first.end(), nextRun.begin() + 3, nextRun.end());
  TempDir reference;
  copyFiles(exampleCaptures(), reference);
  writeFileBytes(reference.file("bad.txt"), readFileBytes(reference.file("sectors.txt")) + "9 x\n");
  ASSERT_EQ(run(first, reference.path()).exitCode, 0);
  const Files old = filesOf(reference.path());
  ASSERT_EQ(run(nextRun, reference.path()).exitCode, 0);
  const Files made = filesOf(reference.path());

  TempDir work;
  TempDir temporary;
  openToEveryone(work.path());
  openToEveryone(temporary.path());
  copyFiles(old, work);
  for (const auto& entry : old) {
    chmod(work.file(entry.first).c_str(), 0666);
  }
  ASSERT_EQ(chmod(work.path().c_str(), 0555), 0);
  const auto unprivileged = [&] {
    dropRootPrivileges();
    setenv("TMPDIR", temporary.path().c_str(), 1);
  };

  const ProcessResult failed = run(failingRun, work.path(), unprivileged);
  EXPECT_EQ(failed.exitCode, 2) << failed.output << failed.errors;
  for (const auto& [name, bytes] : old) {
    EXPECT_TRUE(sameBytes(readFileBytes(work.file(name)), bytes)) << name;
  }
  EXPECT_TRUE(fs::is_empty(temporary.path()));

  const ProcessResult done = run(nextRun, work.path(), unprivileged);
  EXPECT_EQ(done.exitCode, 0) << done.output << done.errors;
  for (const auto& [name, bytes] : made) {
    EXPECT_TRUE(sameBytes(readFileBytes(work.file(name)), bytes)) << name;
  }
  EXPECT_EQ(filesOf(work.path()).size(), made.size());
  EXPECT_TRUE(fs::is_empty(temporary.path()));
  chmod(work.path().c_str(), 0755);
}

}  // namespace

}  // namespace covescope
