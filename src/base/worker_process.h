// Worker processes: a child forked to serve requests over a socket of its
// own, messages framed as a length and its bytes.
//
// A worker is started while the process is small (a fork copies the page
// tables: a fraction of a millisecond at a few megabytes, ten times that after
// a search). It must end with the process that started it, and must never
// touch that process's files: in the child every signal takes its default
// action again and every descriptor other than standard input, output and
// error and its socket is closed, so that it holds no output file, no
// temporary file and no other worker's socket open; when its socket closes
// (the parent closed it, or the parent is gone) its next read ends and it
// exits at once, and a write to a closed socket ends it by SIGPIPE.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace covescope {

struct WorkerProcess {
  int pid = -1;     // -1: no worker
  int socket = -1;  // the parent's end
};

// Forks a worker that runs serve(socket) with its end of the socket and then
// exits with status 0 (1 if serve throws); it never returns into the
// caller's code. A worker with pid -1 when the system refuses a socket or a
// process.
WorkerProcess startWorkerProcess(const std::function<void(int socket)>& serve);

// Closes the parent's end (the worker sees the end and exits) and waits for
// the worker. Safe on a worker that never started or is stopped already.
void stopWorkerProcess(WorkerProcess& worker);

// The first half of stopWorkerProcess: the parent's end closed, the worker
// not waited for, so that several can be told to end before any is waited
// for.
void closeWorkerSocket(WorkerProcess& worker);

// Sends one message; false when the other end is gone (no SIGPIPE for the
// sender) or the message is longer than a 32-bit length.
bool sendMessage(int socket, std::string_view message);

// Receives one message whole; false at the end of the stream, on an error, or
// when the length announced exceeds limit.
bool receiveMessage(int socket, std::string& message, std::size_t limit);

// Waits until one of the sockets can be read (a message, or the end of the
// stream) and gives the indexes of those that can, ascending.
std::vector<std::size_t> waitReadable(const std::vector<int>& sockets);

}  // namespace covescope
