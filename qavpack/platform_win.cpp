// The Windows half of qavpack: Win32 calls, the stub image from the program's
// own resources (as qav.exe carries it), and wmain() with UTF-16 arguments.
#include <windows.h>

#include <cstdio>

#include "file_system_win.h"
#include "platform.h"
#include "qavpack.h"
#include "release_signature_win.h"
#include "tree_walk_win.h"
#include "utf8.h"
#include "window_win.h"

namespace qavpack {
namespace {

// wchar_t is two bytes on Windows, so the UTF-16 text can be passed as it is.
const wchar_t* w(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

uint64_t fileTime(const FILETIME& t) {
  return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

// A LONG, so the console handler can set it with InterlockedExchange.
volatile LONG gInterrupted = 0;

}  // namespace

std::u16string absolutePath(const std::u16string& path) {
  if (path.empty()) return path;
  std::u16string full(32768, u'\0');
  // On success `n` is the length without the terminator; when the buffer is too small it is the
  // size needed, so `n` >= 32768 falls back to the path as given.
  const DWORD n = GetFullPathNameW(w(path), 32768, reinterpret_cast<wchar_t*>(full.data()), nullptr);
  if (n == 0 || n >= 32768) return path;
  full.resize(n);
  return full;
}

namespace {

// The path from the root, which the engines' long form ("\\?\") takes alone.
struct Long {
  // full is declared before form, so it is already set when form is built from it.
  explicit Long(const std::u16string& path) : full(absolutePath(path)), form(full) {}
  operator const wchar_t*() const { return form; }
  std::u16string full;
  qav::LongPath form;
};

PathInfo described(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& access,
                   const FILETIME& write) {
  PathInfo info;
  info.exists = true;
  info.isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  info.isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Anything that is not a folder or a device counts as a file; the id is left all zero.
  info.isFile = !info.isFolder && !(attributes & FILE_ATTRIBUTE_DEVICE);
  info.size = static_cast<uint64_t>(sizeHigh) << 32 | sizeLow;
  info.accessTime = fileTime(access);
  info.writeTime = fileTime(write);
  return info;
}

}  // namespace

PathInfo inspect(const std::u16string& path) {
  PathInfo info;
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A failure leaves the default PathInfo, with exists false.
  if (!GetFileAttributesExW(Long(path), GetFileExInfoStandard, &data)) return info;
  return described(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                   data.ftLastAccessTime, data.ftLastWriteTime);
}

bool listFolder(const std::u16string& folder, std::vector<FolderItem>& items) {
  std::u16string path = absolutePath(folder);
  // A "\\" is added so the lister gets a path ending in a separator.
  if (!path.empty() && !isSeparator(path.back())) path += u'\\';
  // The window's listing: a reparse point is reported as a link, never entered.
  std::vector<qav::FolderItem> found;
  qav::win::Win32FolderLister lister;
  if (!lister.list(path, found)) return false;
  for (qav::FolderItem& f : found) {
    // Items from this listing carry an all-zero id, so openSource checks only their type.
    PathInfo info;
    info.exists = true;
    info.isLink = f.kind == qav::PathKind::Link;
    info.isFolder = f.kind == qav::PathKind::Folder;
    info.isFile = f.kind == qav::PathKind::File;
    info.size = f.size;
    info.accessTime = f.accessTime;
    info.writeTime = f.writeTime;
    items.push_back({std::move(f.name), info});
  }
  return true;
}

SourceOpen openSource(const std::u16string& path, const qav::FileId& listed, qav::FileHandle& file,
                      uint64_t& size) {
  file = nullptr;
  // The reparse point itself, never what it points to.
  qav::win::ScopedHandle h(CreateFileW(Long(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                                       nullptr));
  if (!h) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? SourceOpen::Missing
                                                                  : SourceOpen::Failed;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info)) return SourceOpen::Failed;
  // A file is known by its volume serial number and its 64-bit file index.
  const qav::FileId id{info.dwVolumeSerialNumber,
                       static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  if (info.dwFileAttributes &
          (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE) ||
      (!(listed == qav::FileId{}) && !(listed == id)))
    return SourceOpen::Replaced;
  size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  // release hands the handle to the caller, who closes it.
  file = h.release();
  return SourceOpen::Ok;
}

std::u16string fullPath(const std::u16string& path) { return absolutePath(path); }

bool makeFolders(const std::u16string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && !isSeparator(folder[i])) continue;
    const std::u16string part = folder.substr(0, i);
    // "C:\\a\\b" skips "C:", then makes "C:\\a" and "C:\\a\\b".
    if (part.size() == 2 && part[1] == u':') continue;  // a drive
    if (!CreateDirectoryW(Long(part), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      // Access denied is tolerated so that an existing root does not stop the loop; the final
      // attribute check decides.
      if (GetLastError() != ERROR_ACCESS_DENIED) return false;  // an existing root
    }
  }
  const DWORD a = GetFileAttributesW(Long(folder));
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
char16_t separator() { return u'\\'; }

bool stderrIsTerminal() {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode;
  // GetConsoleMode fails when stderr is redirected to a file or a pipe.
  if (!GetConsoleMode(h, &mode)) return false;
  // The bar redraws its line with "\r" and erases its tail with ESC [ K.
  SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  return true;
}

void writeText(bool toStderr, const std::string& utf8) {
  HANDLE h = GetStdHandle(toStderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode, done;
  if (GetConsoleMode(h, &mode)) {
    // A console shows UTF-16 whatever its code page.
    const std::u16string text = qav::fromUtf8(utf8);
    WriteConsoleW(h, text.c_str(), static_cast<DWORD>(text.size()), &done, nullptr);
  } else {
    // Redirected: UTF-8 bytes, as the Linux build writes them.
    WriteFile(h, utf8.data(), static_cast<DWORD>(utf8.size()), &done, nullptr);
  }
}

void catchInterrupts() {
  SetConsoleCtrlHandler(
      [](DWORD type) -> BOOL {
        // Any other event, such as closing the console, is left to the next handler.
        if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
        InterlockedExchange(&gInterrupted, 1);
        return TRUE;
      },
      TRUE);
}

bool interrupted() { return gInterrupted != 0; }

bool sha256File(const std::u16string& path, uint8_t (&digest)[32]) {
  const qav::win::ScopedHandle f(CreateFileW(w(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  return f && qav::win::sha256OfFile(f.get(), digest);
}

std::string builtInStubImage(bool full) {
  // As qav.exe carries them: QAV/101 the flat image, QAV/102 the full one.
  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(full ? 102 : 101), L"QAV");
  HGLOBAL g = r ? LoadResource(nullptr, r) : nullptr;
  const void* data = g ? LockResource(g) : nullptr;
  // A missing resource gives an empty image.
  if (!data) return {};
  // The resource stays mapped with the module, so the bytes are copied and nothing is freed.
  return std::string(static_cast<const char*>(data), SizeofResource(nullptr, r));
}

std::u16string programFolder() {
  wchar_t buf[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  // A failure or a truncated name gives an empty folder.
  if (n == 0 || n >= 32768) return {};
  std::u16string p(reinterpret_cast<const char16_t*>(buf), n);
  return p.substr(0, p.find_last_of(u"\\/") + 1);
}

}  // namespace qavpack

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i)
    args.push_back(qav::toUtf8(std::u16string(reinterpret_cast<const char16_t*>(argv[i]))));
  return qavpack::run(args);
}
