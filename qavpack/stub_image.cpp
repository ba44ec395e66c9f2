#include "stub_image.h"

#include <vector>

#include "archive.h"
#include "file_system.h"
#include "pe_version.h"
#include "platform.h"
#include "utf8.h"

namespace qavpack {
namespace {

using qav::fromUtf8;
using qav::toUtf8;

bool readWhole(const std::u16string& path, std::string& bytes, uint64_t limit) {
  qav::FileSystem& fs = qav::platformFileSystem();
  qav::FileHandle f = nullptr;
  uint64_t size = 0;
  if (fs.openRead(path, f, size) != qav::FsResult::Ok) return false;
  bool ok = size <= limit;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    size_t got = 0;
    ok = fs.read(f, bytes.data(), bytes.size(), got) == qav::FsResult::Ok && got == bytes.size();
  }
  fs.close(f);
  return ok;
}

// Where to look when --stub is not given (after the image built in).
std::vector<std::u16string> defaultStubFiles() {
  std::vector<std::u16string> files = {programFolder() + u"qavstub.exe"};
#ifdef QAVPACK_STUB_IMAGE
  files.push_back(fromUtf8(QAVPACK_STUB_IMAGE));
#endif
  return files;
}

}  // namespace

bool isStubImage(const std::string& image) {
  return image.size() == qav::kStubSize && image[0] == 'M' && image[1] == 'Z' &&
         image.back() == '\0';
}

std::optional<Failure> loadStub(const std::string& given, std::string& image, std::string& from) {
  if (given.empty()) {
    image = builtInStubImage();
    if (!image.empty()) return std::nullopt;
  }
  const std::vector<std::u16string> candidates =
      given.empty() ? defaultStubFiles() : std::vector<std::u16string>{fromUtf8(given)};
  for (const std::u16string& path : candidates) {
    if (!inspect(path).exists) {
      if (!given.empty()) return Failure{kMissing, given + ": no such file"};
      continue;
    }
    from = toUtf8(path);
    if (!readWhole(path, image, qav::kStubSize) || !isStubImage(image))
      return Failure{kNoStub, from +
                                  ": not an installer stub image (a program of exactly 114688 "
                                  "bytes whose last byte is zero)"};
    return std::nullopt;
  }
  return Failure{kNoStub,
                 "no installer stub image for an .exe container: build the Windows programs "
                 "(build/win/qavstub.exe) or name the stub with --stub FILE"};
}

std::optional<Failure> stubReads(const std::string& image, const std::string& from,
                                 const qav::ArchiveHeader& header) {
  const bool tree = qav::needsTree(header);
  if (!tree && !header.compressed) return std::nullopt;
  qav::VersionInfo v;
  if (!qav::readImageVersion(image.data(), image.size(), v) || v.productName != u"QAV 自解執行檔")
    return std::nullopt;
  if (v.formats.find(tree ? u"TQAV" : u"ZQAV") != std::u16string::npos) return std::nullopt;
  const std::string version = std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                              std::to_string(v.revision) + "." + std::to_string(v.build);
  if (tree)
    return Failure{kNoStub, from + ": this installer stub (" + version +
                                ") predates containers with folders or names outside code page "
                                "950 and would refuse to install this one; use a stub that reads them"};
  return Failure{kNoStub, from + ": this installer stub (" + version +
                              ") predates compressed containers and would refuse to install "
                              "one; pack with --store, or use a stub that reads them"};
}

}  // namespace qavpack
