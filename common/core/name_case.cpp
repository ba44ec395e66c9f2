#include "name_case.h"

#include <algorithm>
#include <iterator>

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
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<uint32_t>(i);
  std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
    const int c = keys_[a].compare(keys_[b]);
    return c != 0 ? c < 0 : a < b;
  });
}

size_t SortedNames::first(std::u16string_view key) const {
  const auto at = std::lower_bound(order_.begin(), order_.end(), key,
                                   [&](uint32_t i, std::u16string_view k) { return keys_[i] < k; });
  return at != order_.end() && keys_[*at] == key ? *at : npos;
}

}  // namespace qav
