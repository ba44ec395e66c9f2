// A Windows program's header, section table and resource directories, read
// through bounded little-endian reads that fail instead of leaving the source,
// and without loading the program, so that the Linux build can read it too.
// qavpack reads a stub's version resource and a program's icon groups with it.
//
//   0x3C                  e_lfanew: offset of "PE\0\0"
//   e_lfanew + 6          NumberOfSections (uint16)
//   e_lfanew + 20         SizeOfOptionalHeader (uint16)
//   e_lfanew + 24         optional header, magic 0x10B (PE32) or 0x20B (PE32+)
//     + 92 / 108          NumberOfRvaAndSizes
//     + 96 / 112          data directories, 8 bytes each: address (RVA) and
//                         size; index 2 is the resource tree
//   after the optional header, 40 bytes per section:
//     + 8  VirtualSize, + 12 VirtualAddress, + 16 SizeOfRawData,
//     + 20 PointerToRawData (an RVA inside the section maps to the file there);
//     the image's file ends where the last section's raw data ends
//   resource tree: three levels of directories (type, name, language)
//     directory           16 bytes, + 12 named entry count, + 14 ID entry count,
//                         then the entries, 8 bytes each:
//                         ID (high bit: a named entry), offset (high bit: of a
//                         directory; else of a data entry), from the tree's start
//     data entry          RVA and size of the resource's bytes
#pragma once
#include <cstddef>
#include <cstdint>

namespace qav {

// Reads n bytes at offset into buf; false when the source does not hold them.
using ReadAt = bool (*)(void* context, uint64_t offset, void* buf, size_t n);

constexpr uint32_t kResourceDirectory = 2;  // the data directory of the resource tree
constexpr uint32_t kSubdirectory = 0x80000000u;  // in a resource entry's offset

class PeImage {
 public:
  PeImage(ReadAt read, void* context, uint64_t size)
      : read_(read), context_(context), size_(size) {}

  // False when the source holds no PE32 or PE32+ header.
  bool open();
  // Address and size of data directory `index`; false when the header has none.
  bool directory(uint32_t index, uint32_t& rva, uint32_t& size);
  // The file offset of `length` bytes at `rva`, when one section's raw data
  // holds them all.
  bool toFile(uint32_t rva, uint32_t length, uint64_t& offset);
  // Where the image's section data ends in the file: the highest end of a
  // section's raw data (PointerToRawData + SizeOfRawData). False when no section
  // has raw data or the table is not all there.
  bool rawEnd(uint64_t& end);
  // Little-endian number of `width` (2 or 4) bytes at `offset`.
  bool number(uint64_t offset, int width, uint32_t& v);

 private:
  ReadAt read_;
  void* context_;
  uint64_t size_;
  uint64_t directories_ = 0, sections_ = 0;
  uint32_t directoryCount_ = 0, sectionCount_ = 0;
};

// Reads from `size` bytes in memory, for PeImage.
struct MemoryImage {
  const void* data;
  size_t size;
  static bool readAt(void* self, uint64_t offset, void* buf, size_t n);
};

}  // namespace qav
