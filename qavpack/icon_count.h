// Counts the icons a file offers as a shortcut icon, as the settings dialog's
// icon list does: an .ico file holds one, a program or library one per icon
// group resource. Portable, so that the Linux and the Windows build of qavpack
// accept the same icon indexes and write the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "pe_image.h"

namespace qavpack {

using ReadAt = qav::ReadAt;

// 0 for anything that is neither a well-formed .ico header nor a PE image with
// an icon-group resource directory; every offset is checked against the file.
int countIcons(ReadAt read, void* context, uint64_t size);

// Opens the file and counts; 0 when it cannot be read.
int countIconsInFile(const std::u16string& path);

}  // namespace qavpack
