// Files replaced whole or not at all, alone or in groups, and the lock that
// keeps two runs from replacing one file at the same time.
//
// What is written goes to a temporary file beside the target, named after it
// with the writer's process id and six random characters
// (`<target>.<pid>-Xa3kQ9.tmp`), which takes the target's place only when it
// is complete, so a run that fails or is interrupted leaves the previous file
// as it was and no temporary file behind (the interrupt handler removes it;
// a run killed outright leaves it, and the next run that writes beside it
// removes the temporary files of processes that no longer exist). The
// target's permissions are kept (its owner too where the user may keep it),
// and a symbolic link is followed to the file it names.
//
// Where no new file can be made beside an existing target (a folder the user
// may not write), the temporary file is made in the system's temporary folder
// ($TMPDIR, else /tmp) and copied over the target at the replacement, never
// earlier: the target is opened for writing when the replacement is prepared
// (so a target the user may not write is refused then, as a shell's `>`
// would refuse it) but not truncated until everything is written.
//
// A device or a pipe is written directly when the caller allows it (renaming
// over one would destroy it rather than update it), and so is a descriptor of
// the process named as /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N: the descriptor itself is written, at its own position,
// whatever it leads to; such a link is never followed as a path.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace covescope {

enum class SpecialTarget {
  REFUSE,         // only a plain file (or none yet) can be the target
  WRITE_DIRECTLY  // a device, pipe or descriptor is written as it is
};

class FileReplacement {
 public:
  FileReplacement();
  ~FileReplacement();  // discards whatever was not put in place
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Prepares the replacement of path, first removing beside it the temporary
  // files of runs that no longer exist. False when it cannot be written: an
  // empty path, a folder, a chain of links that does not end, a special file
  // under REFUSE, a file the user may not write, or no temporary file that
  // can be created anywhere. errno tells the cause.
  bool open(const std::string& path, SpecialTarget special);
  bool isOpen() const;
  // Requires: isOpen().
  std::ostream& stream();
  // Requires: isOpen(). True when the target is written directly (a device,
  // a pipe or a descriptor): nothing protects its old content.
  bool writesDirectly() const;

  // Ends the writing: flushes the stream and syncs the temporary file to
  // disk; a direct target is flushed and closed. False on failure, with errno
  // the cause (that of the first failed write when one failed); the target
  // stays as it was and the temporary file is removed.
  bool finish();
  // finish(), then the target alone is replaced. False on failure, with the
  // temporary file removed and the target untouched.
  bool commit();

  // Puts the finished files in place of their targets together: either all
  // of them or, when one cannot be, none (every target already replaced gets
  // its old file back, with its permissions). Files not open, and those
  // written directly, are passed over. The ending signals are held while the
  // targets change (see holdEndingSignals), so no interrupt falls between
  // two of them. Returns the index of the file that could not be put in
  // place, with errno the cause; -1 when all are.
  // Requires: every open file finished.
  static int replaceTogether(std::span<FileReplacement* const> files);

 private:
  // Removes the temporary file; the target stays as it was.
  void discard();

  struct State;
  std::unique_ptr<State> state_;
};

// The cause (errno) of the last failed write to the stream of any
// FileReplacement, 0 when none has failed: a writer that stops at a failed
// stream reports this cause with the file's name.
int lastWriteFailure();

// What makes two names one file: an existing plain file by its device and
// inode, a file not yet made by its absolute path with every link resolved.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;  // when !exists
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file path names; none for a device, a pipe, a folder,
// a descriptor of the process that is not a plain file, or a name that
// cannot be resolved (which is not compared with any other).
std::optional<FileIdentity> identifyFile(const std::string& path);

// One run at a time for a file that runs read and replace (the database):
// an exclusive advisory lock (flock) on a lock file beside it
// (`<target>.lock`, links followed). The lock file is removed by its holder
// while it still holds it, so none is left after a run; a run that gets the
// lock of a file that no longer stands at its name (removed by the holder
// before) tries again on the new one. Where no lock file can be made, the
// existing file itself is locked; a device or pipe gets no lock.
class ReplacementLock {
 public:
  ReplacementLock() = default;
  ~ReplacementLock();  // release()
  ReplacementLock(const ReplacementLock&) = delete;
  ReplacementLock& operator=(const ReplacementLock&) = delete;

  // Takes the lock of path, waiting as long as another process holds it;
  // onWait runs once before the wait.
  void acquire(const std::string& path, const std::function<void()>& onWait);
  // Removes the lock file and gives the lock up; nothing when none is held.
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string lockFile_;  // empty when the file itself is locked
  int cleanupSlot_ = -1;
};

}  // namespace covescope
