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

}  // namespace qav
