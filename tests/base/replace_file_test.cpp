// Files replaced whole, alone and in groups; the lock of a file that runs
// replace; the names of one file. What a player is promised: an old file is
// either kept whole or replaced whole, and nothing of the program's is left
// beside it.
#include "base/replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/platform.h"
#include "support/process.h"

namespace covescope {

namespace fs = std::filesystem;

namespace {

// The iterator gives names in no fixed order, so they are sorted and a test can compare them with
// a literal list. Names starting with a dot are included and folders appear by name without their
// contents, so a leftover directly in the folder shows up.
std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Symbolic links are followed, so this describes the file a link names. A failure is recorded
// without ending the test, and the caller then gets a zeroed struct.
struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type that
// st_mode also carries.
mode_t modeOf(const std::string& path) { return statOf(path).st_mode & 07777; }

mode_t newFileMode() {
  // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the result is 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Ends the writing without touching the target: the text waits until replaceTogether() or commit()
// puts it in place. A target written directly has its text at once. Write errors are reported by
// the result of finish(), since the stream's state is not looked at here.
bool writeAndFinish(FileReplacement& file, const std::string& text) {
  file.stream() << text;
  return file.finish();
}

struct ChildResult {
  int exitCode = -1;  // exit status, or 128 + signal number
  std::string output;
  std::string errors;
};

// Reads until end of file or an error and then closes fd, which the caller must not use again. A
// pipe reaches its end only when every write end is closed, so callers close their own first.
std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

// Runs body in a forked child, its standard output and error on pipes; a
// fatal stop becomes the child's exit code, an assertion that failed in it
// exit code 99.
ChildResult runInChild(const std::function<void()>& body) {
  int out[2];
  int err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  // Text still in the stdio buffers would be copied by fork() and written a second time, into the
  // pipe, where it would spoil the output a test compares.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // Descriptors 1 and 2 now refer to the pipes, so the originals are not needed; a write end
    // left open would also hold back the end of file.
    for (int fd : {out[0], out[1], err[0], err[1]}) {
      close(fd);
    }
    int code = 0;
    try {
      body();
    } catch (const FatalStop& stop) {
      code = stop.exitCode;
    }
    // The test results live in the child's own copy of memory, so the parent learns of a failed
    // assertion only through the exit code. 99 overrides the code of a fatal stop. An assertion
    // that failed before the fork counts too, as it was copied along.
    if (::testing::Test::HasFailure()) {
      code = 99;
    }
    std::fflush(nullptr);
    // _exit() keeps the child from returning into the test runner and from running destructors of
    // objects that belong to the parent. It does not flush stdio either, hence the flush before
    // it.
    _exit(code);
  }
  // While the parent holds these write ends, readAll() would wait forever for the end of the
  // pipes.
  close(out[1]);
  close(err[1]);
  ChildResult result;
  result.output = readAll(out[0]);
  result.errors = readAll(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A body that returns gives 0, while a child killed by SIGKILL (9) gives 128 + 9 = 137, so a
  // test can tell a handled signal from one that killed the process.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// A folder where files are made and written by a child that has dropped its
// privileges (see dropRootPrivileges).
struct OpenFolder {
  TempDir dir;
  OpenFolder() { openToEveryone(dir.path()); }
  std::string file(const std::string& name) const { return dir.file(name); }
};

// --- One file ---------------------------------------------------------------

TEST(FileReplacement, ReplacesWholeKeepingTheOldModeOrGivingANewFileTheUsualOne) {
  TempDir dir;
  writeFileBytes(dir.file("old"), "old contents");
  // 0640 differs from the 0644 a new file gets under the common mask 022, so the mode check at the
  // end can tell a kept mode from a default one.
  ASSERT_EQ(chmod(dir.file("old").c_str(), 0640), 0);
  for (const char* name : {"old", "new"}) {
    SCOPED_TRACE(name);
    FileReplacement file;
    ASSERT_TRUE(file.open(dir.file(name), SpecialTarget::WRITE_DIRECTLY));
    EXPECT_FALSE(file.writesDirectly());
    // Until the replacement the target is as it was, beside one temporary
    // file named after it and this process.
    EXPECT_EQ(fs::exists(dir.file(name)), std::string(name) == "old");
    const std::string prefix = std::string(name) + "." + std::to_string(getpid()) + "-";
    const std::vector<std::string> during = folderEntries(dir.path());
    // The name is the prefix, six characters and the four of ".tmp", hence the 10: for process
    // 1234 it may be "old.1234-a1B2c3.tmp".
    EXPECT_EQ(std::count_if(during.begin(), during.end(),
                            [&](const std::string& entry) {
                              return entry.starts_with(prefix) && entry.ends_with(".tmp") &&
                                     entry.size() == prefix.size() + 10;
                            }),
              1);
    file.stream() << "new contents of " << name;
    // No finish() comes first: commit() completes the writing and replaces the target in one call.
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readFileBytes(dir.file(name)), std::string("new contents of ") + name);
  }
  EXPECT_EQ(modeOf(dir.file("old")), 0640U);
  EXPECT_EQ(modeOf(dir.file("new")), newFileMode());
  EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"new", "old"}));
}

// A relative link counts from its own folder: links/db leads to links/../real/db, which is
// real/db. A link to a file that does not exist yet creates that file. Replacing the link itself
// would also pass the content check, so the test asks separately whether the link is still one.
TEST(FileReplacement, ThroughASymbolicLinkReplacesTheFileItNames) {
  TempDir dir;
  fs::create_directory(dir.file("real"));
  fs::create_directory(dir.file("links"));
  writeFileBytes(dir.file("real/db"), "old contents");
  fs::create_symlink("../real/db", dir.file("links/db"));  // relative to the link's folder
  fs::create_symlink("real/new", dir.file("dangling"));
  for (const char* link : {"links/db", "dangling"}) {
    SCOPED_TRACE(link);
    FileReplacement file;
    ASSERT_TRUE(file.open(dir.file(link), SpecialTarget::REFUSE));
    file.stream() << "written through " << link;
    ASSERT_TRUE(file.commit());
    EXPECT_TRUE(fs::is_symlink(dir.file(link)));
    EXPECT_EQ(readFileBytes(dir.file(link)), std::string("written through ") + link);
  }
  // Both folders are listed, as a temporary file could have been left beside the link as well as
  // beside the real file.
  EXPECT_EQ(folderEntries(dir.file("real")), (std::vector<std::string>{"db", "new"}));
  EXPECT_EQ(folderEntries(dir.file("links")), std::vector<std::string>{"db"});
}

// Each row pairs a path with the errno that open() must leave. The device rows use REFUSE, because
// with WRITE_DIRECTLY a device such as /dev/null can be opened.
TEST(FileReplacement, RefusesWhatItCannotReplaceAndSaysWhy) {
  TempDir dir;
  fs::create_directory(dir.file("folder"));
  fs::create_symlink("loop", dir.file("loop"));
  const struct {
    std::string path;
    SpecialTarget special;
    int error;
  } cases[] = {
      {"", SpecialTarget::WRITE_DIRECTLY, ENOENT},
      {dir.file("folder"), SpecialTarget::WRITE_DIRECTLY, EISDIR},
      {dir.file("missing/file"), SpecialTarget::WRITE_DIRECTLY, ENOENT},
      {dir.file("loop"), SpecialTarget::WRITE_DIRECTLY, ELOOP},
      {"/dev/null", SpecialTarget::REFUSE, EINVAL},
      {"/dev/stdout", SpecialTarget::REFUSE, EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FileReplacement file;
    // Cleared so that a value left by the row before cannot pass for this one.
    errno = 0;
    EXPECT_FALSE(file.open(c.path, c.special));
    EXPECT_EQ(errno, c.error);
    EXPECT_FALSE(file.isOpen());
  }
  EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"folder", "loop"}));
  EXPECT_TRUE(fs::is_empty(dir.file("folder")));
}

// The folder is open to everyone, so a rename over the file would succeed; the refusal has to come
// from the file's own mode 0444. Root is not held back by mode bits, so the attempt runs in a
// child without privileges.
TEST(FileReplacement, ATargetTheUserMayNotWriteIsRefusedAsAShellWouldRefuseIt) {
  OpenFolder dir;
  writeFileBytes(dir.file("kept"), "read only");
  ASSERT_EQ(chmod(dir.file("kept").c_str(), 0444), 0);
  const ChildResult result = runInChild([&] {
    ASSERT_TRUE(dropRootPrivileges());
    FileReplacement file;
    errno = 0;
    EXPECT_FALSE(file.open(dir.file("kept"), SpecialTarget::WRITE_DIRECTLY));
    EXPECT_EQ(errno, EACCES);
  });
  // The child's assertion messages went into the pipes, so they are printed here or they would be
  // lost.
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_EQ(readFileBytes(dir.file("kept")), "read only");
  EXPECT_EQ(folderEntries(dir.dir.path()), std::vector<std::string>{"kept"});
}

// A folder the user may not add files to: the new content waits in the
// system's temporary folder and is copied over the target at the end, which
// stays whole until then.
TEST(FileReplacement, WhereNoFileCanBeMadeBesideTheTargetItIsCopiedOverAtTheEnd) {
  OpenFolder dir;
  OpenFolder temporary;
  fs::create_directory(dir.file("closed"));
  const std::string target = dir.file("closed/out");
  writeFileBytes(target, "old contents");
  // The target may be written by anyone, but its folder, at 0555, takes no new name and no rename.
  // That leaves copying into the existing file as the way to change it.
  ASSERT_EQ(chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.file("closed").c_str(), 0555), 0);
  const ino_t inode = statOf(target).st_ino;
  const ChildResult result = runInChild([&] {
    ASSERT_TRUE(dropRootPrivileges());
    // Set in the child alone, so the other tests keep their own temporary folder, and this one can
    // count what is put there.
    setenv("TMPDIR", temporary.dir.path().c_str(), 1);
    FileReplacement file;
    ASSERT_TRUE(file.open(target, SpecialTarget::REFUSE));
    ASSERT_TRUE(writeAndFinish(file, "new contents, longer than the old"));
    // finish() has succeeded, yet the target is unchanged: the copy is made by replaceTogether().
    EXPECT_EQ(readFileBytes(target), "old contents");
    EXPECT_EQ(folderEntries(temporary.dir.path()).size(), 1U);
    FileReplacement* files[] = {&file};
    EXPECT_EQ(FileReplacement::replaceTogether(files), -1);
    // No file can be made there at all, so none can be replaced by a copy.
    FileReplacement absent;
    errno = 0;
    EXPECT_FALSE(absent.open(dir.file("closed/absent"), SpecialTarget::WRITE_DIRECTLY));
    EXPECT_EQ(errno, EACCES);
  });
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_EQ(readFileBytes(target), "new contents, longer than the old");
  // The same inode shows that the file was written in place; a rename would have brought a new
  // one.
  EXPECT_EQ(statOf(target).st_ino, inode);
  EXPECT_EQ(folderEntries(dir.file("closed")), std::vector<std::string>{"out"});
  EXPECT_TRUE(fs::is_empty(temporary.dir.path()));
  // Without write permission on the folder an ordinary user could not delete the file in it when
  // the test cleans up.
  chmod(dir.file("closed").c_str(), 0755);
}

TEST(FileReplacement, AFailedWriteKeepsTheOldFileAndTellsItsCause) {
  TempDir dir;
  writeFileBytes(dir.file("db"), "old contents");
  // The limit is lowered in a child because an unprivileged process cannot raise its hard limit
  // again, and every later test would be bound by it.
  const ChildResult limited = runInChild([&] {
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 20000;
    setrlimit(RLIMIT_FSIZE, &limit);
    // By default this signal ends the process. Ignored, it lets the write past 20000 bytes fail
    // with EFBIG, and the 80000 bytes here are sure to reach that point.
    signal(SIGXFSZ, SIG_IGN);
    FileReplacement file;
    ASSERT_TRUE(file.open(dir.file("db"), SpecialTarget::REFUSE));
    errno = 0;
    EXPECT_FALSE(writeAndFinish(file, std::string(80000, 'x')));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(lastWriteFailure(), EFBIG);
    // A failed finish() also closes the replacement, and the folder check below shows that its
    // temporary file is gone.
    EXPECT_FALSE(file.isOpen());
  });
  EXPECT_EQ(limited.exitCode, 0) << limited.errors;
  EXPECT_EQ(readFileBytes(dir.file("db")), "old contents");
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"db"});

  FileReplacement full;
  // Each write to /dev/full fails with ENOSPC. As a device it is written directly, so this covers
  // the same report of the cause without a temporary file.
  ASSERT_TRUE(full.open("/dev/full", SpecialTarget::WRITE_DIRECTLY));
  EXPECT_TRUE(full.writesDirectly());
  errno = 0;
  EXPECT_FALSE(writeAndFinish(full, "anything"));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(lastWriteFailure(), ENOSPC);
}

// A descriptor of the process, however it is named, is written as it is:
// a pipe has no path to follow.
TEST(FileReplacement, DescriptorsAreWrittenAsTheyAre) {
  TempDir dir;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string name = "/dev/fd/" + std::to_string(fds[1]);
  fs::create_symlink(name, dir.file("link"));
  for (const std::string& path :
       {name, "/proc/self/fd/" + std::to_string(fds[1]), dir.file("link")}) {
    SCOPED_TRACE(path);
    FileReplacement file;
    ASSERT_TRUE(file.open(path, SpecialTarget::WRITE_DIRECTLY));
    EXPECT_TRUE(file.writesDirectly());
    file.stream() << "through the pipe\n";
    // commit() must leave the test's own descriptor open, or the next name for the same pipe could
    // not be written.
    ASSERT_TRUE(file.commit());
    EXPECT_FALSE(identifyFile(path).has_value());
  }
  // The last write end has to go before the pipe is read, or readAll() would not see its end.
  close(fds[1]);
  EXPECT_EQ(readAll(fds[0]), "through the pipe\nthrough the pipe\nthrough the pipe\n");
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"link"});
}

// Only the files of a process that no longer exists, and only names that a
// replacement makes, are removed.
TEST(FileReplacement, TemporaryFilesOfKilledRunsAreRemovedByTheNextOne) {
  TempDir dir;
  const pid_t ended = fork();
  if (ended == 0) {
    _exit(0);
  }
  ASSERT_GT(ended, 0);
  // The child must be waited for: until then it remains as a zombie and its process number still
  // counts as in use.
  waitpid(ended, nullptr, 0);
  const std::string dead = std::to_string(ended);
  // The parent of the test process serves as a process that is running and is not this one.
  const std::string alive = std::to_string(getppid());
  const std::vector<std::string> removed = {"out." + dead + "-a1B2c3.tmp",
                                            "out." + dead + "-Zz9yY8.old"};
  // Each name misses the pattern in one way: a living process, four characters instead of six,
  // another ending, another target, no process number. The last is the target itself.
  const std::vector<std::string> kept = {"out." + alive + "-a1B2c3.tmp",
                                         "out." + dead + "-a1B2.tmp",
                                         "out." + dead + "-a1B2c3.txt",
                                         "other." + dead + "-a1B2c3.tmp",
                                         "out.backup",
                                         "out"};
  for (const std::vector<std::string>* names : {&removed, &kept}) {
    for (const std::string& name : *names) {
      writeFileBytes(dir.file(name), name);
    }
  }
  FileReplacement file;
  ASSERT_TRUE(file.open(dir.file("out"), SpecialTarget::WRITE_DIRECTLY));
  ASSERT_TRUE(file.commit());
  // Only names are compared; the target is in the list because commit() replaces it even when
  // nothing was written.
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folderEntries(dir.path()), expected);
}

// --- Groups -------------------------------------------------------------------

TEST(FileReplacementGroup, AllTargetsChangeTogether) {
  TempDir dir;
  writeFileBytes(dir.file("a"), "old a");
  writeFileBytes(dir.file("c"), "old c");
  ASSERT_EQ(chmod(dir.file("a").c_str(), 0600), 0);
  FileReplacement a;
  FileReplacement b;
  FileReplacement c;
  FileReplacement direct;
  ASSERT_TRUE(a.open(dir.file("a"), SpecialTarget::REFUSE));
  ASSERT_TRUE(b.open(dir.file("b"), SpecialTarget::REFUSE));
  ASSERT_TRUE(c.open(dir.file("c"), SpecialTarget::REFUSE));
  ASSERT_TRUE(direct.open("/dev/null", SpecialTarget::WRITE_DIRECTLY));
  ASSERT_TRUE(writeAndFinish(a, "new a"));
  ASSERT_TRUE(writeAndFinish(b, "new b"));
  ASSERT_TRUE(writeAndFinish(c, "new c"));
  ASSERT_TRUE(writeAndFinish(direct, "gone"));
  EXPECT_EQ(readFileBytes(dir.file("a")), "old a");
  // A null entry and a target that is written directly may stand in a group and do not disturb it.
  // The result -1 means that no member failed.
  FileReplacement* group[] = {&a, nullptr, &direct, &b, &c};
  EXPECT_EQ(FileReplacement::replaceTogether(group), -1);
  EXPECT_EQ(readFileBytes(dir.file("a")), "new a");
  EXPECT_EQ(readFileBytes(dir.file("b")), "new b");
  EXPECT_EQ(readFileBytes(dir.file("c")), "new c");
  EXPECT_EQ(modeOf(dir.file("a")), 0600U);
  EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(a.isOpen());
}

// The temporary file of the last member is taken away before the group is
// replaced, so that its rename fails after the others have been made: each
// of them gets its old file back, the new one is removed again.
TEST(FileReplacementGroup, AFailureHalfWayPutsBackEveryOldFile) {
  TempDir dir;
  writeFileBytes(dir.file("a"), "old a");
  writeFileBytes(dir.file("c"), "old c");
  ASSERT_EQ(chmod(dir.file("a").c_str(), 0600), 0);
  // Compared again after the failure: the same inode shows that the old file itself came back, not
  // a copy of it.
  const ino_t inodeA = statOf(dir.file("a")).st_ino;
  {
    // The block ends the life of the three replacements before the folder is checked, so whatever
    // their destructors remove is gone by then.
    FileReplacement a;
    FileReplacement b;
    FileReplacement c;
    ASSERT_TRUE(a.open(dir.file("a"), SpecialTarget::REFUSE));
    ASSERT_TRUE(b.open(dir.file("b"), SpecialTarget::REFUSE));
    // Taken just before c is opened, so that a new name starting with "c." can only be its
    // temporary file.
    const std::vector<std::string> before = folderEntries(dir.path());
    ASSERT_TRUE(c.open(dir.file("c"), SpecialTarget::REFUSE));
    ASSERT_TRUE(writeAndFinish(a, "new a"));
    ASSERT_TRUE(writeAndFinish(b, "new b"));
    ASSERT_TRUE(writeAndFinish(c, "new c"));
    for (const std::string& name : folderEntries(dir.path())) {
      if (name.starts_with("c.") && std::find(before.begin(), before.end(), name) == before.end()) {
        ASSERT_EQ(unlink(dir.file(name).c_str()), 0);
      }
    }
    FileReplacement* group[] = {&a, &b, &c};
    errno = 0;
    // The result is the place of the failing member in the group, counted from 0: c is 2. ENOENT
    // comes from renaming the file that was removed, and putting the others back must not
    // overwrite it.
    EXPECT_EQ(FileReplacement::replaceTogether(group), 2);
    EXPECT_EQ(errno, ENOENT);
  }
  EXPECT_EQ(readFileBytes(dir.file("a")), "old a");
  EXPECT_EQ(readFileBytes(dir.file("c")), "old c");
  EXPECT_EQ(modeOf(dir.file("a")), 0600U);
  EXPECT_EQ(statOf(dir.file("a")).st_ino, inodeA);
  // The target b did not exist before and must not exist now, and no saved old file may remain.
  EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"a", "c"}));
}

// The same with a member copied over its target (its folder takes no new
// file): its old content is copied back.
TEST(FileReplacementGroup, AFailureHalfWayCopiesBackACopiedTarget) {
  OpenFolder dir;
  OpenFolder temporary;
  fs::create_directory(dir.file("closed"));
  const std::string copied = dir.file("closed/out");
  writeFileBytes(copied, "old out");
  ASSERT_EQ(chmod(copied.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.file("closed").c_str(), 0555), 0);
  const ChildResult result = runInChild([&] {
    ASSERT_TRUE(dropRootPrivileges());
    setenv("TMPDIR", temporary.dir.path().c_str(), 1);
    FileReplacement out;
    FileReplacement last;
    ASSERT_TRUE(out.open(copied, SpecialTarget::REFUSE));
    ASSERT_TRUE(last.open(dir.file("last"), SpecialTarget::REFUSE));
    ASSERT_TRUE(writeAndFinish(out, "new out"));
    ASSERT_TRUE(writeAndFinish(last, "new last"));
    // The target "last" does not exist, so the prefix with its dot finds just the temporary file.
    // Its folder is open, so this member is to be renamed while "out" is copied.
    for (const std::string& name : folderEntries(dir.dir.path())) {
      if (name.starts_with("last.")) {
        ASSERT_EQ(unlink(dir.file(name).c_str()), 0);
      }
    }
    FileReplacement* group[] = {&out, &last};
    // Place 1 is "last"; by then "out" has already been copied over and has to be restored.
    EXPECT_EQ(FileReplacement::replaceTogether(group), 1);
  });
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  EXPECT_EQ(readFileBytes(copied), "old out");
  EXPECT_EQ(folderEntries(dir.dir.path()), std::vector<std::string>{"closed"});
  EXPECT_TRUE(fs::is_empty(temporary.dir.path()));
  chmod(dir.file("closed").c_str(), 0755);
}

// Whether the process waits in flock(), as the system tells it.
bool waitsInFlock(pid_t pid) {
  // The deadline keeps a process that never waits from hanging the test. With 10 ms between looks
  // there are at most about 2000 of them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string call = readFileBytes("/proc/" + std::to_string(pid) + "/syscall");
    // The line starts with the number of the system call in which the process is blocked. The
    // space after it matters: on x86-64 flock is 73, and without the space 730 would match as
    // well.
    if (call.starts_with(std::to_string(SYS_flock) + " ")) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Two runs replacing files of the same names: the second waits while the
// first's group takes its place, so the files are never a mix of both. Here
// the test holds the lock of the folder that the first one takes.
TEST(FileReplacementGroup, WaitsForAnotherGroupReplacedInTheSameFolder) {
  TempDir dir;
  writeFileBytes(dir.file("a"), "old a");
  writeFileBytes(dir.file("b"), "old b");
  const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(flock(folder, LOCK_EX), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // A flock() lock belongs to the open file, which fork() shares. If the child kept its copy,
    // the parent's close() would not free the lock and the child would wait for itself forever.
    close(folder);
    FileReplacement a;
    FileReplacement b;
    const bool written = a.open(dir.file("a"), SpecialTarget::REFUSE) &&
                         b.open(dir.file("b"), SpecialTarget::REFUSE) &&
                         writeAndFinish(a, "new a") && writeAndFinish(b, "new b");
    FileReplacement* group[] = {&a, &b};
    // This child does not go through runInChild(), so its exit status is the only report: 0 means
    // that everything was written and replaced.
    _exit(written && FileReplacement::replaceTogether(group) == -1 ? 0 : 1);
  }
  // Once the child is seen waiting, the old contents read below show that it took the lock before
  // changing either file.
  EXPECT_TRUE(waitsInFlock(pid));
  EXPECT_EQ(readFileBytes(dir.file("a")), "old a");
  EXPECT_EQ(readFileBytes(dir.file("b")), "old b");
  // This is the last descriptor of the locked open file, so closing it releases the lock and lets
  // the child go on.
  close(folder);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readFileBytes(dir.file("a")), "new a");
  EXPECT_EQ(readFileBytes(dir.file("b")), "new b");
  EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"a", "b"}));
}

// --- Signals ------------------------------------------------------------------

TEST(EndingSignals, EachRemovesTheTemporaryFilesAndSaysWhichItWas) {
  const struct {
    int number;
    const char* line;
  } cases[] = {
      {SIGINT, "prog: interrupted\n"},
      {SIGTERM, "prog: terminated (SIGTERM)\n"},
      {SIGHUP, "prog: hung up (SIGHUP)\n"},
      {SIGPIPE, "prog: its output pipe was closed (SIGPIPE)\n"},
      {SIGXFSZ, "prog: the file size limit was reached (SIGXFSZ)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    writeFileBytes(dir.file("out"), "old contents");
    const ChildResult result = runInChild([&] {
      // The test runner may itself have been started with the signal ignored, and the handler
      // leaves most such signals ignored, so the default is restored first.
      signal(c.number, SIG_DFL);
      installInterruptHandler();
      setInterruptProgramName("prog");
      FileReplacement file;
      FileReplacement other;
      ASSERT_TRUE(file.open(dir.file("out"), SpecialTarget::WRITE_DIRECTLY));
      ASSERT_TRUE(other.open(dir.file("new"), SpecialTarget::WRITE_DIRECTLY));
      // One replacement is finished and the other still open when the signal comes, so temporary
      // files in both states have to be removed.
      ASSERT_TRUE(writeAndFinish(file, "new contents"));
      raise(c.number);
    });
    // The handler ends the process with a normal exit. Without it SIGTERM, for example, would give
    // 128 + 15 = 143.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "\n\nAborting.\n");
    EXPECT_EQ(result.errors, c.line);
    EXPECT_EQ(readFileBytes(dir.file("out")), "old contents");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"out"});
  }
}

// A run started with hang-ups ignored, as nohup does, must survive them, while an interrupt has to
// end it even if SIGINT was ignored at the start.
TEST(EndingSignals, OneStartedIgnoredStaysIgnoredButTheInterruptNever) {
  const ChildResult result = runInChild([] {
    signal(SIGHUP, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    installInterruptHandler();
    raise(SIGHUP);
    const char still[] = "still running";
    // write() sends the text past the stdio buffers, so it stands before the handler's own output.
    // The size counts the closing zero, hence 14 - 1 = 13.
    EXPECT_EQ(write(STDOUT_FILENO, still, sizeof still - 1), 13);
    raise(SIGINT);
  });
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "still running\n\nAborting.\n");
}

// While a group is replaced a signal is only noted; it ends the run once the
// group is through.
TEST(EndingSignals, AreHeldWhileFilesTakeTheirPlaces) {
  const ChildResult result = runInChild([] {
    installInterruptHandler();
    setInterruptProgramName("prog");
    holdEndingSignals();
    // Two signals arrive while they are held. The first one noted decides the message, so the
    // error line below names SIGTERM and not the interrupt.
    raise(SIGTERM);
    raise(SIGINT);
    const char still[] = "still running";
    EXPECT_EQ(write(STDOUT_FILENO, still, sizeof still - 1), 13);
    // The noted signal takes effect inside this call, which does not return: the exit code is 1,
    // where a body that ran to its end would give 0.
    releaseEndingSignals();
  });
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "still running\n\nAborting.\n");
  EXPECT_EQ(result.errors, "prog: terminated (SIGTERM)\n");
}

// --- Names --------------------------------------------------------------------

TEST(FileIdentity, NamesOfOneFileHaveOneIdentityAndDevicesNone) {
  TempDir dir;
  writeFileBytes(dir.file("a"), "a");
  writeFileBytes(dir.file("b"), "b");
  fs::create_directory(dir.file("sub"));
  fs::create_hard_link(dir.file("a"), dir.file("hard"));
  fs::create_symlink("a", dir.file("soft"));
  fs::create_symlink("sub/../new", dir.file("dangling"));
  const auto a = identifyFile(dir.file("a"));
  ASSERT_TRUE(a.has_value());
  EXPECT_TRUE(a->exists);
  // A hard link has a path of its own, so comparing resolved paths would not be enough to
  // recognise it as the same file.
  for (const std::string& other :
       {dir.file("./a"), dir.file("hard"), dir.file("soft"), dir.file("sub/../a")}) {
    EXPECT_EQ(identifyFile(other), a) << other;
  }
  EXPECT_NE(identifyFile(dir.file("b")), a);

  const auto made = identifyFile(dir.file("new"));
  ASSERT_TRUE(made.has_value());
  EXPECT_FALSE(made->exists);
  // A file that does not exist yet is known by its resolved folder and its name. The expected
  // folder is resolved too, since the temporary folder may be reached through a link.
  EXPECT_EQ(made->path, fs::canonical(dir.path()).string() + "/new");
  for (const std::string& other :
       {dir.file("sub/../new"), dir.file("dangling"), dir.file("./sub/../sub/../new")}) {
    EXPECT_EQ(identifyFile(other), made) << other;
  }
  // The same last name in another folder is another file.
  EXPECT_NE(identifyFile(dir.file("sub/new")), made);
  for (const std::string& none : {std::string("/dev/null"), dir.file("sub"), std::string()}) {
    EXPECT_FALSE(identifyFile(none).has_value()) << none;
  }
}

// --- The lock -----------------------------------------------------------------

char readByte(int fd) {
  // Blocks until the other process writes. If the pipe ends without a byte, '?' is returned, so
  // the comparison fails instead of taking an old value for an answer.
  char byte = 0;
  return read(fd, &byte, 1) == 1 ? byte : '?';
}

// The first holder is a child, which holds the lock until the second (this
// process) says it waits, and then lets go. (A lock is shared with the
// children forked while it is held, so the holder must be the child.)
TEST(ReplacementLock, ASecondRunWaitsUntilTheFirstLetsGoAndNoLockFileStays) {
  TempDir dir;
  const std::string path = dir.file("db");
  // The child reports on "held" that it has the lock; the parent answers on "go" when it may let
  // go.
  int held[2];
  int go[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    ReplacementLock first;
    bool waited = false;
    // The callback runs when the lock is taken already. The first holder must not see it,
    // otherwise '?' is sent in place of 'H'.
    first.acquire(path, [&] { waited = true; });
    (void)!write(held[1], first.held() && !waited ? "H" : "?", 1);
    readByte(go[0]);
    first.release();
    _exit(0);
  }
  // With its own write end closed, the parent gets an end of file if the child dies early, and
  // does not wait forever.
  close(held[1]);
  close(go[0]);
  ASSERT_EQ(readByte(held[0]), 'H');
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"db.lock"});
  ReplacementLock second;
  int waits = 0;
  // The callback has to run before acquire() blocks: the byte it sends is what makes the child
  // release, so a later call would leave both processes waiting.
  second.acquire(path, [&] {
    ++waits;
    (void)!write(go[1], "G", 1);
  });
  EXPECT_EQ(waits, 1);
  EXPECT_TRUE(second.held());
  // The first one removed its lock file; this one holds a new one.
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"db.lock"});
  second.release();
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(fs::is_empty(dir.path()));
  close(held[0]);
  close(go[1]);
  waitpid(pid, nullptr, 0);
}

TEST(ReplacementLock, ALockFileLeftByAKilledRunIsTakenAndRemoved) {
  TempDir dir;
  writeFileBytes(dir.file("db.lock"), "");
  ReplacementLock lock;
  // The file alone does not mean that the lock is taken. Nobody holds it, so acquire() must
  // succeed without calling the callback.
  lock.acquire(dir.file("db"), [] { ADD_FAILURE() << "nobody holds the lock"; });
  EXPECT_TRUE(lock.held());
  lock.release();
  EXPECT_TRUE(fs::is_empty(dir.path()));

  ReplacementLock device;
  // A device gets no lock. acquire() returns normally, and held() is how the caller learns of it.
  device.acquire("/dev/null", [] {});
  EXPECT_FALSE(device.held());
}

TEST(ReplacementLock, WhereNoLockFileCanBeMadeTheFileItselfIsLocked) {
  OpenFolder dir;
  fs::create_directory(dir.file("closed"));
  writeFileBytes(dir.file("closed/db"), "database");
  // With the folder at 0555 the child, once without privileges, cannot make db.lock beside the
  // database.
  ASSERT_EQ(chmod(dir.file("closed").c_str(), 0555), 0);
  const ChildResult result = runInChild([&] {
    ASSERT_TRUE(dropRootPrivileges());
    ReplacementLock lock;
    lock.acquire(dir.file("closed/db"), [] {});
    EXPECT_TRUE(lock.held());
  });
  EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
  // Release normally removes the lock file; here the locked file is the database, which must stay.
  EXPECT_EQ(folderEntries(dir.file("closed")), std::vector<std::string>{"db"});
  chmod(dir.file("closed").c_str(), 0755);
}

}  // namespace

}  // namespace covescope
