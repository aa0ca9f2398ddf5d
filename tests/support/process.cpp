#include "support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

RunningProgram startProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& cwd, const std::function<void()>& beforeExec,
                            int pipeSize) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (pipeSize > 0) {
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
    int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    if (chdir(cwd.c_str()) != 0) {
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
  close(pipeFds[1]);
  return RunningProgram{pid, pipeFds[0]};
}

int waitForProgram(const RunningProgram& running) {
  int status = 0;
  waitpid(running.pid, &status, 0);
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) {
    return 128 + WTERMSIG(status);
  }
  return -1;
}

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& cwd, const std::function<void()>& beforeExec) {
  // Standard error goes to a file: read after the end, it cannot block the
  // program while the test reads standard output.
  std::FILE* errorFile = std::tmpfile();
  if (errorFile == nullptr) {
    throw std::runtime_error("tmpfile failed");
  }
  const int errorFd = fileno(errorFile);
  RunningProgram running = startProgram(program, arguments, cwd, [&] {
    dup2(errorFd, STDERR_FILENO);
    if (beforeExec) {
      beforeExec();
    }
  });
  ProcessResult result;
  char buffer[65536];
  ssize_t got;
  while ((got = read(running.output, buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(running.output);
  result.exitCode = waitForProgram(running);
  lseek(errorFd, 0, SEEK_SET);
  while ((got = read(errorFd, buffer, sizeof buffer)) > 0) {
    result.errors.append(buffer, static_cast<std::size_t>(got));
  }
  std::fclose(errorFile);
  return result;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "covescope-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
