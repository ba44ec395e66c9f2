// The driver every benchmark here shares: the data sets, the rounds in which
// each operation runs once in an order shuffled per round, the control row,
// and the report with its CSV for the chart. Portable (std::filesystem), so
// that the native, the peer and the wine benchmarks build on the same code.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_stats.h"

namespace qav::bench {

// ---- Data sets --------------------------------------------------------------

struct DataSet {
  std::string name, label;
  std::vector<std::string> files;  // names inside `dir`, in order
  std::vector<uint64_t> sizes;
  uint64_t bytes = 0;
  std::filesystem::path dir;
};

// The sets at a scale (counts and sizes times `scale`): "big" one 1 GiB file,
// "small" 10,000 files of 1-64 KiB, "empty" 30,000 empty files. Names, sizes
// and contents are fixed, so that every benchmark measures the same bytes.
// Made in root/<name> when root/<name>.ready does not match; with
// create false a missing set is an error (the caller's --prepare makes it).
DataSet dataSet(const std::filesystem::path& root, const std::string& name, double scale,
                bool create = true);

// ---- Rounds -----------------------------------------------------------------

// One timed operation: `run` does it once and returns its wall time in
// seconds (it may time only part of what it does); `after` tidies up,
// untimed (removes its output, lets the disk settle).
struct Operation {
  std::string name;
  std::function<double()> run;
  std::function<void()> after = [] {};
};

// Runs one warm-up round (unless warmUp is false) and then `runs` rounds;
// each round runs every operation once, in roundOrder. Returns each
// operation's times, in rounds.
std::vector<std::vector<double>> runRounds(const std::vector<Operation>& ops, int runs,
                                           bool verbose, const std::string& setName,
                                           bool warmUp = true);

// The control: the baseline once more, identical code, so that its distance
// from 1.00 shows what the run's noise does to a ratio.
Operation control(const Operation& baseline);

// ---- Report -----------------------------------------------------------------

// One line of the report: the measured operation against a baseline of the
// same rounds. Ratio = baseline time / measured time (>1: faster).
struct Row {
  std::string set, measuredName, baselineName;
  std::vector<double> measured, base;
  uint64_t bytes = 0;
  size_t files = 0;
  std::string target;  // e.g. ">= 0.90", shown beside the ratios
};

void printRows(const std::vector<Row>& rows, const std::string& title);

// Throughput of every operation of a set (median), for the chart:
// set,operation,median_s,bytes,files — appended to `csv`.
void appendCsv(const std::filesystem::path& csv, const std::string& set, const std::string& op,
               const std::vector<double>& times, uint64_t bytes, size_t files);

double now();  // seconds, monotonic

// Ends the benchmark with a message: nothing it measures can go on after a failure.
[[noreturn]] void die(const std::string& what);
// Removes a file or folder with what it holds; a missing one is no failure.
void removeTree(const std::filesystem::path& p);

}  // namespace qav::bench
