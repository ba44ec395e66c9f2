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

}  // namespace qav
