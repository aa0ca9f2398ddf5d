// Running the built programs in end-to-end tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace covescope {

struct ProcessResult {
  int exitCode = -1;   // exit status, or 128 + signal number
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs program with arguments (argv[0] excluded) in folder cwd, standard input
// from /dev/null, standard output and standard error captured apart.
// beforeExec runs in the child (for resource limits).
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& cwd, const std::function<void()>& beforeExec = {});

// A program started with its output on a pipe, running on its own.
struct RunningProgram {
  int pid = -1;
  int output = -1;  // read end of its standard output
  int errors = -1;  // read end of its standard error, when captured
};

// Starts program as runProgram does and returns at once. pipeSize > 0 asks
// for an output pipe of that many bytes, so that the program blocks in its
// writes as soon as the test stops reading. Standard error stays the test's
// own unless captureErrors.
RunningProgram startProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& cwd, const std::function<void()>& beforeExec = {},
                            int pipeSize = 0, bool captureErrors = false);
// Waits for a started program; its exit status, or 128 + signal number.
int waitForProgram(const RunningProgram& running);

// A fresh empty folder under the system's temporary folder, removed with the
// object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// For a child about to run the program: the permissions of files and folders
// then hold as they do for a player. Tests run as root, which may write any
// file, so the child becomes the user nobody (65534); as any other user
// nothing changes. False when the change failed.
bool dropRootPrivileges();
// Makes a test folder (made 0700 by root) open to the user nobody.
void openToEveryone(const std::string& path);
// Checks a JSON file the program wrote against doc/covescope-bubbles.schema.json
// with tools/check-json.py: a test failure with the checker's lines when it
// does not fit, a note when Python's jsonschema is not installed.
void expectJsonFitsSchema(const std::string& path);

std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

}  // namespace covescope
