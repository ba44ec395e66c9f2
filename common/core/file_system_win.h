// What the Win32 file system asks of CreateFileW when it creates a file, apart
// so that a test can check the flags: the difference they make shows only on
// Windows itself; and the long-path form it gives the API, which the stub's
// own calls use too.
#pragma once
#include <windows.h>

#include <string>

#include "file_system.h"

namespace qav {

struct Win32CreateFlags {
  DWORD disposition;
  DWORD flagsAndAttributes;
};

Win32CreateFlags win32CreateFlags(CreateMode mode);

// Paths of MAX_PATH units or more get the long-path prefix, which the API takes
// as it stands: the engines build only absolute paths of plain parts. Folders
// are limited 12 units below files, so the prefix starts there.
class LongPath {
 public:
  explicit LongPath(const std::u16string& path) {
    if (path.size() < MAX_PATH - 12 || path.size() < 3 || path.compare(0, 4, u"\\\\?\\") == 0) {
      p_ = reinterpret_cast<const wchar_t*>(path.c_str());
      return;
    }
    if (path[1] == u':')
      long_ = u"\\\\?\\" + path;
    else if (path[0] == u'\\' && path[1] == u'\\')
      long_ = u"\\\\?\\UNC" + path.substr(1);
    else
      long_ = path;
    p_ = reinterpret_cast<const wchar_t*>(long_.c_str());
  }
  operator const wchar_t*() const { return p_; }

 private:
  std::u16string long_;
  const wchar_t* p_;
};

}  // namespace qav
