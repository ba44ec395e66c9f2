// The compressed restore path: a valid compressed header (whose check no
// mutation would keep) built from the input's first bytes, and the rest of
// the input as its data stream.
#include <string>

#include "restore_check.h"

QAV_FUZZ_TARGET(restore_xz) {
  // Byte 0: entry count 1..4; then per entry two bytes of size, the top bit of
  // the first asking for an absurd 4 GiB - 1 instead.
  if (size < 1) return;
  const size_t count = 1 + data[0] % 4;
  if (size < 1 + 2 * count) return;
  qav::ArchiveHeader h;
  h.magic = u"QAV";
  h.compressed = true;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t hi = data[1 + 2 * i], lo = data[2 + 2 * i];
    const uint64_t bytes = hi & 0x80 ? 0xFFFFFFFFu : (hi << 8 | lo);
    h.entries.push_back({u"f" + std::u16string(1, static_cast<char16_t>(u'0' + i)), 0,
                         static_cast<uint32_t>(bytes), 0, 0, 0});
  }
  qav::StringOutStream out;
  if (!qav::writeHeader(out, h).ok()) return;
  const size_t used = 1 + 2 * count;
  out.str().append(reinterpret_cast<const char*>(data) + used, size - used);
  const std::string& bytes = out.str();
  qav::fuzz::restoreAndCheck(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
