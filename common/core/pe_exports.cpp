#include "pe_exports.h"

#include <cstring>

namespace qav {

bool exportsName(PeImage& image, const char* name) {
  uint32_t rva = 0, size = 0, count = 0, names = 0;
  uint64_t at = 0, list = 0;
  if (!image.directory(kExportDirectory, rva, size) || size == 0 || !image.toFile(rva, 40, at) ||
      !image.number(at + 24, 4, count) || !image.number(at + 32, 4, names) ||
      // The whole list inside one section: a count cannot send the walk past it.
      count > 0x3FFFFFFFu || !image.toFile(names, count * 4, list))
    return false;
  const uint32_t n = static_cast<uint32_t>(std::strlen(name)) + 1;  // with its NUL
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t entry = 0;
    uint64_t text = 0;
    if (!image.number(list + 4ull * k, 4, entry) || !image.toFile(entry, n, text)) continue;
    bool same = true;
    for (uint32_t i = 0; i < n && same; ++i) {
      uint32_t c = 0;
      same = image.number(text + i, 1, c) && c == static_cast<unsigned char>(name[i]);
    }
    if (same) return true;
  }
  return false;
}

uint32_t imageMachine(PeImage& image) {
  // The file header alone: an image need not be complete to say its bitness.
  uint32_t mz = 0, pe = 0, signature = 0, machine = 0;
  return image.number(0, 2, mz) && mz == 0x5A4D && image.number(0x3C, 4, pe) && image.number(pe, 4, signature) &&
                 signature == 0x4550 && image.number(pe + 4ull, 2, machine)
             ? machine
             : 0;
}

}  // namespace qav
