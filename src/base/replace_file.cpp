#include "base/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <streambuf>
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

// Output to a file descriptor; any failed write() turns into a failed stream.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(FILE_BUFFER_SIZE) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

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
    const char* data = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0) {
      ssize_t written = ::write(fd_, data, left);
      if (written < 0 && errno == EINTR) {
        continue;
      }
      if (written <= 0) {
        return false;
      }
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return true;
  }

  int fd_;
  std::vector<char> buffer_;
};

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links to the file that is to be replaced (which need not
// exist yet). False for a chain that does not end.
bool resolveLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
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
  // The rename is durable only once the folder is on disk; a folder that
  // cannot be synced leaves the new file in place all the same.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

struct FileReplacement::State {
  std::string target;     // the file replaced, links followed
  std::string temporary;  // empty when writing the target directly
  int fd = -1;
  int cleanupSlot = -1;
  DescriptorBuffer buffer;
  std::ostream out;

  explicit State(int descriptor) : fd(descriptor), buffer(descriptor), out(&buffer) {}
};

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement() { discard(); }

bool FileReplacement::isOpen() const { return state_ != nullptr; }

std::ostream& FileReplacement::stream() { return state_->out; }

bool FileReplacement::open(const std::string& path, SpecialTarget special) {
  discard();
  std::string target;
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  if (!resolveLinks(path, target)) {
    return false;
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
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    state_ = std::make_unique<State>(fd);
    state_->target = target;
    return true;
  }

  std::string pattern = target + ".XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    // A folder the user may not create files in can still hold a file the
    // user may write: it is written in place, as it always could be, rather
    // than refused.
    const int reason = errno;
    if (oldExists && special == SpecialTarget::WRITE_DIRECTLY) {
      fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd >= 0) {
        state_ = std::make_unique<State>(fd);
        state_->target = target;
        return true;
      }
    }
    errno = reason;
    return false;
  }
  state_ = std::make_unique<State>(fd);
  state_->target = target;
  state_->temporary = pattern;
  state_->cleanupSlot = addInterruptCleanupFile(pattern.c_str());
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

bool FileReplacement::commit() {
  if (!state_) {
    return false;
  }
  state_->out.flush();
  bool written = static_cast<bool>(state_->out);
  if (state_->temporary.empty()) {
    written = ::close(state_->fd) == 0 && written;
    state_->fd = -1;
    state_.reset();
    return written;
  }
  written = ::fsync(state_->fd) == 0 && written;
  written = ::close(state_->fd) == 0 && written;
  state_->fd = -1;
  if (!written || ::rename(state_->temporary.c_str(), state_->target.c_str()) != 0) {
    discard();
    return false;
  }
  // Renamed into place: nothing left to remove.
  removeInterruptCleanupFile(state_->cleanupSlot);
  const std::string folder = folderOf(state_->target);
  state_.reset();
  syncFolder(folder);
  return true;
}

void FileReplacement::discard() {
  if (!state_) {
    return;
  }
  // The caller may still want the reason of the failure that led here.
  const int reason = errno;
  if (state_->fd >= 0) {
    ::close(state_->fd);
    state_->fd = -1;
  }
  if (!state_->temporary.empty()) {
    ::unlink(state_->temporary.c_str());
    removeInterruptCleanupFile(state_->cleanupSlot);
  }
  state_.reset();
  errno = reason;
}

}  // namespace covescope
