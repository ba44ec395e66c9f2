// File names as Windows' file system compares them: each UTF-16 unit of the
// Basic Multilingual Plane upper-cased by its simple one-to-one mapping (the
// way NTFS keeps its upcase table), everything else as it is. Two names are
// one file on Windows when their upcased forms are equal; the archive reader
// and writer, qavpack and the updater's key rule all compare through here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qav {

char16_t upcase(char16_t c);
std::u16string upcaseName(std::u16string name);

// Looks names up among many in logarithmic time, with no hash that chosen
// names could make collide: the positions sorted once by their keys (ties by
// position). Keeps a reference to `keys`, which must outlive it unchanged.
class SortedNames {
 public:
  explicit SortedNames(const std::vector<std::u16string>& keys);
  // The first position whose key equals `key`; npos when none.
  size_t first(std::u16string_view key) const;
  static constexpr size_t npos = static_cast<size_t>(-1);

 private:
  const std::vector<std::u16string>& keys_;
  std::vector<uint32_t> order_;
};

}  // namespace qav
