// The stub image's section table on hostile heads (any ".exe" handed to a
// reader): the walk reads only inside the file, and the archive it finds
// starts inside it, or at the flat image's offset when the head is no image.
#include <memory>

#include "archive.h"
#include "fuzz_target.h"

QAV_FUZZ_TARGET(archive_offset) {
  // A copy of exactly the input's length, so that any read past it is seen.
  std::unique_ptr<uint8_t[]> file(new uint8_t[size ? size : 1]);
  for (size_t i = 0; i < size; ++i) file[i] = data[i];
  qav::MemoryImage m{file.get(), size};
  const uint64_t at = qav::imageArchiveOffset(qav::MemoryImage::readAt, &m, size);
  QAV_FUZZ_CHECK(at == qav::kArchiveOffset || at < size);
}
