/*
 * Gathers the run's non-empty input names with their file identities, then takes the outputs in
 * turn, comparing each with all gathered so far before adding it. Inputs are not compared with one
 * another, so two may share a file. The first match ends the run.
 */
#include "driver/same_file.h"

#include <optional>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/replace_file.h"

namespace covescope {

namespace {

struct NamedFile {
  const std::string* name;  // as typed
  const char* role;         // in the line on standard error
  std::optional<FileIdentity> identity;
};

}  // namespace

void refuseFilesNamedTwice(const RunOptions& run) {
  std::vector<NamedFile> seen;
  for (const InputDescription& input : INPUTS) {
    const std::string& name = run.inputFiles[input.kind];
    if (!name.empty()) {
      seen.push_back({&name, input.name, identifyFile(name)});
    }
  }
  // Being a const string like the report name, this keeps the choice below an lvalue, so the
  // table's reference binds to a lasting string and not a temporary.
  const std::string none;
  const struct {
    const std::string& name;
    const char* role;
  } outputs[] = {
      {run.search ? run.reportFile : none, "report"},
      {run.cimOutFile, "CIM-style listing"},
      {run.twxOutFile, "TWX export output file"},
      {run.htmlFile, "web page"},
      {run.jsonFile, "JSON file"},
      {run.listFile, "list file"},
  };
  for (const auto& output : outputs) {
    if (output.name.empty()) {
      continue;
    }
    NamedFile file{&output.name, output.role, identifyFile(output.name)};
    if (file.identity) {
      for (const NamedFile& earlier : seen) {
        // An earlier name without an identity cannot match: an empty optional never equals a
        // filled one.
        if (earlier.identity == file.identity) {
          printDiagnostic(output.name + ": the " + output.role + " is the same file as the " +
                          earlier.role + " " + *earlier.name);
          reportOptionError(run.build, output.name, SAME_FILE_TWICE);
        }
      }
    }
    seen.push_back(std::move(file));
  }
}

}  // namespace covescope
