// The file operations the pack and restore engines need, behind one small
// interface. Paths are Windows paths ("\" between parts; the POSIX half reads
// it as "/"): the Win32 half (file_system_win.cpp) for the programs, the POSIX
// half (file_system_posix.cpp) for the native tests and benchmark, and fakes in
// the tests that inject faults. No platform types cross this header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qav {

// What went wrong, as far as the engines' messages tell causes apart.
enum class FsResult : uint8_t {
  Ok,
  NotFound,      // no such file, or a folder on the way is missing
  Exists,        // an exclusive create or a non-replacing rename met an existing name
  AccessDenied,  // no right, read-only, or in use by another program
  DiskFull,
  Failed,  // any other I/O failure
};

// What stands at a path, its last part never followed.
enum class PathKind : uint8_t {
  None,
  File,
  Folder,
  Link,  // a symbolic link, a junction or any other reparse point
};

// An open file; null means none.
using FileHandle = void*;

// Identifies a file independently of the path used to name it.
struct FileId {
  uint64_t volume = 0, index = 0;
  bool operator==(const FileId&) const = default;
};

enum class CreateMode : uint8_t {
  Truncate,   // create, or empty an existing file
  Exclusive,  // create only when the name is free (Exists otherwise)
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for sequential reading; `size` receives its length.
  virtual FsResult openRead(const std::u16string& path, FileHandle& file, uint64_t& size) = 0;
  virtual FsResult seek(FileHandle file, uint64_t offset) = 0;
  // Reads up to n bytes at the current position; got < n only at the end of the file.
  virtual FsResult read(FileHandle file, void* dst, size_t n, size_t& got) = 0;

  virtual FsResult create(const std::u16string& path, CreateMode mode, FileHandle& file) = 0;
  // Writes all n bytes, or fails.
  virtual FsResult write(FileHandle file, const void* src, size_t n) = 0;
  // Times of a file open for writing, as FILETIMEs (100 ns since 1601-01-01 UTC);
  // 0 leaves that time as it is. Creation is ignored where the platform has none.
  virtual FsResult setTimes(FileHandle file, uint64_t creation, uint64_t access,
                            uint64_t write) = 0;
  // Closes any handle; for a written file, a failure means its data may be lost.
  virtual FsResult close(FileHandle file) = 0;

  virtual FsResult remove(const std::u16string& path) = 0;
  // Renames a file within its volume. With `replace` an existing `to` is replaced
  // in one step; without it an existing `to` is left alone and Exists returned.
  virtual FsResult rename(const std::u16string& from, const std::u16string& to, bool replace) = 0;

  // True for an existing ordinary file: not a folder, and on Windows neither
  // hidden nor system (FixFname's search for a free old-name does not see those).
  virtual bool exists(const std::u16string& path) = 0;
  // Identity of an existing file or folder; false when there is none.
  virtual bool fileId(const std::u16string& path, FileId& id) = 0;

  virtual PathKind kind(const std::u16string& path) = 0;
  // Creates one folder in an existing one; Exists when anything stands at the name.
  virtual FsResult makeFolder(const std::u16string& path) = 0;
  // Removes an empty folder (a link standing there is removed as a link).
  virtual FsResult removeFolder(const std::u16string& path) = 0;

  // ---- Inside an open folder --------------------------------------------------
  // A restore makes and writes everything relative to open handles of the
  // folders it checked, so that a folder swapped for a link meanwhile cannot
  // send its writes elsewhere. `name` is one part of a path, never followed
  // when a link stands there.

  // Opens a folder to work in: `in` null opens the whole path `name` (the
  // target the caller chose, a link there followed). Inside `in`: Exists when
  // anything but a plain folder stands at `name`.
  virtual FsResult openFolder(FileHandle in, const std::u16string& name, FileHandle& folder) = 0;
  virtual void closeFolder(FileHandle folder) = 0;
  // Whether `name` in `in` still is the open `folder`, and no link put in its place.
  virtual bool holds(FileHandle in, const std::u16string& name, FileHandle folder) = 0;
  virtual FsResult makeFolderIn(FileHandle in, const std::u16string& name) = 0;
  virtual FsResult removeFolderIn(FileHandle in, const std::u16string& name) = 0;
  // Creates a new file for writing: Exists when the name is taken, link or not.
  virtual FsResult createIn(FileHandle in, const std::u16string& name, FileHandle& file) = 0;
  virtual FsResult renameIn(FileHandle in, const std::u16string& from, const std::u16string& to,
                            bool replace) = 0;
  virtual FsResult removeIn(FileHandle in, const std::u16string& name) = 0;
  virtual bool existsIn(FileHandle in, const std::u16string& name) = 0;
};

// The folder calls by path, over the path calls: for the tests' in-memory
// file systems, which have no links to swap in. A folder handle is its path.
class PathFileSystem : public FileSystem {
 public:
  FsResult openFolder(FileHandle in, const std::u16string& name, FileHandle& folder) override {
    std::u16string path = in ? at(in, name) : name;
    const PathKind k = in ? kind(path) : PathKind::Folder;
    folder = nullptr;
    if (k != PathKind::Folder) return k == PathKind::None ? FsResult::NotFound : FsResult::Exists;
    if (path.empty() || (path.back() != u'\\' && path.back() != u'/')) path += u'\\';
    folder = new std::u16string(std::move(path));
    return FsResult::Ok;
  }
  void closeFolder(FileHandle folder) override { delete static_cast<std::u16string*>(folder); }
  bool holds(FileHandle in, const std::u16string& name, FileHandle) override {
    return kind(at(in, name)) == PathKind::Folder;
  }
  FsResult makeFolderIn(FileHandle in, const std::u16string& name) override {
    return makeFolder(at(in, name));
  }
  FsResult removeFolderIn(FileHandle in, const std::u16string& name) override {
    return removeFolder(at(in, name));
  }
  FsResult createIn(FileHandle in, const std::u16string& name, FileHandle& file) override {
    return create(at(in, name), CreateMode::Exclusive, file);
  }
  FsResult renameIn(FileHandle in, const std::u16string& from, const std::u16string& to,
                    bool replace) override {
    return rename(at(in, from), at(in, to), replace);
  }
  FsResult removeIn(FileHandle in, const std::u16string& name) override {
    return remove(at(in, name));
  }
  bool existsIn(FileHandle in, const std::u16string& name) override { return exists(at(in, name)); }

 private:
  static std::u16string at(FileHandle in, const std::u16string& name) {
    return *static_cast<std::u16string*>(in) + name;
  }
};

// The platform's own file system (Win32, or POSIX natively).
FileSystem& platformFileSystem();

}  // namespace qav
