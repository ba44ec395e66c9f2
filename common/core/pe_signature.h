// Where a PE image keeps its Authenticode certificate table (the security
// data directory) and its checksum. Signing a container appends the table
// after the archive and points the directory at it; the containers' readers do
// not care, but a copy of the image that is not the signed file (the
// uninstaller) must not point at a table it does not carry.
//
//   0x3C            e_lfanew: offset of "PE\0\0"
//   e_lfanew + 24   optional header: magic 0x10B (PE32) or 0x20B (PE32+)
//     + 64          CheckSum (uint32)
//     + 92 / 108    NumberOfRvaAndSizes (PE32 / PE32+)
//     + 96 / 112    data directories, 8 bytes each; index 4 is the security
//                   directory: file offset and size of the certificate table
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qav {

struct PeSignature {
  size_t checksumAt = 0;   // file offset of the CheckSum field
  size_t directoryAt = 0;  // file offset of the security directory entry
  uint32_t tableOffset = 0, tableSize = 0;
};

// Finds the fields in the first `size` bytes of an image; false when they do
// not hold a PE header with a security directory entry.
bool locateSignature(const void* data, size_t size, PeSignature& sig);

// True when the image's security directory names a certificate table that
// lies within a file of `fileSize` bytes.
bool carriesSignature(const PeSignature& sig, uint64_t fileSize);

// Zeroes the checksum and the security directory entry of an image held in
// memory; false when it is not a PE image.
bool dropSignature(std::string& image);

}  // namespace qav
