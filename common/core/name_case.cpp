#include "name_case.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "upcase_table.h"

namespace qav {

char16_t upcase(char16_t c) {
  // The last run that starts at or before c.
  const UpcaseRun* run =
      std::upper_bound(std::begin(kUpcaseRuns), std::end(kUpcaseRuns), c,
                       [](char16_t v, const UpcaseRun& r) { return v < r.first; });
  if (run == std::begin(kUpcaseRuns)) return c;
  --run;
  if (c > run->last || (c - run->first) % run->step != 0) return c;
  return static_cast<char16_t>(c + run->delta);
}

std::u16string upcaseName(std::u16string name) {
  for (char16_t& c : name) c = upcase(c);
  return name;
}

SortedNames::SortedNames(const std::vector<std::u16string>& keys) : keys_(keys), order_(keys.size()) {
  // A heapsort: no recursion, n log n comparisons at worst whatever the keys,
  // and a fraction of std::sort's code in the installer stub, which has little room.
  const auto less = [&](uint32_t a, uint32_t b) {
    const int c = keys_[a].compare(keys_[b]);
    return c != 0 ? c < 0 : a < b;
  };
  const auto sift = [&](size_t root, size_t end) {
    for (size_t child; (child = 2 * root + 1) < end; root = child) {
      if (child + 1 < end && less(order_[child], order_[child + 1])) ++child;
      if (!less(order_[root], order_[child])) return;
      std::swap(order_[root], order_[child]);
    }
  };
  const size_t n = order_.size();
  for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint32_t>(i);
  for (size_t i = n / 2; i-- > 0;) sift(i, n);
  for (size_t end = n; end-- > 1;) {
    std::swap(order_[0], order_[end]);
    sift(0, end);
  }
}

size_t SortedNames::first(std::u16string_view key) const {
  // The first position in the order whose key is not less than `key`.
  size_t low = 0, high = order_.size();
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (std::u16string_view(keys_[order_[mid]]) < key)
      low = mid + 1;
    else
      high = mid;
  }
  return low < order_.size() && keys_[order_[low]] == key ? order_[low] : npos;
}

}  // namespace qav
