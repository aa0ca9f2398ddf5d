// The options record of each subsystem, made from the command line's
// settings: the one place that knows which option feeds which subsystem.
#pragma once

#include "driver/settings.h"
#include "report/distances.h"
#include "report/report_writer.h"
#include "search/search_options.h"
#include "universe/inputs.h"

namespace covescope {

// wideBuild: the 32-bit build, which keeps whole bytes of a database record.
InputOptions inputOptionsFrom(const Settings& settings, bool wideBuild);
DistanceOptions distanceOptionsFrom(const Settings& settings);
ReportOptions reportOptionsFrom(const Settings& settings);
SearchOptions searchOptionsFrom(const Settings& settings);

}  // namespace covescope
