/*
 * Forks a child that serves requests over one end of a Unix socket pair and exchanges
 * length-prefixed messages with it. The child first resets its signals and descriptors, then runs
 * the caller's function and leaves through _exit, while the parent keeps the other end. Closing
 * that end is what tells a worker blocked in a read to finish, so stopping a worker closes first
 * and waits second.
 */
#include "base/worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace covescope {

namespace {

// The child's state made its own: default signal actions, nothing blocked,
// and no descriptor but standard input, output, error and its socket, which
// becomes descriptor 3 (returned).
int isolateChild(int socket) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // SIGKILL and SIGSTOP are skipped because their actions cannot be changed.
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) {
      sigaction(s, &action, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  constexpr int KEPT = 3;
  // The socket has to reach descriptor 3 before the closing below, which would otherwise close it
  // along with everything from 4 up.
  if (socket != KEPT) {
    dup2(socket, KEPT);  // without close-on-exec, which nothing here needs
  }
  if (close_range(KEPT + 1, ~0U, 0) != 0) {
    // A kernel without close_range: every descriptor the limit allows.
    struct rlimit limit {};
    const rlim_t highest = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                               ? limit.rlim_cur
                               : 65536;
    for (rlim_t fd = KEPT + 1; fd < highest; ++fd) {
      close(static_cast<int>(fd));
    }
  }
  return KEPT;
}

bool writeAll(int socket, const char* data, std::size_t length) {
  while (length > 0) {
    // A stream socket may take only part of the data, so the loop moves on by what was sent.
    // MSG_NOSIGNAL turns a vanished peer into an error return.
    const ssize_t sent = send(socket, data, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      return false;
    }
    data += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool readAll(int socket, char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t got = read(socket, data, length);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // Zero means the peer closed its end; a message cut off halfway therefore fails just like a
    // read error.
    if (got <= 0) {
      return false;
    }
    data += got;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

WorkerProcess startWorkerProcess(const std::function<void(int socket)>& serve) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return {};
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return {};
  }
  if (pid == 0) {
    const int socket = isolateChild(ends[1]);
    int status = 0;
    try {
      serve(socket);
    } catch (...) {
      status = 1;
    }
    // No exit handlers, no flushing of streams the parent owns.
    _exit(status);
  }
  // If the parent kept a copy of the child's end, its own reads would never see the end of the
  // stream after the worker dies.
  close(ends[1]);
  return {static_cast<int>(pid), ends[0]};
}

void closeWorkerSocket(WorkerProcess& worker) {
  if (worker.socket >= 0) {
    close(worker.socket);
    worker.socket = -1;
  }
}

void stopWorkerProcess(WorkerProcess& worker) {
  closeWorkerSocket(worker);
  if (worker.pid > 0) {
    while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    worker.pid = -1;
  }
}

bool sendMessage(int socket, std::string_view message) {
  if (message.size() > 0xFFFFFFFFU) {
    return false;
  }
  char header[4];
  // The length goes out lowest byte first: 300 is sent as 44, 1, 0, 0, and receiveMessage puts it
  // together in the same order.
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<char>((message.size() >> (8 * i)) & 0xFFU);
  }
  return writeAll(socket, header, sizeof header) &&
         writeAll(socket, message.data(), message.size());
}

bool receiveMessage(int socket, std::string& message, std::size_t limit) {
  unsigned char header[4];
  if (!readAll(socket, reinterpret_cast<char*>(header), sizeof header)) {
    return false;
  }
  std::size_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length |= static_cast<std::size_t>(header[i]) << (8 * i);
  }
  // Checked before the resize, so an announced length cannot force an allocation above limit. The
  // body stays unread, which leaves the stream out of step for further messages.
  if (length > limit) {
    return false;
  }
  message.resize(length);
  return readAll(socket, message.data(), length);
}

std::vector<std::size_t> waitReadable(const std::vector<int>& sockets) {
  std::vector<pollfd> fds;
  fds.reserve(sockets.size());
  for (int s : sockets) {
    fds.push_back({s, POLLIN, 0});
  }
  std::vector<std::size_t> ready;
  // An interrupted poll leaves ready empty and is repeated; an empty socket list returns at once
  // instead of waiting forever.
  while (ready.empty() && !fds.empty()) {
    const int n = poll(fds.data(), fds.size(), -1);
    if (n < 0 && errno != EINTR) {
      // Every socket counts as readable: the reads then tell what is wrong.
      for (std::size_t i = 0; i < fds.size(); ++i) {
        ready.push_back(i);
      }
      break;
    }
    for (std::size_t i = 0; n > 0 && i < fds.size(); ++i) {
      if (fds[i].revents != 0) {
        ready.push_back(i);
      }
    }
  }
  return ready;
}

}  // namespace covescope
