/*
 * Appends the entries of one folder to items and reports whether the listing ended normally;
 * folder must end in a separator, because "*" is joined directly.
 */
#include "tree_walk_win.h"

#include <windows.h>

#include "file_system_win.h"
#include "window_win.h"

namespace qav::win {
namespace {

uint64_t fileTime(const FILETIME& t) {
  return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

}  // namespace

bool Win32FolderLister::list(const std::u16string& folder, std::vector<FolderItem>& items) {
  // A deep tree passes MAX_PATH: the pattern then takes the long-path prefix.
  const std::u16string pattern = folder + u"*";
  WIN32_FIND_DATAW found;
  ScopedFind find(FindFirstFileExW(LongPath(pattern),
                                   FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH));
  // Any other failure to open returns false and adds nothing.
  if (!find) return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty drive root
  do {
    const std::u16string name = reinterpret_cast<const char16_t*>(found.cFileName);
    // In a do-while loop, continue still runs FindNextFileW, so skipping the dot entries does not
    // end the loop.
    if (name == u"." || name == u"..") continue;
    FolderItem item;
    item.name = name;
    item.kind = pathKindOf(found.dwFileAttributes);
    if (item.kind == PathKind::File)
      item.size = static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
    item.accessTime = fileTime(found.ftLastAccessTime);
    item.writeTime = fileTime(found.ftLastWriteTime);
    items.push_back(std::move(item));
  } while (FindNextFileW(find, &found));
  // Any other stop returns false, and the entries already read are left in items.
  return GetLastError() == ERROR_NO_MORE_FILES;
}

}  // namespace qav::win
