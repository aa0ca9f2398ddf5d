#include "base/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <streambuf>
#include <string_view>
#include <vector>

#include "base/platform.h"

namespace covescope {

namespace {

// The number of symbolic links followed before giving up, as path resolution
// does on Linux; a longer chain is taken for a loop.
constexpr int MAX_LINK_HOPS = 40;
constexpr std::size_t FILE_BUFFER_SIZE = std::size_t{64} * 1024;
// A new file gets what an ordinary file creation would give it.
constexpr mode_t NEW_FILE_MODE = 0666;
// A temporary file's name is the target's with ".<pid>-XXXXXX.tmp" added; so
// that it fits a file name (255 bytes) the target's part is cut to this.
constexpr std::size_t KEPT_NAME_LENGTH = 200;
constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";
// The old file kept under a second name while a group is replaced, where the
// file system cannot swap two names.
constexpr std::string_view KEPT_OLD_SUFFIX = ".old";
constexpr int RANDOM_CHARACTERS = 6;  // mkstemps's XXXXXX
constexpr std::string_view LOCK_SUFFIX = ".lock";

// Atomic: the views of a search are written on threads side by side.
std::atomic<int> lastFailure{0};

// Output to a file descriptor; any failed write() turns into a failed stream,
// and its cause is kept.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(FILE_BUFFER_SIZE) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

  // The cause of the first failed write, 0 when none failed.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override {
    if (!drain()) {
      return traits_type::eof();
    }
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    if (error_ != 0) {
      return false;
    }
    const char* data = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0) {
      ssize_t written = ::write(fd_, data, left);
      if (written < 0 && errno == EINTR) {
        continue;
      }
      if (written <= 0) {
        // A write of nothing to a file that takes no more is the disk's end.
        error_ = written < 0 ? errno : ENOSPC;
        lastFailure = error_;
        return false;
      }
      data += written;
      left -= static_cast<std::size_t>(written);
      startWriteBack(static_cast<std::size_t>(written));
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return true;
  }

  // Has the system start writing each few megabytes to the disk as soon as
  // they are written, so that the sync at the end (finish()) waits only for
  // the last of a large file. Advice only: refused (a pipe, a device), it
  // changes nothing.
  void startWriteBack(std::size_t written) {
    written_ += written;
    if (written_ - startedTo_ >= WRITE_BACK_STEP) {
      ::sync_file_range(fd_, static_cast<off_t>(startedTo_),
                        static_cast<off_t>(written_ - startedTo_), SYNC_FILE_RANGE_WRITE);
      startedTo_ = written_;
    }
  }

  static constexpr std::size_t WRITE_BACK_STEP = std::size_t{4} << 20;
  int fd_;
  std::vector<char> buffer_;
  int error_ = 0;
  std::size_t written_ = 0;    // bytes written through this buffer
  std::size_t startedTo_ = 0;  // the write-back asked for up to here
};

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool allDigits(std::string_view text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The descriptor of this process a name stands for (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N and the like), -1 for any other name. Such a
// name leads through the system's own links to whatever the descriptor is
// open on, which is no path to replace ("pipe:[N]" for a pipe).
int descriptorNamed(const std::string& path) {
  if (path == "/dev/stdin") {
    return STDIN_FILENO;
  }
  if (path == "/dev/stdout") {
    return STDOUT_FILENO;
  }
  if (path == "/dev/stderr") {
    return STDERR_FILENO;
  }
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string_view folder :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"), std::string_view(own)}) {
    if (path.starts_with(folder) && allDigits(std::string_view(path).substr(folder.size()))) {
      return std::atoi(path.c_str() + folder.size());
    }
  }
  return -1;
}

// Follows symbolic links to the file that is to be replaced (which need not
// exist yet), or to a descriptor of the process (descriptor >= 0). False for
// a chain that does not end.
bool resolveLinks(const std::string& path, std::string& target, int& descriptor) {
  target = path;
  descriptor = -1;
  for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
    descriptor = descriptorNamed(target);
    if (descriptor >= 0) {
      return true;
    }
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return true;
    }
    std::vector<char> link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
    if (length < 0 || static_cast<std::size_t>(length) >= link.size()) {
      return false;
    }
    std::string next(link.data(), static_cast<std::size_t>(length));
    if (next.empty()) {
      return false;
    }
    if (next[0] == '/') {
      target = next;
    } else {
      target = folderOf(target);
      target += '/';
      target += next;
    }
  }
  errno = ELOOP;
  return false;
}

mode_t currentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

void syncFolder(const std::string& folder) {
  // A rename is durable only once the folder is on disk; a folder that
  // cannot be synced leaves the new file in place all the same.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

std::string systemTemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? std::string(folder) : std::string("/tmp");
}

// What the temporary files of a target begin with: the target's name, cut to
// fit, and a dot.
std::string temporaryPrefix(const std::string& target) {
  std::string name = nameOf(target);
  if (name.size() > KEPT_NAME_LENGTH) {
    name.resize(KEPT_NAME_LENGTH);
  }
  return name + '.';
}

// A name of a temporary file of ours after its prefix: "<pid>-XXXXXX.tmp"
// (or ".old"); its process id, 0 for any other name.
pid_t temporaryOwner(std::string_view rest) {
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !allDigits(rest.substr(0, dash))) {
    return 0;
  }
  const std::string_view tail = rest.substr(dash + 1);
  if (tail.size() != RANDOM_CHARACTERS + TEMPORARY_SUFFIX.size() ||
      !std::all_of(tail.begin(), tail.begin() + RANDOM_CHARACTERS,
                   [](char c) {
                     return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                            (c >= 'A' && c <= 'Z');
                   }) ||
      (!tail.ends_with(TEMPORARY_SUFFIX) && !tail.ends_with(KEPT_OLD_SUFFIX))) {
    return 0;
  }
  return static_cast<pid_t>(std::atoi(std::string(rest.substr(0, dash)).c_str()));
}

// Removes from folder the temporary files of a target left by runs that were
// killed: those whose process no longer exists. A live process's files (this
// one's, another run's) are never touched.
void removeStaleTemporaries(const std::string& folder, const std::string& prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return;
  }
  const int saved = errno;
  const pid_t self = getpid();
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) {
      continue;
    }
    const pid_t owner = temporaryOwner(name.substr(prefix.size()));
    if (owner > 0 && owner != self && ::kill(owner, 0) != 0 && errno == ESRCH) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
  errno = saved;
}

// Makes a temporary file "<folder part><prefix><pid>-XXXXXX<suffix>".
int makeTemporary(const std::string& folderPart, const std::string& prefix, std::string_view suffix,
                  std::string& path) {
  path = folderPart + prefix + std::to_string(getpid()) + "-XXXXXX" + std::string(suffix);
  return ::mkstemps(path.data(), static_cast<int>(suffix.size()));
}

// Writes all of from (read from its start) over to, which ends up holding
// exactly that; synced. False with errno on failure.
bool copyWhole(int from, int to) {
  if (::ftruncate(to, 0) != 0) {
    return false;
  }
  std::vector<char> buffer(FILE_BUFFER_SIZE);
  off_t at = 0;
  for (;;) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return false;
    }
    if (got == 0) {
      break;
    }
    ssize_t done = 0;
    while (done < got) {
      const ssize_t put =
          ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) {
        continue;
      }
      if (put <= 0) {
        if (put == 0) {
          errno = ENOSPC;
        }
        return false;
      }
      done += put;
    }
    at += got;
  }
  return ::fsync(to) == 0;
}

// The folders of a group's targets, each locked (flock on the folder
// itself) while the group takes its place, so that two runs replacing files
// of the same names one after the other never leave a mix of both: the
// second waits until the first is through. Locked in the order of their
// device and inode, whatever their names, so that two groups never wait for
// each other.
using FolderLocks = std::vector<int>;

FolderLocks lockFolders(const std::vector<std::string>& folders) {
  struct Folder {
    dev_t device;
    ino_t inode;
    int fd;
  };
  std::vector<Folder> open;
  for (const std::string& folder : folders) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
      open.push_back({info.st_dev, info.st_ino, fd});
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  std::sort(open.begin(), open.end(), [](const Folder& a, const Folder& b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
  });
  FolderLocks locks;
  for (std::size_t i = 0; i < open.size(); ++i) {
    if (i > 0 && open[i].device == open[i - 1].device && open[i].inode == open[i - 1].inode) {
      ::close(open[i].fd);
      continue;
    }
    // A file system without locks leaves the folder unlocked.
    while (::flock(open[i].fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    locks.push_back(open[i].fd);
  }
  return locks;
}

void unlockFolders(const FolderLocks& locks) {
  for (const int fd : locks) {
    ::close(fd);
  }
}

}  // namespace

struct FileReplacement::State {
  std::string target;     // the file replaced, links followed
  std::string temporary;  // empty when writing the target directly
  // The temporary file is in the system's temporary folder, to be copied
  // over the target (open for writing in targetFd) at the replacement.
  bool copyOver = false;
  int targetFd = -1;
  int fd = -1;  // what the stream writes to
  int cleanupSlot = -1;
  bool finished = false;
  DescriptorBuffer buffer;
  std::ostream out;

  explicit State(int descriptor) : fd(descriptor), buffer(descriptor), out(&buffer) {}
};

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement() { discard(); }

bool FileReplacement::isOpen() const { return state_ != nullptr; }

std::ostream& FileReplacement::stream() { return state_->out; }

bool FileReplacement::writesDirectly() const { return state_->temporary.empty(); }

int lastWriteFailure() { return lastFailure.load(); }

bool FileReplacement::open(const std::string& path, SpecialTarget special) {
  discard();
  std::string target;
  int descriptor = -1;
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  if (!resolveLinks(path, target, descriptor)) {
    return false;
  }
  if (descriptor >= 0) {
    if (special == SpecialTarget::REFUSE) {
      errno = EINVAL;
      return false;
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
      errno = EBADF;
      return false;
    }
    const int fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      return false;
    }
    state_ = std::make_unique<State>(fd);
    state_->target = path;
    return true;
  }
  struct stat old;
  const bool oldExists = ::stat(target.c_str(), &old) == 0;
  if (oldExists && S_ISDIR(old.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (oldExists && !S_ISREG(old.st_mode)) {
    if (special == SpecialTarget::REFUSE) {
      errno = EINVAL;
      return false;
    }
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      return false;
    }
    state_ = std::make_unique<State>(fd);
    state_->target = target;
    return true;
  }

  // A file the user may not write is refused as the shell refuses it, though
  // a rename could replace it: the file's mode says it is not to change.
  // Read too, should it be copied over: its old content is kept aside
  // until its group is through.
  int targetFd = -1;
  if (oldExists) {
    targetFd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (targetFd < 0 && errno == EACCES) {
      targetFd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (targetFd < 0) {
      return false;
    }
  }
  const std::string prefix = temporaryPrefix(target);
  const std::string folderPart = target.substr(0, target.size() - nameOf(target).size());
  removeStaleTemporaries(folderOf(target), prefix);
  std::string temporary;
  int fd = makeTemporary(folderPart, prefix, TEMPORARY_SUFFIX, temporary);
  bool copyOver = false;
  if (fd < 0) {
    // No new file can be made beside the target: one in the system's
    // temporary folder is copied over it at the replacement.
    const int reason = errno;
    if (oldExists) {
      const std::string folder = systemTemporaryFolder();
      removeStaleTemporaries(folder, prefix);
      fd = makeTemporary(folder + '/', prefix, TEMPORARY_SUFFIX, temporary);
      copyOver = fd >= 0;
    }
    if (fd < 0) {
      if (targetFd >= 0) {
        ::close(targetFd);
      }
      errno = reason;
      return false;
    }
  } else if (targetFd >= 0) {
    ::close(targetFd);
    targetFd = -1;
  }
  state_ = std::make_unique<State>(fd);
  state_->target = target;
  state_->temporary = temporary;
  state_->copyOver = copyOver;
  state_->targetFd = targetFd;
  state_->cleanupSlot = addInterruptCleanupFile(temporary.c_str());
  if (copyOver) {
    return true;  // the target keeps its own inode, mode and owner
  }
  if (oldExists) {
    // Keeping the owner needs privilege; without it the new file is simply
    // the writer's. The mode can always be kept.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      discard();
      return false;
    }
  } else if (::fchmod(fd, NEW_FILE_MODE & ~currentUmask()) != 0) {
    discard();
    return false;
  }
  return true;
}

bool FileReplacement::finish() {
  if (!state_) {
    errno = EBADF;
    return false;
  }
  State& s = *state_;
  s.out.flush();
  bool written = static_cast<bool>(s.out);
  int cause = s.buffer.error();
  if (written && s.fd >= 0 && !s.temporary.empty() && ::fsync(s.fd) != 0) {
    written = false;
    cause = errno;
  }
  // The copy over the target reads the temporary file again.
  if (s.fd >= 0 && !s.copyOver) {
    if (::close(s.fd) != 0 && written) {
      written = false;
      cause = errno;
    }
    s.fd = -1;
  }
  if (!written) {
    discard();
    errno = cause != 0 ? cause : EIO;
    return false;
  }
  s.finished = true;
  return true;
}

bool FileReplacement::commit() {
  if (!finish()) {
    return false;
  }
  FileReplacement* self = this;
  return replaceTogether(std::span<FileReplacement* const>(&self, 1)) < 0;
}

int FileReplacement::replaceTogether(std::span<FileReplacement* const> files) {
  // How a target was changed, so that it can be put back.
  enum class Placed {
    NEW,        // there was none: remove it
    EXCHANGED,  // the old file is now at the temporary name: swap again
    KEPT,       // the old file is kept under a second name: rename it back
    RENAMED,    // no second name could be had: the old file is gone
    COPIED      // copied over; the old content is in a file of its own
  };
  struct Step {
    State* state;
    Placed how;
    std::string old;  // KEPT, COPIED: where the old file or content is
    int oldFd = -1;   // COPIED
  };
  std::vector<Step> steps;
  int failed = -1;
  int cause = 0;

  std::vector<std::string> targetFolders;
  for (FileReplacement* file : files) {
    if (file != nullptr && file->state_ && !file->state_->temporary.empty()) {
      targetFolders.push_back(folderOf(file->state_->target));
    }
  }
  const FolderLocks locks = lockFolders(targetFolders);
  holdEndingSignals();
  for (std::size_t i = 0; i < files.size() && failed < 0; ++i) {
    State* s = files[i] != nullptr ? files[i]->state_.get() : nullptr;
    if (s == nullptr || s->temporary.empty()) {
      continue;
    }
    const char* temporary = s->temporary.c_str();
    const char* target = s->target.c_str();
    if (s->copyOver) {
      Step step{s, Placed::COPIED, {}, -1};
      step.oldFd = makeTemporary(systemTemporaryFolder() + '/', temporaryPrefix(s->target),
                                 KEPT_OLD_SUFFIX, step.old);
      if (step.oldFd >= 0 && copyWhole(s->targetFd, step.oldFd)) {
        if (copyWhole(s->fd, s->targetFd)) {
          steps.push_back(step);
          continue;
        }
        cause = errno;
        copyWhole(step.oldFd, s->targetFd);
      } else {
        cause = errno;
      }
      if (step.oldFd >= 0) {
        ::close(step.oldFd);
        ::unlink(step.old.c_str());
      }
    } else if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_EXCHANGE) == 0) {
      steps.push_back({s, Placed::EXCHANGED, {}, -1});
      continue;
    } else if (errno == ENOENT) {
      if (::rename(temporary, target) == 0) {
        steps.push_back({s, Placed::NEW, {}, -1});
        continue;
      }
      cause = errno;
    } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
      // This file system cannot swap two names: the old file stays under a
      // second name (a hard link) until the group is through.
      std::string old = s->temporary;
      old.replace(old.size() - TEMPORARY_SUFFIX.size(), TEMPORARY_SUFFIX.size(), KEPT_OLD_SUFFIX);
      const bool kept = ::link(target, old.c_str()) == 0;
      if (::rename(temporary, target) == 0) {
        steps.push_back({s, kept ? Placed::KEPT : Placed::RENAMED, kept ? old : std::string(), -1});
        continue;
      }
      cause = errno;
      if (kept) {
        ::unlink(old.c_str());
      }
    } else {
      cause = errno;
    }
    failed = static_cast<int>(i);
  }

  // Undone in the reverse order, so that every target gets its old file.
  if (failed >= 0) {
    for (std::size_t k = steps.size(); k-- > 0;) {
      const Step& step = steps[k];
      State& s = *step.state;
      switch (step.how) {
        case Placed::NEW: ::unlink(s.target.c_str()); break;
        case Placed::EXCHANGED:
          ::renameat2(AT_FDCWD, s.temporary.c_str(), AT_FDCWD, s.target.c_str(), RENAME_EXCHANGE);
          break;
        case Placed::KEPT: ::rename(step.old.c_str(), s.target.c_str()); break;
        case Placed::RENAMED: break;
        case Placed::COPIED: copyWhole(step.oldFd, s.targetFd); break;
      }
    }
  }
  std::vector<std::string> folders;
  for (const Step& step : steps) {
    State& s = *step.state;
    switch (step.how) {
      case Placed::EXCHANGED:
        if (failed < 0) {
          ::unlink(s.temporary.c_str());  // the old file
        }
        break;
      case Placed::KEPT:
        if (failed < 0) {
          ::unlink(step.old.c_str());
        }
        break;
      case Placed::COPIED:
        ::close(step.oldFd);
        ::unlink(step.old.c_str());
        break;
      case Placed::NEW:
      case Placed::RENAMED: break;
    }
    if (failed < 0) {
      if (!s.copyOver) {
        folders.push_back(folderOf(s.target));
      } else {
        ::unlink(s.temporary.c_str());
      }
      removeInterruptCleanupFile(s.cleanupSlot);
      s.cleanupSlot = -1;
      s.temporary.clear();
    }
  }
  releaseEndingSignals();

  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const std::string& folder : folders) {
    syncFolder(folder);
  }
  if (failed < 0) {
    for (FileReplacement* file : files) {
      if (file != nullptr && file->state_ && file->state_->temporary.empty()) {
        file->discard();  // in place, or written directly: only descriptors to close
      }
    }
  }
  unlockFolders(locks);
  errno = cause;
  return failed;
}

void FileReplacement::discard() {
  if (!state_) {
    return;
  }
  // The caller may still want the reason of the failure that led here.
  const int reason = errno;
  State& s = *state_;
  for (int* fd : {&s.fd, &s.targetFd}) {
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
  }
  if (!s.temporary.empty()) {
    ::unlink(s.temporary.c_str());
    removeInterruptCleanupFile(s.cleanupSlot);
  }
  state_.reset();
  errno = reason;
}

std::optional<FileIdentity> identifyFile(const std::string& path) {
  if (path.empty()) {
    return std::nullopt;
  }
  std::string target;
  int descriptor = -1;
  if (!resolveLinks(path, target, descriptor)) {
    return std::nullopt;
  }
  struct stat info;
  const int found = descriptor >= 0 ? ::fstat(descriptor, &info) : ::stat(target.c_str(), &info);
  if (found == 0) {
    if (!S_ISREG(info.st_mode)) {
      return std::nullopt;
    }
    return FileIdentity{true, info.st_dev, info.st_ino, {}};
  }
  if (descriptor >= 0 || errno != ENOENT) {
    return std::nullopt;
  }
  std::error_code failure;
  const std::filesystem::path absolute = std::filesystem::absolute(target, failure);
  if (failure) {
    return std::nullopt;
  }
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, failure);
  if (failure) {
    return std::nullopt;
  }
  return FileIdentity{false, 0, 0, resolved.lexically_normal().string()};
}

ReplacementLock::~ReplacementLock() { release(); }

void ReplacementLock::acquire(const std::string& path, const std::function<void()>& onWait) {
  release();
  std::string target;
  int descriptor = -1;
  struct stat info;
  if (!resolveLinks(path, target, descriptor) || descriptor >= 0 ||
      (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode))) {
    return;
  }
  const std::string lockPath = target + std::string(LOCK_SUFFIX);
  bool told = false;
  for (;;) {
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                    NEW_FILE_MODE);
    const bool ownFile = fd >= 0;
    if (!ownFile) {
      // No lock file can be made beside it: the file itself, when it
      // exists, carries the lock (it is then copied over, not renamed).
      fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) {
        return;
      }
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) {
        ::close(fd);  // a file system without locks: nothing to wait for
        return;
      }
      if (!told && onWait) {
        onWait();
      }
      told = true;
      while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
          ::close(fd);
          return;
        }
      }
    }
    // The holder before removed its lock file while it held it: a lock on a
    // file that no longer stands at its name locks nothing.
    struct stat locked;
    struct stat named;
    const std::string& name = ownFile ? lockPath : target;
    if (::fstat(fd, &locked) == 0 && ::stat(name.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      fd_ = fd;
      if (ownFile) {
        lockFile_ = lockPath;
        cleanupSlot_ = addInterruptCleanupFile(lockPath.c_str());
      }
      return;
    }
    ::close(fd);
  }
}

void ReplacementLock::release() {
  if (fd_ < 0) {
    return;
  }
  const int saved = errno;
  if (!lockFile_.empty()) {
    // Out of the handler's hands first: once the file is gone another run
    // may make a new one, which must not be removed by an interrupt here.
    removeInterruptCleanupFile(cleanupSlot_);
    cleanupSlot_ = -1;
    ::unlink(lockFile_.c_str());
    lockFile_.clear();
  }
  ::close(fd_);
  fd_ = -1;
  errno = saved;
}

}  // namespace covescope
