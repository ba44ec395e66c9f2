// POSIX half of the file system: the native tests and the benchmark run the
// engines over it. Handles carry the descriptor plus one, so that 0 stays "none".
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_system.h"
#include "utf8.h"

namespace qav {
namespace {

// A null handle turns back into descriptor -1, which every call below rejects with EBADF.
int fd(FileHandle h) { return static_cast<int>(reinterpret_cast<intptr_t>(h) - 1); }
FileHandle handle(int fd) { return reinterpret_cast<FileHandle>(static_cast<intptr_t>(fd) + 1); }

// ENOTEMPTY maps to Exists, so removing a folder that still holds entries reports Exists. Any code
// not listed here becomes Failed.
FsResult fromErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR: return FsResult::NotFound;
    case EEXIST:
    case ENOTEMPTY: return FsResult::Exists;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR: return FsResult::AccessDenied;
    case ENOSPC:
    case EDQUOT: return FsResult::DiskFull;
    default: return FsResult::Failed;
  }
}
// This reads errno, so it must run straight after the failing call, before anything else (such as
// close) can change errno.
FsResult lastError() { return fromErrno(errno); }

// The engines join Windows paths; here a "\" is a folder separator, which is
// what it means in every path they build.
std::string native(std::u16string path) {
  // Every backslash becomes a slash before UTF-8 conversion, so no name handed to the system can
  // contain a backslash.
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  return toUtf8(path);
}

// FILETIME (100 ns since 1601) to a timespec; 0 leaves the time alone.
timespec toTimespec(uint64_t fileTime) {
  constexpr int64_t kEpochDifference = 11644473600;  // seconds from 1601 to 1970
  timespec t{};
  // Given UTIME_OMIT, futimens leaves that stamp unchanged.
  if (fileTime == 0) {
    t.tv_nsec = UTIME_OMIT;
    return t;
  }
  // Example: 116444736012345678 divides into 11644473601 seconds with remainder 2345678. That
  // gives tv_sec 1 and tv_nsec 234567800. Times before 1970 give a negative tv_sec.
  t.tv_sec = static_cast<time_t>(static_cast<int64_t>(fileTime / 10000000) - kEpochDifference);
  t.tv_nsec = static_cast<long>(fileTime % 10000000 * 100);
  return t;
}

class PosixFileSystem final : public FileSystem {
 public:
  FsResult openRead(const std::u16string& path, FileHandle& file, uint64_t& size) override {
    file = nullptr;
    const int f = ::open(native(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0) return lastError();
    struct stat st;
    // r is settled before close runs, so the errno from a failed fstat is mapped first. A folder
    // or a device is refused as AccessDenied, and its descriptor is closed.
    const FsResult r = fstat(f, &st) != 0     ? lastError()
                       : !S_ISREG(st.st_mode) ? FsResult::AccessDenied
                                              : FsResult::Ok;
    if (r != FsResult::Ok) {
      ::close(f);
      return r;
    }
    // The hint's result is ignored; size and handle are set whatever it returns.
    posix_fadvise(f, 0, 0, POSIX_FADV_SEQUENTIAL);
    size = static_cast<uint64_t>(st.st_size);
    file = handle(f);
    return FsResult::Ok;
  }

  FsResult seek(FileHandle file, uint64_t offset) override {
    return lseek(fd(file), static_cast<off_t>(offset), SEEK_SET) < 0 ? lastError() : FsResult::Ok;
  }

  // Short reads are continued and EINTR is retried. Returning Ok with got below n means end of
  // file was reached. On an error, got still counts the bytes already read.
  FsResult read(FileHandle file, void* dst, size_t n, size_t& got) override {
    got = 0;
    auto out = static_cast<char*>(dst);
    while (got < n) {
      const ssize_t r = ::read(fd(file), out + got, n - got);
      if (r < 0) {
        if (errno == EINTR) continue;
        return lastError();
      }
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    return FsResult::Ok;
  }

  FsResult create(const std::u16string& path, CreateMode mode, FileHandle& file) override {
    file = nullptr;
    // With Exclusive, a taken name fails with EEXIST, which maps to Exists. With any other mode,
    // an existing file is emptied. The permission bits 0666 are narrowed by the umask.
    const int flags =
        O_WRONLY | O_CREAT | O_CLOEXEC | (mode == CreateMode::Exclusive ? O_EXCL : O_TRUNC);
    const int f = ::open(native(path).c_str(), flags, 0666);
    if (f < 0) return lastError();
    file = handle(f);
    return FsResult::Ok;
  }

  FsResult write(FileHandle file, const void* src, size_t n) override {
    auto in = static_cast<const char*>(src);
    while (n > 0) {
      const ssize_t w = ::write(fd(file), in, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        return lastError();
      }
      // A write that moves no bytes is reported as DiskFull rather than retried endlessly.
      if (w == 0) return FsResult::DiskFull;
      in += w;
      n -= static_cast<size_t>(w);
    }
    return FsResult::Ok;
  }

  // The creation time is unused: futimens sets only access and modification.
  FsResult setTimes(FileHandle file, uint64_t, uint64_t access, uint64_t write) override {
    const timespec times[2] = {toTimespec(access), toTimespec(write)};
    return futimens(fd(file), times) != 0 ? lastError() : FsResult::Ok;
  }

  FsResult close(FileHandle file) override {
    return ::close(fd(file)) != 0 ? lastError() : FsResult::Ok;
  }

  FsResult remove(const std::u16string& path) override {
    return ::unlink(native(path).c_str()) != 0 ? lastError() : FsResult::Ok;
  }

  FsResult rename(const std::u16string& from, const std::u16string& to, bool replace) override {
    const std::string a = native(from), b = native(to);
    // With replace, rename overwrites the target. Without it, RENAME_NOREPLACE fails on a taken
    // name with EEXIST, which maps to Exists. EINVAL or ENOSYS means the flag is unsupported, so
    // the code falls back to link then unlink.
    if (replace) return ::rename(a.c_str(), b.c_str()) != 0 ? lastError() : FsResult::Ok;
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0)
      return FsResult::Ok;
    if (errno != EINVAL && errno != ENOSYS) return lastError();
    // A file system without the flag: a hard link refuses an existing name too.
    if (::link(a.c_str(), b.c_str()) != 0) return lastError();
    return ::unlink(a.c_str()) != 0 ? lastError() : FsResult::Ok;
  }

  bool exists(const std::u16string& path) override {
    struct stat st;
    // stat follows links, so a link to a regular file counts. A folder does not.
    return ::stat(native(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  bool fileId(const std::u16string& path, FileId& id) override {
    struct stat st;
    if (::stat(native(path).c_str(), &st) != 0) return false;
    // The pair is device and inode. Because stat follows links, a link and its target give the
    // same id.
    id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
  }

  PathKind kind(const std::u16string& path) override {
    struct stat st;
    // lstat reports a symbolic link as Link, not as its target. Anything that is neither a link
    // nor a folder, such as a FIFO, counts as File.
    if (::lstat(native(path).c_str(), &st) != 0) return PathKind::None;
    if (S_ISLNK(st.st_mode)) return PathKind::Link;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::File;
  }

  FsResult makeFolder(const std::u16string& path) override {
    return ::mkdir(native(path).c_str(), 0777) != 0 ? lastError() : FsResult::Ok;
  }

  FsResult removeFolder(const std::u16string& path) override {
    const std::string p = native(path);
    struct stat st;
    // rmdir would refuse a symbolic link, so a link here is unlinked; its target stays.
    if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return ::unlink(p.c_str()) != 0 ? lastError() : FsResult::Ok;
    return ::rmdir(p.c_str()) != 0 ? lastError() : FsResult::Ok;
  }

  // Relative to an open folder, through the *at calls: a name is looked up in
  // the folder the descriptor holds, wherever that folder has been moved.
  FsResult openFolder(FileHandle in, const std::u16string& name, FileHandle& folder) override {
    folder = nullptr;
    const int f = ::openat(in ? fd(in) : AT_FDCWD, native(name).c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC | (in ? O_NOFOLLOW : 0));
    // Without `in`, the lookup starts at the working directory and links are followed. With `in`,
    // O_NOFOLLOW makes a link fail with ELOOP. ELOOP and ENOTDIR both become Exists: the name is
    // taken by something that is not a folder to enter.
    if (f < 0) return errno == ELOOP || errno == ENOTDIR ? FsResult::Exists : lastError();
    folder = handle(f);
    return FsResult::Ok;
  }

  void closeFolder(FileHandle folder) override { ::close(fd(folder)); }

  bool holds(FileHandle in, const std::u16string& name, FileHandle folder) override {
    struct stat there, open;
    // The name is not followed, so a link, or a folder moved into its place, fails the device and
    // inode comparison.
    return ::fstatat(fd(in), native(name).c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd(folder), &open) == 0 && S_ISDIR(there.st_mode) &&
           there.st_dev == open.st_dev && there.st_ino == open.st_ino;
  }

  FsResult makeFolderIn(FileHandle in, const std::u16string& name) override {
    return ::mkdirat(fd(in), native(name).c_str(), 0777) != 0 ? lastError() : FsResult::Ok;
  }

  FsResult removeFolderIn(FileHandle in, const std::u16string& name) override {
    // Fails on a link: only the empty folder itself goes.
    return ::unlinkat(fd(in), native(name).c_str(), AT_REMOVEDIR) != 0 ? lastError() : FsResult::Ok;
  }

  FsResult createIn(FileHandle in, const std::u16string& name, FileHandle& file) override {
    file = nullptr;
    // O_EXCL with O_NOFOLLOW means any existing name, a dangling link included, fails with EEXIST.
    // That maps to Exists.
    const int f = ::openat(fd(in), native(name).c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (f < 0) return lastError();
    file = handle(f);
    return FsResult::Ok;
  }

  FsResult renameIn(FileHandle in, const std::u16string& from, const std::u16string& to,
                    bool replace) override {
    const int d = fd(in);
    const std::string a = native(from), b = native(to);
    if (replace) return ::renameat(d, a.c_str(), d, b.c_str()) != 0 ? lastError() : FsResult::Ok;
    // The same no-replace fallback as rename, with both names looked up in the one open folder.
    if (renameat2(d, a.c_str(), d, b.c_str(), RENAME_NOREPLACE) == 0) return FsResult::Ok;
    if (errno != EINVAL && errno != ENOSYS) return lastError();
    if (::linkat(d, a.c_str(), d, b.c_str(), 0) != 0) return lastError();
    return ::unlinkat(d, a.c_str(), 0) != 0 ? lastError() : FsResult::Ok;
  }

  FsResult removeIn(FileHandle in, const std::u16string& name) override {
    // Without AT_REMOVEDIR, a folder here is refused; EISDIR or EPERM both map to AccessDenied. A
    // link is removed as itself.
    return ::unlinkat(fd(in), native(name).c_str(), 0) != 0 ? lastError() : FsResult::Ok;
  }

  bool existsIn(FileHandle in, const std::u16string& name) override {
    struct stat st;
    // The name is not followed, so a link to a regular file counts as absent.
    return ::fstatat(fd(in), native(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode);
  }
};

PosixFileSystem theFileSystem;  // at namespace scope: no thread-safe guard for a local static

}  // namespace

// Every caller gets this one object.
FileSystem& platformFileSystem() { return theFileSystem; }

}  // namespace qav
