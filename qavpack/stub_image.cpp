/*
 * Finds the stub image an .exe container starts with and checks it before packing. When no file is
 * named, loadStub takes the built-in image, else the first default file that exists. A named file
 * is read as given. Either file is read whole within qav::kMaxFullImageSize and its shape tested
 * with isStubImage. stubReads then reads the image's version resource to refuse a QAV stub that
 * would not open the container's format.
 */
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

// Returns false when the file cannot be opened, is larger than limit or reads short. The size is
// checked before bytes grows, so an oversized file costs no memory.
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

// The two images the Windows build makes: the flat one reads flat containers
// alone, the full one every container.
const char* imageName(bool full) { return full ? "qavstub_full.exe" : "qavstub.exe"; }

// Where to look when --stub is not given (after the image built in).
std::vector<std::u16string> defaultStubFiles(bool full) {
  std::vector<std::u16string> files = {programFolder() + fromUtf8(imageName(full))};
#if defined(QAVPACK_STUB_IMAGE) && defined(QAVPACK_STUB_FULL_IMAGE)
  files.push_back(fromUtf8(full ? QAVPACK_STUB_FULL_IMAGE : QAVPACK_STUB_IMAGE));
#endif
  return files;
}

}  // namespace

bool isStubImage(const std::string& image) {
  // The size test comes first, so image[0], image[1] and back() are read only when there are at
  // least two bytes.
  if (image.size() > qav::kMaxFullImageSize || image.size() < 2 || image[0] != 'M' ||
      image[1] != 'Z' || image.back() != '\0')
    return false;
  // The readers find the archive over the last byte only when the image ends there.
  qav::MemoryImage m{image.data(), image.size()};
  // This holds only when the offset found from the whole image is its last index, for example 4095
  // for a 4096-byte image.
  return qav::imageArchiveOffset(qav::MemoryImage::readAt, &m, m.size) + 1 == image.size();
}

std::optional<Failure> loadStub(const std::string& given, bool full, std::string& image,
                                std::string& from) {
  if (given.empty()) {
    image = builtInStubImage(full);
    // An empty built-in image falls through to the files.
    if (!image.empty()) return std::nullopt;
  }
  const std::vector<std::u16string> candidates =
      given.empty() ? defaultStubFiles(full) : std::vector<std::u16string>{fromUtf8(given)};
  for (const std::u16string& path : candidates) {
    // A named file that is missing fails with kMissing; a missing default file just moves on to
    // the next candidate.
    if (!inspect(path).exists) {
      if (!given.empty()) return Failure{kMissing, given + ": no such file"};
      continue;
    }
    from = toUtf8(path);
    // The first file that exists decides: a bad one is refused without trying the later
    // candidates.
    if (!readWhole(path, image, qav::kMaxFullImageSize) || !isStubImage(image))
      return Failure{kNoStub, from +
                                  ": not an installer stub image (a program of at most 262144 "
                                  "bytes whose sections end with its last byte, a zero)"};
    return std::nullopt;
  }
  return Failure{kNoStub, std::string("no installer stub image for an .exe container: build the "
                                      "Windows programs (build/win/") +
                              imageName(full) + ") or name the stub with --stub FILE"};
}

std::optional<Failure> stubReads(const std::string& image, const std::string& from,
                                 const qav::ArchiveHeader& header) {
  const bool tree = qav::needsTree(header);
  // Every stub reads a flat, stored container, so there is nothing to check.
  if (!tree && !header.compressed) return std::nullopt;
  qav::VersionInfo v;
  // With no readable version resource, or another product's name, there is nothing to check.
  if (!qav::readImageVersion(image.data(), image.size(), v) || v.productName != u"QAV 自解執行檔")
    return std::nullopt;
  // The needed format is listed, so this stub reads the container.
  if (v.formats.find(tree ? u"TQAV" : u"ZQAV") != std::u16string::npos) return std::nullopt;
  // Today's flat image lists its one format: it leaves the rest to the full one.
  if (!v.formats.empty())
    return Failure{kNoStub, from + ": this installer stub reads flat containers only; this " +
                                (tree ? "tree" : "compressed") + " container needs the full image, " +
                                imageName(true)};
  // An empty formats list marks an older stub, which the message names by its four-part version.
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
