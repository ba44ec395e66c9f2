// The Linux half of qavpack: the POSIX calls behind platform.h.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include <openssl/evp.h>

#include "platform.h"
#include "qavpack.h"
#include "utf8.h"

namespace qavpack {
namespace {

// 11644473600 seconds move the Unix epoch back to 1601-01-01, the FILETIME origin; times before
// 1601 become 0. The Unix epoch itself becomes 116444736000000000.
uint64_t fileTime(const timespec& t) {
  const int64_t secs = static_cast<int64_t>(t.tv_sec) + 11644473600ll;
  return secs < 0 ? 0 : static_cast<uint64_t>(secs) * 10000000 + static_cast<uint64_t>(t.tv_nsec / 100);
}

// Volatile sig_atomic_t, so the write made in the signal handler is seen by interrupted().
volatile sig_atomic_t gInterrupted = 0;

PathInfo described(const struct stat& st) {
  PathInfo info;
  info.exists = true;
  info.isFolder = S_ISDIR(st.st_mode);
  info.isFile = S_ISREG(st.st_mode);
  info.size = static_cast<uint64_t>(st.st_size);
  info.accessTime = fileTime(st.st_atim);
  info.writeTime = fileTime(st.st_mtim);
  // Only ordinary files get an id; the others keep the all-zero one.
  if (info.isFile) info.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return info;
}

}  // namespace

PathInfo inspect(const std::u16string& path) {
  const std::string p = qav::toUtf8(path);
  struct stat st;
  // lstat first, so that a link is seen as a link; a path that cannot be looked at gives an
  // all-default PathInfo.
  if (lstat(p.c_str(), &st) != 0) return {};
  const bool link = S_ISLNK(st.st_mode);
  // stat then describes what the link points to; a dangling link is reported with isLink but not
  // exists.
  if (link && stat(p.c_str(), &st) != 0) return {.isLink = true};  // a dangling link
  PathInfo info = described(st);
  info.isLink = link;
  return info;
}

bool listFolder(const std::u16string& folder, std::vector<FolderItem>& items) {
  std::string path = qav::toUtf8(folder);
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  // Ensures the folder's path and an item's name join into a path.
  if (path.back() != '/') path += '/';
  bool ok = true;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // lstat: a link is the link, never what it points to.
    struct stat st;
    // The first item that cannot be looked at ends the listing with false; the items already
    // pushed stay in `items`.
    if (lstat((path + name).c_str(), &st) != 0) {
      ok = false;
      break;
    }
    FolderItem item{qav::fromUtf8(name), described(st)};
    // A link keeps only exists and isLink, so neither its size nor its times are those of its
    // target.
    if (S_ISLNK(st.st_mode)) item.info = {.exists = true, .isLink = true};
    items.push_back(std::move(item));
  }
  closedir(d);
  return ok;
}

SourceOpen openSource(const std::u16string& path, const qav::FileId& listed, qav::FileHandle& file,
                      uint64_t& size) {
  file = nullptr;
  std::u16string p = path;
  for (char16_t& c : p)
    if (c == u'\\') c = u'/';  // the engine's separator
  // O_NOFOLLOW: a link put where the listed file was fails with ELOOP.
  const int f = ::open(qav::toUtf8(p).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (f < 0)
    return errno == ENOENT || errno == ENOTDIR ? SourceOpen::Missing
           : errno == ELOOP                    ? SourceOpen::Replaced
                                               : SourceOpen::Failed;
  struct stat st;
  SourceOpen r = SourceOpen::Ok;
  if (fstat(f, &st) != 0)
    r = SourceOpen::Failed;
  else if (!S_ISREG(st.st_mode) ||
           (!(listed == qav::FileId{}) &&
            !(listed == qav::FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)})))
    r = SourceOpen::Replaced;
  if (r != SourceOpen::Ok) {
    ::close(f);
    return r;
  }
  fcntl(f, F_SETFL, fcntl(f, F_GETFL) & ~O_NONBLOCK);  // only for the open of a pipe
  posix_fadvise(f, 0, 0, POSIX_FADV_SEQUENTIAL);
  size = static_cast<uint64_t>(st.st_size);
  // The descriptor is stored plus one, so that descriptor 0 is not a null handle.
  file = reinterpret_cast<qav::FileHandle>(static_cast<intptr_t>(f) + 1);
  return SourceOpen::Ok;
}

std::u16string fullPath(const std::u16string& path) {
  // realpath allocates the result with malloc, which is why it is freed after the copy.
  char* resolved = realpath(qav::toUtf8(path).c_str(), nullptr);
  if (!resolved) return path;
  const std::u16string full = qav::fromUtf8(resolved);
  free(resolved);
  return full;
}

bool makeFolders(const std::u16string& folder) {
  const std::string p = qav::toUtf8(folder);
  // Starting at 1 skips the empty part before a leading "/": "/a/b" makes "/a" and then "/a/b".
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '/') continue;
    const std::string part = p.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  // EEXIST is also returned when a file stands there, so only this final check tells whether a
  // folder exists.
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::u16string absolutePath(const std::u16string& path) { return path; }

bool isSeparator(char16_t c) { return c == u'/'; }
char16_t separator() { return u'/'; }

bool stderrIsTerminal() { return isatty(2) != 0; }

void writeText(bool toStderr, const std::string& utf8) {
  FILE* f = toStderr ? stderr : stdout;
  std::fwrite(utf8.data(), 1, utf8.size(), f);
  std::fflush(f);
}

void catchInterrupts() {
  struct sigaction sa = {};
  sa.sa_handler = [](int) { gInterrupted = 1; };
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool interrupted() { return gInterrupted != 0; }

// Reads in 256 KiB blocks; fread returning 0 ends the loop both at the end of the file and on an
// error, which ferror then tells apart.
bool sha256File(const std::u16string& path, uint8_t (&digest)[32]) {
  FILE* f = std::fopen(qav::toUtf8(path).c_str(), "rb");
  if (!f) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
  std::vector<unsigned char> buffer(256 * 1024);
  while (ok) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
    if (got == 0) break;
    ok = EVP_DigestUpdate(ctx, buffer.data(), got) == 1;
  }
  unsigned int size = 0;
  ok = ok && !std::ferror(f) && EVP_DigestFinal_ex(ctx, digest, &size) == 1 && size == 32;
  EVP_MD_CTX_free(ctx);
  std::fclose(f);
  return ok;
}

std::string builtInStubImage(bool) { return {}; }

// readlink does not end the text with a NUL, so only its `n` bytes are used; the result keeps the
// last "/".
std::u16string programFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string p(buf, static_cast<size_t>(n));
  return qav::fromUtf8(p.substr(0, p.rfind('/') + 1));
}

}  // namespace qavpack
