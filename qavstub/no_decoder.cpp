// The flat stub image reads flat containers alone: no decoder, so that it
// links none (in place of common/core/compression.cpp).
#include "compression.h"

namespace qav {

std::unique_ptr<Decompressor> makeDecompressor(InStream&) { return nullptr; }

}  // namespace qav
