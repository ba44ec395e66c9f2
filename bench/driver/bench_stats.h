// How both benchmarks sum up their runs. This machine's noise is large and
// only ever adds time, so a comparison is given three ways: the ratio of the
// medians; paired, the median of the ratios within each round (its two runs
// follow each other and share much of the noise); and best, fastest against
// fastest, the least disturbed runs.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace qav::bench {

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The spread of the runs, as the machine's noise: (max - min) / median.
inline double spread(const std::vector<double>& v) {
  if (v.empty()) return 0;
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return (*hi - *lo) / median(v);
}

// Ratios are baseline time / measured time: the measured one's throughput
// against the baseline's. Run r of one was taken in the same round as run r
// of the other.
struct Comparison {
  double base = 0, measured = 0;  // medians
  double ratio = 0, paired = 0, best = 0;
};

inline Comparison compare(const std::vector<double>& base, const std::vector<double>& measured) {
  Comparison c;
  if (base.empty() || measured.empty()) return c;
  c.base = median(base);
  c.measured = median(measured);
  c.ratio = c.base / c.measured;
  std::vector<double> rounds;
  for (size_t r = 0; r < std::min(base.size(), measured.size()); ++r)
    rounds.push_back(base[r] / measured[r]);
  c.paired = median(rounds);
  c.best = *std::min_element(base.begin(), base.end()) /
           *std::min_element(measured.begin(), measured.end());
  return c;
}

// The order of n operations in a round: shuffled afresh each round (the same
// for every run of the benchmark), so that no operation keeps the same
// neighbour. After a big write the machine stays slower for a while, and a
// fixed cycle would hand that to the same operation every time.
inline std::vector<size_t> roundOrder(size_t n, int round) {
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  uint64_t state = 0x2545F4914F6CDD1Dull + static_cast<uint64_t>(round) * 0x9E3779B97F4A7C15ull;
  for (size_t i = n; i > 1; --i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::swap(order[i - 1], order[(state >> 33) % i]);
  }
  return order;
}

}  // namespace qav::bench
