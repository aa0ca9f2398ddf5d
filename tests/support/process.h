// Running the built programs in end-to-end tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ProcessResult {
  int exitCode = -1;    // exit status, or 128 + signal number
  std::string output;   // standard output
};

// Runs program with arguments (argv[0] excluded) in folder cwd, standard input
// from /dev/null, standard output captured. beforeExec runs in the child (for
// resource limits).
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& cwd, const std::function<void()>& beforeExec = {});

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

std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);
