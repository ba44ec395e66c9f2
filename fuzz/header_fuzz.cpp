// The header reader on hostile bytes, at both offsets: from a memory stream at
// offset 0, and through the engine from offset 114687 of a file whose first
// bytes stand for the stub image. Whatever it accepts, the writer must write
// again and the reader read back the same.
#include <fcntl.h>
#include <unistd.h>

#include "archive.h"
#include "engine.h"
#include "fuzz_target.h"
#include "utf8.h"

namespace {

bool sameButPositions(qav::ArchiveHeader a, qav::ArchiveHeader b) {
  if (a.entries.size() != b.entries.size()) return false;
  for (size_t i = 0; i < a.entries.size(); ++i) a.entries[i].position = b.entries[i].position;
  return a == b;
}

}  // namespace

QAV_FUZZ_TARGET(header) {
  qav::MemoryInStream in(data, size);
  qav::ArchiveHeader first;
  const qav::ArchiveError e = qav::readHeader(in, first);
  if (e.ok()) {
    QAV_FUZZ_CHECK(first.magic == u"QAV");
    QAV_FUZZ_CHECK(!first.entries.empty());
    uint64_t data = 0;
    for (const qav::ArchiveEntry& entry : first.entries) data += entry.size;
    QAV_FUZZ_CHECK(data <= in.remaining());
    qav::StringOutStream out;
    if (qav::writeHeader(out, first).ok()) {
      const std::string bytes = out.str() + std::string(static_cast<size_t>(data), '\0');
      qav::MemoryInStream again(bytes);
      qav::ArchiveHeader second;
      QAV_FUZZ_CHECK(qav::readHeader(again, second).ok());
      QAV_FUZZ_CHECK(sameButPositions(first, second));
    }
  }

  // The same bytes behind a stand-in stub image, read by the engine as the
  // installer reads its own file. It must judge them as the reader did.
  const std::string path = qav::fuzz::scratchFolder() + "/header.exe";
  const int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  QAV_FUZZ_CHECK(f >= 0);
  const ssize_t written = ::pwrite(f, data, size, qav::kArchiveOffset);
  if (size == 0) QAV_FUZZ_CHECK(::ftruncate(f, qav::kArchiveOffset) == 0);
  ::close(f);
  QAV_FUZZ_CHECK(written == static_cast<ssize_t>(size));
  qav::Engine engine;
  qav::ArchiveHeader viaEngine;
  const qav::EngineError ee = engine.openArchive(qav::platformFileSystem(), qav::fromUtf8(path),
                                                 qav::kArchiveOffset, viaEngine);
  QAV_FUZZ_CHECK(ee.ok() == e.ok());
  if (ee.ok()) QAV_FUZZ_CHECK(viaEngine == first);
  else QAV_FUZZ_CHECK(ee.archive.code == e.code);
}
