// Win32 half of the file system, over the wide-character API, and over the
// native calls where a name is opened relative to an open folder.
#include <windows.h>
#include <winternl.h>

#include "file_system_win.h"

#ifndef FILE_OPEN_REPARSE_POINT
#define FILE_OPEN_REPARSE_POINT 0x00200000
#endif

namespace qav {
namespace {

LongPath w(const std::u16string& s) { return LongPath(s); }

}  // namespace

PathKind pathKindOf(DWORD a) {
  if (a == INVALID_FILE_ATTRIBUTES) return PathKind::None;
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
  return (a & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

namespace {

FsResult lastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return FsResult::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return FsResult::Exists;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return FsResult::AccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return FsResult::DiskFull;
    default: return FsResult::Failed;
  }
}

// NtCreateFile and NtSetInformationFile name a file relative to an open
// folder, which CreateFileW and MoveFileExW cannot. ntdll is mapped into every
// process before it starts; its exports are looked up on first use.
using NtCreateFileCall = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*,
                                      LARGE_INTEGER*, ULONG, ULONG, ULONG, ULONG, void*, ULONG);
using NtSetInformationFileCall = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, ULONG);
using RtlNtStatusToDosErrorCall = ULONG(NTAPI*)(LONG);
struct NativeCalls {
  NtCreateFileCall createFile;
  NtSetInformationFileCall setInformation;
  RtlNtStatusToDosErrorCall toDosError;
};
NativeCalls nativeCalls;  // at namespace scope: no thread-safe guard for a local static

const NativeCalls& native() {
  if (!nativeCalls.createFile) {
    const HMODULE nt = GetModuleHandleW(L"ntdll.dll");
    auto find = [nt](const char* name) { return reinterpret_cast<void*>(GetProcAddress(nt, name)); };
    nativeCalls.setInformation = reinterpret_cast<NtSetInformationFileCall>(find("NtSetInformationFile"));
    nativeCalls.toDosError = reinterpret_cast<RtlNtStatusToDosErrorCall>(find("RtlNtStatusToDosError"));
    nativeCalls.createFile = reinterpret_cast<NtCreateFileCall>(find("NtCreateFile"));
  }
  return nativeCalls;
}

constexpr ULONG kFileRenameInformation = 10, kFileDispositionInformation = 13;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `name` in the open folder `in`; a link standing there is opened as
// itself, never followed. The last error is set on failure.
FsResult openIn(HANDLE in, const std::u16string& name, ACCESS_MASK access, ULONG share,
                ULONG disposition, ULONG options, HANDLE& h) {
  h = nullptr;
  UNICODE_STRING u;
  u.Buffer = reinterpret_cast<PWSTR>(const_cast<char16_t*>(name.c_str()));
  u.Length = u.MaximumLength = static_cast<USHORT>(name.size() * 2);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &u, OBJ_CASE_INSENSITIVE, in, nullptr);
  IO_STATUS_BLOCK io;
  const LONG status = native().createFile(
      &h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
      disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (status >= 0) return FsResult::Ok;
  h = nullptr;
  SetLastError(native().toDosError(status));
  return lastError();
}

// Sets one kind of information on `name` in `in`, opened for deleting.
FsResult setIn(HANDLE in, const std::u16string& name, ULONG options, ULONG kind, void* info,
               ULONG size) {
  HANDLE h;
  if (const FsResult r = openIn(in, name, DELETE, kShareAll, FILE_OPEN, options, h); r != FsResult::Ok) return r;
  IO_STATUS_BLOCK io;
  const LONG status = native().setInformation(h, &io, info, size, kind);
  CloseHandle(h);
  if (status >= 0) return FsResult::Ok;
  SetLastError(native().toDosError(status));
  return lastError();
}

bool infoOf(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(h, &info) != 0;
}

bool isPlainFolder(const BY_HANDLE_FILE_INFORMATION& info) {
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
         FILE_ATTRIBUTE_DIRECTORY;
}

// The path the system gives an open file: its name as the file system resolved
// it, whatever links the path that opened it went through; empty when the
// volume cannot tell.
std::u16string finalPath(HANDLE h) {
  std::u16string path(32768, u'\0');
  const DWORD n = GetFinalPathNameByHandleW(h, reinterpret_cast<wchar_t*>(path.data()), 32768, 0);
  path.resize(n < 32768 ? n : 0);
  return path;
}

FILETIME toFileTime(uint64_t t) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

// Largest single transfer: ReadFile and WriteFile count in 32 bits.
constexpr size_t kMaxTransfer = 0x40000000;

class Win32FileSystem final : public FileSystem {
 public:
  FsResult openRead(const std::u16string& path, FileHandle& file, uint64_t& size) override {
    file = nullptr;
    HANDLE h = CreateFileW(w(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastError();
    LARGE_INTEGER length;
    if (!GetFileSizeEx(h, &length)) {
      const FsResult r = lastError();
      CloseHandle(h);
      return r;
    }
    size = static_cast<uint64_t>(length.QuadPart);
    file = h;
    return FsResult::Ok;
  }

  FsResult seek(FileHandle file, uint64_t offset) override {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ? FsResult::Ok : lastError();
  }

  FsResult read(FileHandle file, void* dst, size_t n, size_t& got) override {
    got = 0;
    auto out = static_cast<char*>(dst);
    while (got < n) {
      const size_t want = n - got < kMaxTransfer ? n - got : kMaxTransfer;
      DWORD r = 0;
      if (!ReadFile(file, out + got, static_cast<DWORD>(want), &r, nullptr)) return lastError();
      if (r == 0) break;
      got += r;
    }
    return FsResult::Ok;
  }

  FsResult create(const std::u16string& path, CreateMode mode, FileHandle& file) override {
    file = nullptr;
    const Win32CreateFlags how = win32CreateFlags(mode);
    HANDLE h = CreateFileW(w(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr, how.disposition,
                           how.flagsAndAttributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastError();
    file = h;
    return FsResult::Ok;
  }

  FsResult write(FileHandle file, const void* src, size_t n) override {
    auto in = static_cast<const char*>(src);
    while (n > 0) {
      const size_t want = n < kMaxTransfer ? n : kMaxTransfer;
      DWORD written = 0;
      if (!WriteFile(file, in, static_cast<DWORD>(want), &written, nullptr)) return lastError();
      if (written == 0) return FsResult::DiskFull;
      in += written;
      n -= written;
    }
    return FsResult::Ok;
  }

  FsResult setTimes(FileHandle file, uint64_t creation, uint64_t access, uint64_t write) override {
    const FILETIME c = toFileTime(creation), a = toFileTime(access), m = toFileTime(write);
    return SetFileTime(file, creation ? &c : nullptr, access ? &a : nullptr, write ? &m : nullptr)
               ? FsResult::Ok
               : lastError();
  }

  FsResult close(FileHandle file) override {
    return CloseHandle(file) ? FsResult::Ok : lastError();
  }

  FsResult remove(const std::u16string& path) override {
    return DeleteFileW(w(path)) ? FsResult::Ok : lastError();
  }

  FsResult rename(const std::u16string& from, const std::u16string& to, bool replace) override {
    return MoveFileExW(w(from), w(to), replace ? MOVEFILE_REPLACE_EXISTING : 0) ? FsResult::Ok
                                                                                : lastError();
  }

  bool exists(const std::u16string& path) override {
    const DWORD a = GetFileAttributesW(w(path));
    return a != INVALID_FILE_ATTRIBUTES &&
           !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  }

  bool fileId(const std::u16string& path, FileId& id) override {
    // No access rights needed: only the identity is read.
    HANDLE h = CreateFileW(w(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (ok)
      id = {info.dwVolumeSerialNumber,
            static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    return ok;
  }

  PathKind kind(const std::u16string& path) override {
    return pathKindOf(GetFileAttributesW(w(path)));
  }

  FsResult makeFolder(const std::u16string& path) override {
    return CreateDirectoryW(w(path), nullptr) ? FsResult::Ok : lastError();
  }

  FsResult removeFolder(const std::u16string& path) override {
    // RemoveDirectoryW removes a junction or folder link itself, never its target.
    return RemoveDirectoryW(w(path)) ? FsResult::Ok : lastError();
  }

  // Held without delete sharing, an open folder cannot be renamed or removed
  // until the restore lets it go. A reparse point is never a folder to work
  // in; nor is one whose final path is not its parent's with its own name
  // (wine shows a Unix symbolic link as a plain folder, but resolves it).
  FsResult openFolder(FileHandle in, const std::u16string& name, FileHandle& folder) override {
    folder = nullptr;
    HANDLE h;
    constexpr DWORD access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
    if (in) {
      if (openIn(in, name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                 FILE_DIRECTORY_FILE, h) != FsResult::Ok)
        return GetLastError() == ERROR_DIRECTORY ? FsResult::Exists : lastError();
    } else {
      h = CreateFileW(w(name), access | SYNCHRONIZE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (h == INVALID_HANDLE_VALUE) return lastError();
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = infoOf(h, info) && (in ? isPlainFolder(info)
                                     : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    // A volume that cannot tell final paths (some network file systems) has
    // the reparse check alone.
    std::u16string expected, here;
    if (ok && in && !(expected = finalPath(in)).empty() && !(here = finalPath(h)).empty()) {
      if (expected.back() != u'\\') expected += u'\\';
      expected += name;
      ok = CompareStringOrdinal(reinterpret_cast<const wchar_t*>(here.c_str()),
                                static_cast<int>(here.size()),
                                reinterpret_cast<const wchar_t*>(expected.c_str()),
                                static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
    }
    if (!ok) {
      CloseHandle(h);
      return FsResult::Exists;
    }
    folder = h;
    return FsResult::Ok;
  }

  void closeFolder(FileHandle folder) override { CloseHandle(folder); }

  bool holds(FileHandle in, const std::u16string& name, FileHandle folder) override {
    HANDLE h;
    if (openIn(in, name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0, h) != FsResult::Ok)
      return false;
    BY_HANDLE_FILE_INFORMATION there, open;
    const bool same = infoOf(h, there) && infoOf(folder, open) && isPlainFolder(there) &&
                      there.dwVolumeSerialNumber == open.dwVolumeSerialNumber &&
                      there.nFileIndexHigh == open.nFileIndexHigh &&
                      there.nFileIndexLow == open.nFileIndexLow;
    CloseHandle(h);
    return same;
  }

  FsResult makeFolderIn(FileHandle in, const std::u16string& name) override {
    HANDLE h;
    const FsResult r = openIn(in, name, FILE_LIST_DIRECTORY, kShareAll, FILE_CREATE, FILE_DIRECTORY_FILE, h);
    if (r == FsResult::Ok) CloseHandle(h);
    return r;
  }

  FsResult removeFolderIn(FileHandle in, const std::u16string& name) override {
    // Opened as itself: a link standing there is no folder and stays.
    FILE_DISPOSITION_INFO remove{TRUE};
    return setIn(in, name, FILE_DIRECTORY_FILE, kFileDispositionInformation, &remove, sizeof remove);
  }

  FsResult createIn(FileHandle in, const std::u16string& name, FileHandle& file) override {
    file = nullptr;
    HANDLE h;
    const FsResult r = openIn(in, name, GENERIC_WRITE, FILE_SHARE_READ, FILE_CREATE,
                              FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, h);
    if (r == FsResult::Ok) file = h;
    return r;
  }

  FsResult renameIn(FileHandle in, const std::u16string& from, const std::u16string& to,
                    bool replace) override {
    // FILE_RENAME_INFORMATION: the new name relative to the same open folder.
    struct {
      FILE_RENAME_INFO info;
      wchar_t more[MAX_PATH];
    } rename{};
    if (to.size() >= MAX_PATH) return FsResult::Failed;
    rename.info.ReplaceIfExists = replace;
    rename.info.RootDirectory = in;
    rename.info.FileNameLength = static_cast<DWORD>(to.size() * 2);
    to.copy(reinterpret_cast<char16_t*>(rename.info.FileName), to.size());
    return setIn(in, from, 0, kFileRenameInformation, &rename, sizeof rename);
  }

  FsResult removeIn(FileHandle in, const std::u16string& name) override {
    FILE_DISPOSITION_INFO remove{TRUE};
    return setIn(in, name, FILE_NON_DIRECTORY_FILE, kFileDispositionInformation, &remove, sizeof remove);
  }

  bool existsIn(FileHandle in, const std::u16string& name) override {
    HANDLE h;
    if (openIn(in, name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0, h) != FsResult::Ok)
      return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = infoOf(h, info) &&
                    !(info.dwFileAttributes &
                      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    CloseHandle(h);
    return ok;
  }
};

Win32FileSystem theFileSystem;  // at namespace scope: no thread-safe guard for a local static

}  // namespace

Win32CreateFlags win32CreateFlags(CreateMode mode) {
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
  if (mode == CreateMode::Truncate) return {CREATE_ALWAYS, flags};
  // CREATE_NEW alone follows a dangling symbolic link and creates the file it
  // points to, wherever that is; with the reparse flag the link itself is the
  // name, which is taken, so the create fails with Exists. Every exclusive
  // create is made in a folder someone else may have written to.
  return {CREATE_NEW, flags | FILE_FLAG_OPEN_REPARSE_POINT};
}

FileSystem& platformFileSystem() { return theFileSystem; }

}  // namespace qav
