#include "container.h"

#include <algorithm>

#include "file_system.h"
#include "platform.h"
#include "utf8.h"

namespace qavpack {
namespace {

using qav::toUtf8;

// A container read from the start of its header, through the engines' file system.
class ContainerStream final : public qav::InStream {
 public:
  ~ContainerStream() override {
    if (file_) fs_.close(file_);
  }
  bool open(const std::u16string& path) {
    return fs_.openRead(path, file_, size_) == qav::FsResult::Ok;
  }
  bool seek(uint64_t offset) {
    if (offset > size_ || fs_.seek(file_, offset) != qav::FsResult::Ok) return false;
    pos_ = offset;
    return true;
  }
  bool read(void* dst, size_t n) override {
    size_t got = 0;
    if (n > remaining() || fs_.read(file_, dst, n, got) != qav::FsResult::Ok || got != n)
      return false;
    pos_ += n;
    return true;
  }
  uint64_t remaining() const override { return size_ - pos_; }
  // Where the archive starts: behind the stub image for an ".exe" name.
  uint64_t archiveOffset(const std::u16string& path) {
    return qav::isExecutableName(path) ? qav::imageArchiveOffset(readAt, this, size_) : 0;
  }

 private:
  static bool readAt(void* self, uint64_t offset, void* dst, size_t n) {
    ContainerStream& in = *static_cast<ContainerStream*>(self);
    return in.seek(offset) && in.read(dst, n);
  }
  qav::FileSystem& fs_ = qav::platformFileSystem();
  qav::FileHandle file_ = nullptr;
  uint64_t size_ = 0, pos_ = 0;
};

// The Authenticode table of the executable in front of the container, if it
// covers the whole file.
std::optional<qav::PeSignature> signatureOf(ContainerStream& in, uint64_t offset) {
  std::string head(4096, '\0');
  const uint64_t end = in.remaining();
  qav::PeSignature sig;
  if (in.seek(0) && in.read(head.data(), head.size()) &&
      qav::locateSignature(head.data(), head.size(), sig) && qav::carriesSignature(sig, offset + end))
    return sig;
  return std::nullopt;
}

// An uninstaller carries its record where a container has its archive; the
// stream stands at o.offset.
std::optional<Failure> readRecordIfThere(ContainerStream& in, const std::u16string& path, Opened& o) {
  char marker[4];
  if (!(in.remaining() >= 4 && in.read(marker, 4) &&
        std::equal(marker, marker + 4, qav::kUninstallMarker)))
    return std::nullopt;
  in.seek(o.offset);
  if (const qav::RecordError e = qav::readUninstallRecord(in, o.record); !e.ok())
    return recordFailure(e, path);
  o.isUninstaller = true;
  return std::nullopt;
}

std::optional<Failure> readArchive(ContainerStream& in, const std::u16string& path, Opened& o) {
  if (const qav::ArchiveError e = qav::readHeader(in, o.header); !e.ok())
    return archiveFailure(e, path);
  for (const qav::ArchiveEntry& entry : o.header.entries) o.dataBytes += entry.size;
  if (o.header.compressed) {
    o.storedBytes = in.remaining();
  } else {
    o.storedBytes = o.dataBytes;
    o.trailing = in.remaining() - o.dataBytes;  // the reader checked that the data is there
  }
  return std::nullopt;
}

}  // namespace

std::optional<Failure> openContainer(const std::u16string& path, Opened& o) {
  const PathInfo info = inspect(path);
  if (!info.exists) return Failure{kMissing, toUtf8(path) + ": no such file"};
  if (!info.isFile) return Failure{kUsage, toUtf8(path) + ": not an ordinary file"};
  ContainerStream in;
  if (!in.open(path)) return Failure{kIoError, toUtf8(path) + ": cannot open"};
  o.offset = in.archiveOffset(path);
  // Shorter than the stub image: not a container of ours.
  if (!in.seek(o.offset) || in.remaining() == 0)
    return Failure{kNotArchive, toUtf8(path) + ": not a QAV archive"};
  if (o.offset != 0) {
    o.signature = signatureOf(in, o.offset);
    if (!in.seek(o.offset)) return Failure{kIoError, toUtf8(path) + ": cannot read"};
    if (auto f = readRecordIfThere(in, path, o)) return f;
    if (o.isUninstaller) return std::nullopt;
    if (!in.seek(o.offset)) return Failure{kIoError, toUtf8(path) + ": cannot read"};
  }
  return readArchive(in, path, o);
}

std::optional<Failure> checkUninstaller(const std::u16string& path, Opened& o) {
  ContainerStream in;
  if (!qav::isExecutableName(path) || !in.open(path)) return std::nullopt;
  o.offset = in.archiveOffset(path);
  if (!in.seek(o.offset)) return std::nullopt;
  return readRecordIfThere(in, path, o);
}

}  // namespace qavpack
