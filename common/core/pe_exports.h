// The names a DLL exports, read from its export directory through PeImage's
// bounded reads: whether it has anything to register is decided without
// loading it (loading runs its code).
//
//   data directory 0      the export directory, 40 bytes:
//     + 24 NumberOfNames, + 32 AddressOfNames: the RVA of NumberOfNames
//     name RVAs (4 bytes each), each of a NUL-terminated name
#pragma once
#include <cstdint>

#include "pe_image.h"

namespace qav {

constexpr uint32_t kExportDirectory = 0;

// True when the opened image exports `name` by name; false for an image with
// no export directory, or one whose directory leaves its sections.
bool exportsName(PeImage& image, const char* name);

// The machine field of the file header (0x14C x86, 0x8664 x64); 0 when the
// source holds no PE header (the optional header is not needed).
uint32_t imageMachine(PeImage& image);

}  // namespace qav
