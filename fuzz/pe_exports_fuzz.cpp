// A component's export table on hostile images: the search for a name reads
// only inside them.
#include <memory>

#include "fuzz_target.h"
#include "pe_exports.h"

QAV_FUZZ_TARGET(pe_exports) {
  // A copy of exactly the input's length, so that any read past it is seen.
  std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
  for (size_t i = 0; i < size; ++i) image[i] = data[i];
  qav::MemoryImage m{image.get(), size};
  qav::PeImage pe(&qav::MemoryImage::readAt, &m, size);
  if (pe.open()) qav::exportsName(pe, "DllRegisterServer");
  qav::imageMachine(pe);
}
