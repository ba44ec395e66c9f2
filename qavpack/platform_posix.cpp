// The Linux half of qavpack: the POSIX calls behind platform.h.
#include <dirent.h>
#include <limits.h>
#include <signal.h>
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

uint64_t fileTime(const timespec& t) {
  const int64_t secs = static_cast<int64_t>(t.tv_sec) + 11644473600ll;
  return secs < 0 ? 0 : static_cast<uint64_t>(secs) * 10000000 + static_cast<uint64_t>(t.tv_nsec / 100);
}

volatile sig_atomic_t gInterrupted = 0;

}  // namespace

PathInfo inspect(const std::u16string& path) {
  PathInfo info;
  const std::string p = qav::toUtf8(path);
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return info;
  info.isLink = S_ISLNK(st.st_mode);
  if (info.isLink && stat(p.c_str(), &st) != 0) return info;  // a dangling link
  info.exists = true;
  info.isFolder = S_ISDIR(st.st_mode);
  info.isFile = S_ISREG(st.st_mode);
  info.size = static_cast<uint64_t>(st.st_size);
  info.accessTime = fileTime(st.st_atim);
  info.writeTime = fileTime(st.st_mtim);
  return info;
}

bool listFolder(const std::u16string& folder, std::vector<FolderItem>& items) {
  DIR* d = opendir(qav::toUtf8(folder).c_str());
  if (!d) return false;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    items.push_back({qav::fromUtf8(name), false});
  }
  closedir(d);
  return true;
}

bool makeFolders(const std::u16string& folder) {
  const std::string p = qav::toUtf8(folder);
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '/') continue;
    const std::string part = p.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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

std::string builtInStubImage() { return {}; }

std::u16string programFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string p(buf, static_cast<size_t>(n));
  return qav::fromUtf8(p.substr(0, p.rfind('/') + 1));
}

}  // namespace qavpack
