// No file named twice: an output that would replace an input, or another
// output, of the same run.
#pragma once

#include "driver/run_options.h"

namespace covescope {

// Checks, before any file is opened, each output the run will write (the
// report when a search runs, the CIM-style listing, the TWX export, the web
// page, the JSON file, the list file, in this order) against every input
// (database, auxiliary database, TWX export, plots, sectors, ports) and every
// earlier output. One that names the same file is refused: the usage, then
// "Same file named twice: " and its name as typed (exit code 1), with the two
// roles on standard error. Same file: the same device and inode for an
// existing plain file, the same absolute path with links resolved for one not
// yet made; devices, pipes and folders are not compared. The database that
// /binfile reads and writes is one name, not two.
void refuseFilesNamedTwice(const RunOptions& run);

}  // namespace covescope
