/*
 * Finds an image's first version resource by walking its resource tree through PeImage, with a
 * MemoryImage as the reader. The walk goes from type 16 to its first name, then to that name's
 * first language, then to the data entry's RVA and size. Each offset is checked against the tree's
 * size before it is read. The resource's bytes go to parseVersionResource only after toFile has
 * mapped them.
 */
#include "pe_version.h"

#include <cstdint>

#include "pe_image.h"

namespace qav {
namespace {

constexpr uint32_t kVersionType = 16;  // RT_VERSION

// The offset (from the tree's start) of the entry with `id` in the directory at
// `dir`, or of its first entry when `id` is 0; `subdirectory` says what it names.
bool entry(PeImage& image, uint64_t tree, uint32_t treeSize, uint32_t dir, uint32_t id,
           bool subdirectory, uint32_t& found) {
  uint32_t named = 0, ids = 0;
  if (dir > treeSize || treeSize - dir < 16 || !image.number(tree + dir + 12, 2, named) ||
      !image.number(tree + dir + 14, 2, ids))
    return false;
  // Named entries come before ID entries, so the loop covers both counts. A lookup by id therefore
  // also tests named entries, whose name word has its high bit set.
  for (uint32_t k = 0; k < named + ids; ++k) {
    const uint64_t e = static_cast<uint64_t>(dir) + 16 + 8 * k;
    uint32_t name = 0, offset = 0;
    if (e + 8 > treeSize || !image.number(tree + e, 4, name) ||
        !image.number(tree + e + 4, 4, offset))
      return false;
    if (id != 0 && name != id) continue;
    // If the first matching entry names the wrong kind, the search ends with false and later
    // entries are not tried.
    if (((offset & kSubdirectory) != 0) != subdirectory) return false;
    found = offset & ~kSubdirectory;
    return true;
  }
  return false;
}

}  // namespace

bool readImageVersion(const void* data, size_t size, VersionInfo& info) {
  MemoryImage memory{data, size};
  PeImage image(MemoryImage::readAt, &memory, size);
  uint32_t treeRva = 0, treeSize = 0;
  uint64_t tree = 0;
  if (!image.open() || !image.directory(kResourceDirectory, treeRva, treeSize) || treeSize == 0 ||
      !image.toFile(treeRva, treeSize, tree))
    return false;

  uint32_t names = 0, languages = 0, dataEntry = 0, rva = 0, length = 0;
  if (!entry(image, tree, treeSize, 0, kVersionType, true, names) ||
      !entry(image, tree, treeSize, names, 0, true, languages) ||
      !entry(image, tree, treeSize, languages, 0, false, dataEntry) || dataEntry > treeSize ||
      treeSize - dataEntry < 8 || !image.number(tree + dataEntry, 4, rva) ||
      !image.number(tree + dataEntry + 4, 4, length))
    return false;
  uint64_t block = 0;
  // toFile turns the RVA into a file offset. That offset indexes data directly, because the
  // reader's source is data itself.
  return image.toFile(rva, length, block) &&
         parseVersionResource(static_cast<const unsigned char*>(data) + block, length, info);
}

}  // namespace qav
