// The parent's side of a set's result: each child writes one text file of
// lines, read back here and printed, every set together, as the report.
//
//   op GROUP NAME T1 T2 ...          the timed runs of one operation, s
//   diag GROUP ENGINE PROCS FIXED    where the window's time goes, s
//   header HALF FULL FH FF MH MF SF SM  header build and write (7 runs)
//   load BEFORE -> AFTER             the load averages
//   mem WS PRIV PEAKWS PEAKPRIV EXEWS EXEPRIV   MiB
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace qav::winbench {

struct SetResult {
  std::string label;
  std::vector<std::pair<std::string, std::vector<double>>> ops;  // "pack loop" -> times
  double memBeforeWs = 0, memBeforePrivate = 0, peakWs = 0, peakPrivate = 0, exePeakWs = 0,
         exePrivate = 0;
  struct Diagnosis {
    bool have = false;
    double engine = 0, procs = 0, fixed = 0;
  } diag[2];  // pack, restore
  std::string load;
  bool haveHeader = false;
  unsigned half = 0, full = 0;
  double fileHalf = 0, fileFull = 0, memHalf = 0, memFull = 0, fileSpread = 0, memSpread = 0;

  const std::vector<double>* times(const std::string& key) const {
    for (const auto& [k, v] : ops)
      if (k == key) return &v;
    return nullptr;
  }
};

SetResult readResult(const std::u16string& path, const std::string& label);
void report(const std::vector<SetResult>& results);

}  // namespace qav::winbench
