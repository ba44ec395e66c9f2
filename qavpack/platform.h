// What qavpack needs from the operating system beyond the core's FileSystem:
// looking at paths, listing a folder, making folders, a file's digest, the
// console, Ctrl-C and the built-in stub image. platform_posix.cpp and
// platform_win.cpp implement it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "file_system.h"

namespace qavpack {

struct PathInfo {
  bool exists = false;
  bool isFolder = false;
  bool isFile = false;  // an ordinary file (through a link, if the path is one)
  bool isLink = false;  // the path itself is a symbolic link
  uint64_t size = 0;
  uint64_t accessTime = 0, writeTime = 0;  // FILETIME: 100 ns since 1601-01-01 UTC
  qav::FileId id = {};  // of an ordinary file, where the look gives it (natively); else all 0
};

PathInfo inspect(const std::u16string& path);

// One item of a folder as the listing sees it: a link (on Windows any reparse
// point, a junction too) is reported as such and never followed.
struct FolderItem {
  std::u16string name;
  PathInfo info;  // isLink set: the other fields describe the link itself
};
// The items of a folder, without "." and ".."; false when it cannot be read.
bool listFolder(const std::u16string& folder, std::vector<FolderItem>& items);

// A file to pack, opened for reading without following a link at its name
// (a handle the platform file system reads and closes):
// Replaced when a link, a folder or (with `listed` known, not all 0) another
// file than the one listed stands there now.
enum class SourceOpen : uint8_t { Ok, Missing, Replaced, Failed };
SourceOpen openSource(const std::u16string& path, const qav::FileId& listed, qav::FileHandle& file,
                      uint64_t& size);

// Creates the folder and every missing level above it.
bool makeFolders(const std::u16string& folder);

// The path from the root with "." and ".." resolved (natively through
// realpath); the path as it is when that fails.
std::u16string fullPath(const std::u16string& path);

// The path from the root, as the engines take paths (Windows: beyond MAX_PATH
// only absolute paths can be written in the long form); unchanged natively.
std::u16string absolutePath(const std::u16string& path);

// True for the characters that separate path parts here ("/"; on Windows "\" too).
bool isSeparator(char16_t c);
// The separator appended to folders ("/" or "\").
char16_t separator();

// stderr is a terminal (progress bars are drawn only there).
bool stderrIsTerminal();
// Writes UTF-8 text to stdout or stderr, whatever the console's code page.
void writeText(bool toStderr, const std::string& utf8);

// Sets a flag on Ctrl-C (and SIGTERM) instead of ending the process, so that
// the engine can stop and remove what it was writing.
void catchInterrupts();
bool interrupted();

// SHA-256 of every byte of the file; false when it cannot be read. The
// system's own cryptography on Windows, OpenSSL's libcrypto elsewhere.
bool sha256File(const std::u16string& path, uint8_t (&digest)[32]);

// The stub image built into this program, the flat one or the `full` one (""
// when there is none: natively).
std::string builtInStubImage(bool full);
// The folder of this program's file, with a separator at its end.
std::u16string programFolder();

}  // namespace qavpack
