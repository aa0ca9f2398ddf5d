/*
 * Runs child programs for the tests and collects what they print and how they end. startProgram
 * forks and hands back the pid with the read ends of the pipes, which its caller then has to
 * close. runProgram builds on it: it reads both pipes to their end, closes them, and only then
 * reaps the child through waitForProgram. The schema check is itself such a run, judged by its
 * exit code.
 */
#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace covescope {

RunningProgram startProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& cwd, const std::function<void()>& beforeExec,
                            int pipeSize, bool captureErrors) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  int errorFds[2] = {-1, -1};
  if (captureErrors && pipe(errorFds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (pipeSize > 0) {
    // The kernel rounds the size up to whole pages, so a very small request still gives a larger
    // pipe.
    fcntl(pipeFds[1], F_SETPIPE_SZ, pipeSize);
  }
  pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    close(pipeFds[0]);
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[1]);
    if (captureErrors) {
      close(errorFds[0]);
      dup2(errorFds[1], STDERR_FILENO);
      close(errorFds[1]);
    }
    int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    if (chdir(cwd.c_str()) != 0) {
      // _exit skips the exit handlers and the stdio buffers copied from the test process, which
      // would otherwise run or print twice. 126 means the folder could not be entered, 127 below
      // that execv failed.
      _exit(126);
    }
    if (beforeExec) {
      beforeExec();
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent has to give up its copy of the write end, or a read would never see the end of the
  // output, even after the child is gone.
  close(pipeFds[1]);
  if (captureErrors) {
    close(errorFds[1]);
  }
  return RunningProgram{pid, pipeFds[0], errorFds[0]};
}

bool dropRootPrivileges() {
  constexpr uid_t NOBODY = 65534;
  if (geteuid() != 0) {
    return true;
  }
  // Groups go first and the user last: once setuid succeeds the process may no longer change its
  // groups.
  return setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0;
}

void openToEveryone(const std::string& path) { chmod(path.c_str(), 0777); }

int waitForProgram(const RunningProgram& running) {
  int status = 0;
  waitpid(running.pid, &status, 0);
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) {
    // A program killed by signal 9 gives 137, the number a shell would show.
    return 128 + WTERMSIG(status);
  }
  return -1;
}

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& cwd, const std::function<void()>& beforeExec) {
  RunningProgram running = startProgram(program, arguments, cwd, beforeExec, 0, true);
  ProcessResult result;
  // Both pipes are drained as data comes, so that a program filling one while
  // the test waits on the other cannot stall.
  struct pollfd fds[2] = {{running.output, POLLIN, 0}, {running.errors, POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      // poll ignores negative descriptors, so a finished pipe stays in its place as -1. A hangup
      // also sets revents, and the read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  result.exitCode = waitForProgram(running);
  return result;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "covescope-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void expectJsonFitsSchema(const std::string& path) {
  // The checker's own skip code: Python's jsonschema is not installed.
  constexpr int NOT_INSTALLED = 77;
  // The checker runs in the file's own folder, where a relative path would point elsewhere.
  const std::filesystem::path file = std::filesystem::absolute(path);
  const ProcessResult check =
      runProgram(PYTHON3_PATH, {CHECK_JSON_TOOL, file.string()}, file.parent_path().string());
  if (check.exitCode == NOT_INSTALLED) {
    std::cerr << "note: " << path << " not checked against the schema: " << check.errors;
    return;
  }
  EXPECT_EQ(check.exitCode, 0) << path << " does not fit the schema:\n"
                               << check.output << check.errors;
}

std::string readFileBytes(const std::string& path) {
  // A file that cannot be opened gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace covescope
