// The plain Win32 peer of the tree benchmark: creates the same tree as the
// installers, folder by folder with CreateDirectoryW and file by file with
// CopyFileW, and nothing else (no container, no checks, no records).
//   tree_copy.exe SOURCE TARGET
// Built by bench/tree/run-tree.sh with the mingw compiler alone.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool copyTree(const std::wstring& from, const std::wstring& to) {
  if (!CreateDirectoryW(to.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW((from + L"\\*").c_str(), FindExInfoBasic, &found,
                              FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring src = from + L"\\" + name, dst = to + L"\\" + name;
    ok = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? copyTree(src, dst)
                                                             : CopyFileW(src.c_str(), dst.c_str(), TRUE) != 0;
  } while (ok && FindNextFileW(h, &found));
  FindClose(h);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tree_copy SOURCE TARGET\n");
    return 2;
  }
  if (!copyTree(argv[1], argv[2])) {
    std::fprintf(stderr, "tree_copy: failed (%lu)\n", GetLastError());
    return 1;
  }
  return 0;
}
