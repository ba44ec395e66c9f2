/*
 * Shared tools for the benchmarks: a steady clock, a fatal-exit helper, data sets on disk, timed
 * rounds of operations, a result table and a CSV log. A data set's file names and sizes come from
 * a generator seeded by the file count, and its contents come from fill with a fixed seed. dataSet
 * reuses a folder when its .ready marker records the same file count and byte total, and otherwise
 * rebuilds it, but only when create is set. runRounds returns per-operation times, which printRows
 * compares through compare and spread, and appendCsv stores as median and best.
 */
#include "bench_driver.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace qav::bench {

namespace sfs = std::filesystem;

double now() {
  using namespace std::chrono;
  // Seconds since an arbitrary epoch; only differences between two calls mean anything.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void die(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  // Exits with status 1 without returning, so callers need no error path after it.
  std::exit(1);
}

void removeTree(const sfs::path& p) {
  std::error_code ec;
  // Errors are discarded, so a missing tree is not a failure.
  sfs::remove_all(p, ec);
}

namespace {

DataSet plan(const std::string& name, const std::string& label, size_t count, uint64_t minSize,
             uint64_t maxSize, const char* prefix) {
  DataSet set{name, label, {}, {}, 0, {}};
  // Seeding with count makes the same count give the same sizes on every run and in both
  // benchmarks.
  uint64_t rng = 0x9E3779B97F4A7C15ull ^ count;
  for (size_t i = 0; i < count; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "%s%05u.bin", prefix, static_cast<unsigned>(i));
    set.files.push_back(file);
    // A 64-bit linear congruential step; the high bits (rng >> 33) pick each size.
    rng = rng * 6364136223846793005ull + 1442695040888963407ull;
    // Sizes are uniform in [minSize, maxSize]. For the small set the range is 65536 − 1024 + 1 =
    // 64513 values above 1024.
    set.sizes.push_back(minSize == maxSize ? minSize
                                           : minSize + (rng >> 33) % (maxSize - minSize + 1));
    set.bytes += set.sizes.back();
  }
  return set;
}

}  // namespace

DataSet dataSet(const sfs::path& root, const std::string& name, double scale, bool create) {
  const auto count = [&](double n) {
    // Scales a file count and rounds it, with a floor of 1. A scale of 0.01 turns 10000 into 100;
    // a tiny scale still gives one file.
    return std::max<size_t>(1, static_cast<size_t>(n * scale + 0.5));
  };
  DataSet set;
  if (name == "big") {
    const auto size = static_cast<uint64_t>(1073741824 * scale);
    set = plan("big", "1 file of 1 GiB", 1, size, size, "big");
  } else if (name == "small") {
    set = plan("small", std::to_string(count(10000)) + " files of 1-64 KiB", count(10000), 1024,
               65536, "s");
  } else if (name == "empty") {
    set = plan("empty", std::to_string(count(30000)) + " empty files", count(30000), 0, 0, "e");
  } else {
    die("unknown set " + name);
  }
  // A scaled big file is labelled in MiB: a scale of 0.25 gives 268435456 bytes, shown as 256 MiB.
  if (scale < 1 && name == "big") set.label = "1 file of " + std::to_string(set.bytes >> 20) + " MiB";
  set.dir = root / name;
  // A marker beside the folder says the set is complete and of this shape.
  const sfs::path marker = root / (name + ".ready");
  // The marker stores "count bytes", for example "1 1073741824". Any other count or total forces a
  // rebuild.
  const std::string shape = std::to_string(set.files.size()) + " " + std::to_string(set.bytes);
  {
    std::ifstream m(marker, std::ios::binary);
    std::string got;
    std::getline(m, got);
    // A matching marker is trusted as it stands; the files themselves are not checked.
    if (got == shape) return set;
  }
  if (!create) die("data set " + name + " is missing: make it first (--prepare)");
  std::printf("creating %s ...\n", set.label.c_str());
  std::fflush(stdout);
  std::error_code ec;
  // The old marker is removed before any file is touched, so an interrupted build leaves no marker
  // and is redone next time.
  sfs::remove(marker, ec);
  sfs::remove_all(set.dir, ec);
  sfs::create_directories(set.dir);
  // A fixed seed, so the contents are the same whichever benchmark builds the set.
  uint64_t state = 88172645463325252ull;
  std::unique_ptr<char[]> buf(new char[1 << 20]);
  for (size_t i = 0; i < set.files.size(); ++i) {
    std::ofstream f(set.dir / set.files[i], std::ios::binary | std::ios::trunc);
    for (uint64_t left = set.sizes[i]; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, 1 << 20));
      fill(buf.get(), n, state);
      f.write(buf.get(), static_cast<std::streamsize>(n));
      left -= n;
    }
    if (!f) die("cannot write " + (set.dir / set.files[i]).string());
  }
  // Written last, only after every file was written without a stream error.
  std::ofstream(marker, std::ios::binary) << shape;
  return set;
}

std::vector<std::vector<double>> runRounds(const std::vector<Operation>& ops, int runs,
                                           bool verbose, const std::string& setName,
                                           bool warmUp) {
  std::vector<std::vector<double>> times(ops.size());
  // Round 0 is an untimed warm-up and runs only when warmUp is set; rounds 1 to runs are kept.
  for (int r = warmUp ? 0 : 1; r <= runs; ++r) {
    std::string line;
    for (size_t i : roundOrder(ops.size(), r)) {
      const double t = ops[i].run();
      // after() runs outside the timing, because only run()'s return value is kept as the time.
      ops[i].after();
      if (r > 0) times[i].push_back(t);
      char part[96];
      std::snprintf(part, sizeof part, "  %s %.3f", ops[i].name.c_str(), t);
      line += part;
    }
    if (verbose)
      std::printf("  %s round %d%s:%s\n", setName.c_str(), r, r == 0 ? " (warm-up)" : "",
                  line.c_str());
    // Flushes even when not verbose, so progress output appears while the rounds run.
    std::fflush(stdout);
  }
  return times;
}

Operation control(const Operation& baseline) {
  Operation c = baseline;
  // The same operation under a new name, so a row comparing it with its baseline measures the same
  // code twice.
  c.name = baseline.name + " (control)";
  return c;
}

void printRows(const std::vector<Row>& rows, const std::string& title) {
  std::printf("\n== %s\n", title.c_str());
  std::printf(
      "ratio = baseline time / measured time (throughput against the baseline's), three ways:\n"
      "  medians; paired = median over the rounds of the ratio within the round; best = fastest\n"
      "  against fastest; spread = (slowest - fastest) / median of each side's runs: the noise\n");
  std::printf("%-22s %-22s %-16s %4s %9s %9s %7s %7s %6s %-8s %9s %s\n", "set", "measured",
              "baseline", "runs", "base s", "meas. s", "medians", "paired", "best", "target",
              "spread", "rate");
  std::string lastSet;
  for (const Row& r : rows) {
    const Comparison c = compare(r.base, r.measured);
    char spreads[24], rate[32] = "";
    std::snprintf(spreads, sizeof spreads, "%.0f/%.0f%%", spread(r.base) * 100,
                  spread(r.measured) * 100);
    // The rate is left blank when the median is 0. For example, 1073741824 bytes in 2 s gives 537
    // MB/s; a set with 0 bytes reports files per second instead.
    if (c.measured > 0)
      std::snprintf(rate, sizeof rate, r.bytes ? "%.0f MB/s" : "%.0f files/s",
                    r.bytes ? r.bytes / c.measured / 1e6 : r.files / c.measured);
    std::printf("%-22s %-22s %-16s %4u %9.3f %9.3f %7.2f %7.2f %6.2f %-8s %9s %s\n",
                r.set == lastSet ? "" : r.set.c_str(), r.measuredName.c_str(),
                r.baselineName.c_str(), static_cast<unsigned>(r.measured.size()), c.base,
                c.measured, c.ratio, c.paired, c.best, r.target.c_str(), spreads, rate);
    lastSet = r.set;
  }
  std::fflush(stdout);
}

void appendCsv(const sfs::path& csv, const std::string& set, const std::string& op,
               const std::vector<double>& times, uint64_t bytes, size_t files) {
  // Checked before opening, because opening for append creates the file; the header is written
  // only for a new file.
  const bool fresh = !sfs::exists(csv);
  std::ofstream out(csv, std::ios::app);
  if (fresh) out << "set,operation,median_s,best_s,bytes,files\n";
  // The best time is written as 0 when there are no times.
  out << set << "," << op << "," << median(times) << ","
      << (times.empty() ? 0 : *std::min_element(times.begin(), times.end())) << "," << bytes << ","
      << files << "\n";
}

}  // namespace qav::bench
