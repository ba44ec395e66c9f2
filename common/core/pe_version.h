// The version resource of a Windows program held in memory (an installer stub
// image given to qavpack), found through the PE resource tree without
// loading the program, so that the Linux build can read it too.
//
//   0x3C                  e_lfanew: offset of "PE\0\0"
//   e_lfanew + 6          NumberOfSections (uint16)
//   e_lfanew + 20         SizeOfOptionalHeader (uint16)
//   e_lfanew + 24         optional header, magic 0x10B (PE32) or 0x20B (PE32+)
//     + 92 / 108          NumberOfRvaAndSizes
//     + 96 / 112          data directories, 8 bytes each; index 2: the resource
//                         tree's address (RVA) and size
//   after the optional header, 40 bytes per section:
//     + 8  VirtualSize, + 12 VirtualAddress, + 16 SizeOfRawData,
//     + 20 PointerToRawData (an RVA inside the section maps to the file there)
//   resource tree: three levels of directories (type, name, language)
//     directory           16 bytes, + 12 named entry count, + 14 ID entry count,
//                         then the entries, 8 bytes each:
//                         ID (high bit: a named entry), offset (high bit: of a
//                         directory; else of a data entry), from the tree's start
//     data entry          RVA and size of the resource's bytes
#pragma once
#include <cstddef>

#include "version_resource.h"

namespace qav {

// The file version and names of the image's first version resource (type 16);
// false when the image has none or any offset on the way leaves the image.
bool readImageVersion(const void* image, size_t size, VersionInfo& info);

}  // namespace qav
