// The run's options, as the parent parses them and hands them to each child
// on its command line, and what they decide: the runs per set and the sets.
#pragma once
#include <string>
#include <vector>

#include "bench_driver.h"

namespace qav::winbench {

struct Options {
  std::u16string root;  // with a trailing "\"
  double scale = 1;
  int runs = 0;  // 0: each set's own default (runsFor)
  std::vector<std::string> sets = {"big", "small", "empty"};
  std::u16string qavExe;  // empty: no qav.exe runs
  bool verbose = false;
  std::string only;  // "pack" or "restore": time only those operations
};

// Runs per set and group unless --runs says otherwise: a round of the big set
// takes seconds, a restore of the 30,000 empty files minutes, and the big
// set's runs are the noisiest (they move 1 GiB through the page cache, whose
// pages this machine's host hands out at very different speeds). Packing the
// empty files takes seconds but each run waits on wine's server 60,000
// times, so one run may differ from the next by half: it gets the full count.
inline int runsFor(const Options& o, const std::string& set, const std::string& group) {
  if (o.runs > 0) return o.runs;
  return set == "empty" && group == "restore" ? 3 : 9;
}

// The shared driver's set in root\sets (made there when create is set).
inline qav::bench::DataSet setNamed(const Options& o, const std::string& name, bool create) {
  return qav::bench::dataSet(std::filesystem::path(o.root + u"sets"), name, o.scale, create);
}

// The set's file names as the window and the Win32 calls take them.
inline std::vector<std::u16string> wideNames(const qav::bench::DataSet& set) {
  std::vector<std::u16string> names;
  for (const std::string& f : set.files) names.emplace_back(f.begin(), f.end());
  return names;
}

}  // namespace qav::winbench
