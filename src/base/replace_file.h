// Files replaced whole or not at all.
//
// What is written goes to a temporary file in the target's folder, which is
// renamed over the target only when complete, so a run that fails or is
// interrupted leaves the previous file as it was and no temporary file
// behind. The target's permissions are kept (its owner too where the user may
// keep it), a symbolic link is followed to the file it names, and a device or
// pipe is written directly when the caller allows it: renaming over one would
// destroy it rather than update it. Where the caller allows that, a file in a
// folder that no new file can be created in is written in place too.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace covescope {

enum class SpecialTarget {
  REFUSE,         // only a plain file (or none yet) can be the target
  WRITE_DIRECTLY  // a device or pipe is opened and written as it is
};

class FileReplacement {
 public:
  FileReplacement();
  ~FileReplacement();  // discards whatever was not committed
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Prepares the replacement of path. False when it cannot be written: an
  // empty path, a folder, a chain of links that does not end, a special file
  // under REFUSE, or a temporary file that cannot be created or given the
  // target's mode. errno tells the cause.
  bool open(const std::string& path, SpecialTarget special);
  bool isOpen() const;
  // Requires: isOpen().
  std::ostream& stream();
  // Flushes and syncs the temporary file and renames it over the target (a
  // direct target is flushed only). False on any failure, with the temporary
  // file removed and the target untouched.
  bool commit();

 private:
  // Removes the temporary file; the target stays as it was.
  void discard();

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace covescope
