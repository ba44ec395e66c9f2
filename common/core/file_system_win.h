// What the Win32 file system asks of CreateFileW when it creates a file, apart
// so that a test can check the flags: the difference they make shows only on
// Windows itself.
#pragma once
#include <windows.h>

#include "file_system.h"

namespace qav {

struct Win32CreateFlags {
  DWORD disposition;
  DWORD flagsAndAttributes;
};

Win32CreateFlags win32CreateFlags(CreateMode mode);

// The path as the wide API takes it: with the long-path prefix from MAX_PATH
// units on (absolute paths of plain parts only), else as it is.
std::u16string win32Path(const std::u16string& path);

// What a path with these attributes is: any reparse point counts as a link.
PathKind pathKindOf(DWORD attributes);

}  // namespace qav
