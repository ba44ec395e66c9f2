// The version-resource parser on hostile blocks: it reads only inside them.
#include <memory>

#include "fuzz_target.h"
#include "version_resource.h"

QAV_FUZZ_TARGET(version_resource) {
  // A copy of exactly the input's length, so that any read past it is seen.
  std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
  for (size_t i = 0; i < size; ++i) block[i] = data[i];
  qav::VersionInfo info;
  if (qav::parseVersionResource(block.get(), size, info))
    QAV_FUZZ_CHECK(info.productName.size() * 2 <= size);
}
