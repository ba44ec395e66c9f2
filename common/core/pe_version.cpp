#include "pe_version.h"

#include <cstdint>

namespace qav {
namespace {

constexpr uint32_t kVersionType = 16;  // RT_VERSION
constexpr uint32_t kHighBit = 0x80000000u;

// Little-endian reads that fail instead of leaving the image.
class Image {
 public:
  Image(const void* data, size_t size) : p_(static_cast<const unsigned char*>(data)), size_(size) {}

  bool u16(size_t at, uint32_t& v) const {
    if (at > size_ || size_ - at < 2) return false;
    v = p_[at] | p_[at + 1] << 8;
    return true;
  }
  bool u32(size_t at, uint32_t& v) const {
    uint32_t lo = 0, hi = 0;
    if (!u16(at, lo) || !u16(at + 2, hi)) return false;
    v = lo | hi << 16;
    return true;
  }
  const unsigned char* at(size_t offset) const { return p_ + offset; }
  size_t size() const { return size_; }

 private:
  const unsigned char* p_;
  size_t size_;
};

struct Sections {
  size_t table = 0, count = 0;

  // The file offset of `length` bytes at `rva`, when one section holds them all.
  bool toFile(const Image& image, uint32_t rva, uint32_t length, size_t& offset) const {
    for (size_t k = 0; k < count; ++k) {
      const size_t s = table + 40 * k;
      uint32_t virtualSize = 0, address = 0, rawSize = 0, raw = 0;
      if (!image.u32(s + 8, virtualSize) || !image.u32(s + 12, address) ||
          !image.u32(s + 16, rawSize) || !image.u32(s + 20, raw))
        return false;
      // Bytes past the raw data are zeros in memory, not in the file.
      const uint32_t held = virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize;
      const uint64_t inSection = static_cast<uint64_t>(rva) - address;
      if (rva < address || inSection + length > held) continue;
      if (raw + inSection + length > image.size()) return false;
      offset = static_cast<size_t>(raw + inSection);
      return true;
    }
    return false;
  }
};

// The offset (from the tree's start) of the entry with `id` in the directory at
// `dir`, or of its first entry when `id` is 0; `subdirectory` says what it names.
bool entry(const Image& image, size_t tree, size_t treeSize, uint32_t dir, uint32_t id,
           bool subdirectory, uint32_t& found) {
  uint32_t named = 0, ids = 0;
  if (dir > treeSize || treeSize - dir < 16 || !image.u16(tree + dir + 12, named) ||
      !image.u16(tree + dir + 14, ids))
    return false;
  for (uint32_t k = 0; k < named + ids; ++k) {
    const uint64_t e = static_cast<uint64_t>(dir) + 16 + 8 * k;
    uint32_t name = 0, offset = 0;
    if (e + 8 > treeSize || !image.u32(tree + e, name) || !image.u32(tree + e + 4, offset))
      return false;
    if (id != 0 && name != id) continue;
    if (((offset & kHighBit) != 0) != subdirectory) return false;
    found = offset & ~kHighBit;
    return true;
  }
  return false;
}

}  // namespace

bool readImageVersion(const void* data, size_t size, VersionInfo& info) {
  const Image image(data, size);
  uint32_t pe = 0, sectionCount = 0, optionalSize = 0, magic = 0, signature = 0;
  if (size < 64 || image.at(0)[0] != 'M' || image.at(0)[1] != 'Z' || !image.u32(0x3C, pe) ||
      !image.u32(pe, signature) || signature != 0x4550 || !image.u16(pe + 6, sectionCount) ||
      !image.u16(pe + 20, optionalSize) || !image.u16(pe + 24, magic) ||
      (magic != 0x10B && magic != 0x20B))
    return false;
  const size_t optional = pe + 24;
  const size_t countAt = optional + (magic == 0x10B ? 92 : 108);
  uint32_t directories = 0, treeRva = 0, treeSize = 0;
  if (!image.u32(countAt, directories) || directories < 3 ||
      !image.u32(countAt + 4 + 2 * 8, treeRva) || !image.u32(countAt + 4 + 2 * 8 + 4, treeSize))
    return false;
  const Sections sections{optional + optionalSize, sectionCount};
  size_t tree = 0;
  if (treeSize == 0 || !sections.toFile(image, treeRva, treeSize, tree)) return false;

  uint32_t names = 0, languages = 0, dataEntry = 0, rva = 0, length = 0;
  if (!entry(image, tree, treeSize, 0, kVersionType, true, names) ||
      !entry(image, tree, treeSize, names, 0, true, languages) ||
      !entry(image, tree, treeSize, languages, 0, false, dataEntry) || dataEntry > treeSize ||
      treeSize - dataEntry < 8 || !image.u32(tree + dataEntry, rva) ||
      !image.u32(tree + dataEntry + 4, length))
    return false;
  size_t block = 0;
  return sections.toFile(image, rva, length, block) &&
         parseVersionResource(image.at(block), length, info);
}

}  // namespace qav
