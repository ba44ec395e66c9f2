/*
 * Finds, in an image held in memory, the file offsets of the optional header's CheckSum and of the
 * security directory entry, by following e_lfanew to "PE\0\0" and the magic. carriesSignature then
 * judges the table that entry names against a file size, and dropSignature zeroes both located
 * fields in place.
 */
#include "pe_signature.h"

namespace qav {
namespace {
uint32_t u32(const unsigned char* p, size_t at) {
  return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}
}  // namespace

bool locateSignature(const void* data, size_t size, PeSignature& sig) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  if (size < 64 || p[0] != 'M' || p[1] != 'Z') return false;
  const size_t pe = u32(p, 0x3C);
  const size_t opt = pe + 24;
  if (pe > size || size - pe < 24 + 2 || p[pe] != 'P' || p[pe + 1] != 'E' || p[pe + 2] || p[pe + 3])
    return false;
  const unsigned magic = p[opt] | p[opt + 1] << 8;
  if (magic != 0x10B && magic != 0x20B) return false;
  const size_t countAt = opt + (magic == 0x10B ? 92 : 108);
  const size_t dirs = countAt + 4;
  // The header must report at least five directories, and the 40 bytes they take must lie within
  // size, before the entry at index 4 is read.
  if (dirs + 5 * 8 > size || u32(p, countAt) < 5) return false;
  sig.checksumAt = opt + 64;
  sig.directoryAt = dirs + 4 * 8;
  sig.tableOffset = u32(p, sig.directoryAt);
  sig.tableSize = u32(p, sig.directoryAt + 4);
  return true;
}

bool carriesSignature(const PeSignature& sig, uint64_t fileSize) {
  return sig.tableSize != 0 && sig.tableOffset != 0 &&
         static_cast<uint64_t>(sig.tableOffset) + sig.tableSize <= fileSize;
}

bool dropSignature(std::string& image) {
  PeSignature sig;
  if (!locateSignature(image.data(), image.size(), sig)) return false;
  for (size_t i = 0; i < 4; ++i) image[sig.checksumAt + i] = 0;
  for (size_t i = 0; i < 8; ++i) image[sig.directoryAt + i] = 0;
  return true;
}

}  // namespace qav
