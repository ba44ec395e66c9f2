// A program image's version resource on hostile images (a stub named to
// qavpack): the walk through the PE resource tree reads only inside them.
#include <memory>

#include "fuzz_target.h"
#include "pe_version.h"

QAV_FUZZ_TARGET(pe_version) {
  // A copy of exactly the input's length, so that any read past it is seen.
  std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
  for (size_t i = 0; i < size; ++i) image[i] = data[i];
  qav::VersionInfo info;
  if (qav::readImageVersion(image.get(), size, info))
    QAV_FUZZ_CHECK(info.productName.size() * 2 <= size);
}
