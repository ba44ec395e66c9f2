// The child's run of one set: qav's real main window and the engine, timed
// against the copy loops, in a process of its own so that its peak memory is
// its own. What it measures goes to the result file (report.h).
#pragma once
#include <string>

#include "options.h"

namespace qav::winbench {

int runChild(const Options& o, const std::string& setName, const std::u16string& resultPath);

}  // namespace qav::winbench
