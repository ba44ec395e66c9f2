/*
 * Reads a PE image through a caller-supplied read callback, checking every read against size_.
 * open() must succeed before directory, toFile or rawEnd are used, since it fills sectionCount_,
 * directoryCount_ and the offsets of the data directories and section table. MemoryImage::readAt
 * is such a callback over a buffer in memory.
 */
#include "pe_image.h"

#include <cstring>

namespace qav {

// Little-endian, up to four bytes: the bytes 4D 5A read as 0x5A4D. The bound is written as a
// subtraction so that a huge offset cannot overflow.
bool PeImage::number(uint64_t offset, int width, uint32_t& v) {
  unsigned char b[4] = {};
  if (offset > size_ || size_ - offset < static_cast<uint64_t>(width) ||
      !read_(context_, offset, b, static_cast<size_t>(width)))
    return false;
  v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | b[i];
  return true;
}

bool PeImage::open() {
  uint32_t mz = 0, pe = 0, signature = 0, optionalSize = 0, magic = 0;
  if (!number(0, 2, mz) || mz != 0x5A4D || !number(0x3C, 4, pe) || !number(pe, 4, signature) ||
      signature != 0x4550 || !number(pe + 6, 2, sectionCount_) ||
      !number(pe + 20, 2, optionalSize) || !number(pe + 24, 2, magic) ||
      (magic != 0x10B && magic != 0x20B))
    return false;
  const uint64_t optional = static_cast<uint64_t>(pe) + 24;
  // NumberOfRvaAndSizes lies 92 bytes into a PE32 optional header (0x10B) and 108 into a PE32+ one
  // (0x20B). The directories follow it directly.
  const uint64_t countAt = optional + (magic == 0x10B ? 92 : 108);
  directories_ = countAt + 4;
  sections_ = optional + optionalSize;
  return number(countAt, 4, directoryCount_);
}

bool PeImage::directory(uint32_t index, uint32_t& rva, uint32_t& size) {
  return index < directoryCount_ && number(directories_ + 8ull * index, 4, rva) &&
         number(directories_ + 8ull * index + 4, 4, size);
}

bool PeImage::toFile(uint32_t rva, uint32_t length, uint64_t& offset) {
  // The loader takes 96 sections at most.
  for (uint32_t k = 0; k < sectionCount_ && k < 96; ++k) {
    // Each section header is 40 bytes, with the virtual size at 8, the address at 12, the raw size
    // at 16 and the raw offset at 20.
    const uint64_t s = sections_ + 40ull * k;
    uint32_t virtualSize = 0, address = 0, rawSize = 0, raw = 0;
    if (!number(s + 8, 4, virtualSize) || !number(s + 12, 4, address) ||
        !number(s + 16, 4, rawSize) || !number(s + 20, 4, raw))
      return false;
    // Bytes past the raw data are zeros in memory, not in the file.
    const uint32_t held = virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize;
    const uint64_t inSection = static_cast<uint64_t>(rva) - address;
    // The range must fit whole inside one section's file-backed bytes; when it does not, the next
    // section is tried.
    if (rva < address || inSection + length > held) continue;
    if (raw + inSection + length > size_) return false;
    offset = raw + inSection;
    return true;
  }
  return false;
}

// The end of the furthest section's raw data: sections at 0x400 holding 0x200 bytes and at 0x600
// holding 0x1000 bytes give 0x1600. Sections with no raw data are ignored, and the result is false
// when every section has none.
bool PeImage::rawEnd(uint64_t& end) {
  end = 0;
  // The loader takes 96 sections at most.
  if (sectionCount_ == 0 || sectionCount_ > 96) return false;
  for (uint32_t k = 0; k < sectionCount_; ++k) {
    const uint64_t s = sections_ + 40ull * k;
    uint32_t rawSize = 0, raw = 0;
    if (!number(s + 16, 4, rawSize) || !number(s + 20, 4, raw)) return false;
    if (rawSize != 0 && raw + static_cast<uint64_t>(rawSize) > end) end = raw + static_cast<uint64_t>(rawSize);
  }
  return end != 0;
}

bool MemoryImage::readAt(void* self, uint64_t offset, void* buf, size_t n) {
  const MemoryImage& m = *static_cast<const MemoryImage*>(self);
  if (offset > m.size || m.size - offset < n) return false;
  std::memcpy(buf, static_cast<const unsigned char*>(m.data) + offset, n);
  return true;
}

}  // namespace qav
