// The version resource of a Windows program held in memory (an installer stub
// image given to qavpack), found through the PE resource tree (pe_image.h).
#pragma once
#include <cstddef>

#include "version_resource.h"

namespace qav {

// The file version and names of the image's first version resource (type 16);
// false when the image has none or any offset on the way leaves the image.
bool readImageVersion(const void* image, size_t size, VersionInfo& info);

}  // namespace qav
