// Data the test suites build the same way: the version the programs under
// test carry, a header as qav writes it, a version-resource block, and xz
// streams coded otherwise than the packers code them.
// Header-only and portable: the core's tests, the Windows tests and the fuzz
// seeds share it.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <lzma.h>

#include "archive.h"

namespace qav::testdata {

// The version of the built programs (the release the update tests serve is
// one revision later). The text also as a macro, to join wide literals:
// L"v" QAV_TEST_VERSION.
#define QAV_TEST_VERSION "4.4.13"
inline constexpr int16_t kMajor = 4, kMinor = 4, kRevision = 13;
inline constexpr char16_t kVersionText[] = u"" QAV_TEST_VERSION;

// A header as qav writes it: the magic, the programs' version, the kind; no
// entries and every setting at its default.
inline ArchiveHeader qavHeader(int32_t kind = kPlainArchive) {
  ArchiveHeader h;
  h.magic = u"QAV";
  h.versionMajor = kMajor;
  h.versionMinor = kMinor;
  h.versionRevision = kRevision;
  h.outputKind = kind;
  return h;
}

// A little-endian number of `width` bytes, for records built by hand.
inline std::string le(uint64_t v, int width) {
  std::string s;
  for (int i = 0; i < width; ++i, v >>= 8) s.push_back(static_cast<char>(v & 0xFF));
  return s;
}

// ---- program images ----

// A PE32+ image of one section whose raw data runs from 0x200 to `end`, filled
// with `fill` and ending with a zero byte: a stub image's shape at any size.
inline std::string peImage(uint32_t end, char fill = 'i') {
  std::string image = "MZ" + std::string(0x3A, '\0') + le(0x40, 4);
  image += "PE" + std::string(2, '\0') + le(0x8664, 2) + le(1, 2) + std::string(12, '\0') +
           le(240, 2) + le(0x22, 2);
  image += le(0x20B, 2) + std::string(106, '\0') + le(16, 4) + std::string(16 * 8, '\0');
  image += std::string(".text\0\0\0", 8) + le(end - 0x200, 4) + le(0x1000, 4) +
           le(end - 0x200, 4) + le(0x200, 4) + std::string(16, '\0');
  image.resize(0x200, '\0');
  image.resize(end, fill);
  image.back() = '\0';
  return image;
}

// ---- version resources (VS_VERSIONINFO), as a program file carries them ----

inline void put16(std::string& b, uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}
inline void pad4(std::string& b) {
  while (b.size() % 4) b += '\0';
}
// A text as UTF-16 with its terminating zero.
inline std::string utf16z(const std::u16string& s) {
  std::string b;
  for (char16_t c : s) put16(b, c);
  put16(b, 0);
  return b;
}
// One node: length, value length, type, key, padding, value, padding, children.
inline std::string versionNode(const std::u16string& key, const std::string& value, bool text,
                               const std::string& children = {}) {
  std::string b(6, '\0');
  for (char16_t c : key) put16(b, c);
  put16(b, 0);
  pad4(b);
  b += value;
  pad4(b);
  b += children;
  b[0] = static_cast<char>(b.size() & 0xFF);
  b[1] = static_cast<char>(b.size() >> 8);
  const size_t count = text ? value.size() / 2 : value.size();
  b[2] = static_cast<char>(count & 0xFF);
  b[3] = static_cast<char>(count >> 8);
  b[4] = text ? 1 : 0;
  return b;
}
// A whole block: the fixed file version kMajor.kMinor.kRevision, the string
// table 040404b0 with these texts, and (when asked) the translation list.
inline std::string versionResource(
    const std::vector<std::pair<std::u16string, std::u16string>>& strings, bool translation) {
  std::string fixed;
  const uint32_t words[] = {0xFEEF04BDu, 0x00010000u,
                            static_cast<uint32_t>(kMajor) << 16 | static_cast<uint32_t>(kMinor),
                            static_cast<uint32_t>(kRevision) << 16};
  for (uint32_t v : words)
    for (int i = 0; i < 4; ++i) fixed += static_cast<char>(v >> (8 * i) & 0xFF);
  fixed.append(52 - 16, '\0');
  std::string texts;
  for (const auto& [key, value] : strings) texts += versionNode(key, utf16z(value), true);
  std::string children =
      versionNode(u"StringFileInfo", "", false, versionNode(u"040404b0", "", false, texts));
  if (translation)
    children += versionNode(u"VarFileInfo", "", false,
                            versionNode(u"Translation", "\x04\x04\xb0\x04", false));
  return versionNode(u"VS_VERSION_INFO", fixed, false, children);
}

// An xz stream of `data` with CRC-32 checks: `filter` (none: LZMA_VLI_UNKNOWN)
// before LZMA2, each block's sizes in its header as the packers write them,
// or without them (`sizes` false) as a single-threaded encoder writes.
inline std::string xzStream(const std::string& data, lzma_vli filter, bool sizes = true) {
  lzma_options_lzma lz;
  lzma_lzma_preset(&lz, 1);
  lzma_options_delta delta{};
  delta.type = LZMA_DELTA_TYPE_BYTE;
  delta.dist = 1;
  lzma_filter filters[3];
  int n = 0;
  if (filter != LZMA_VLI_UNKNOWN)
    filters[n++] = {filter, filter == LZMA_FILTER_DELTA ? static_cast<void*>(&delta) : nullptr};
  filters[n++] = {LZMA_FILTER_LZMA2, &lz};
  filters[n] = {LZMA_VLI_UNKNOWN, nullptr};
  std::string out(data.size() + 65536, '\0');
  const auto in = reinterpret_cast<const uint8_t*>(data.data());
  size_t size = 0;
  if (sizes) {
    if (lzma_stream_buffer_encode(filters, LZMA_CHECK_CRC32, nullptr, in, data.size(),
                                  reinterpret_cast<uint8_t*>(out.data()), &size,
                                  out.size()) != LZMA_OK)
      return {};
  } else {
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_stream_encoder(&s, filters, LZMA_CHECK_CRC32) != LZMA_OK) return {};
    s.next_in = in;
    s.avail_in = data.size();
    s.next_out = reinterpret_cast<uint8_t*>(out.data());
    s.avail_out = out.size();
    lzma_ret r;
    while ((r = lzma_code(&s, LZMA_FINISH)) == LZMA_OK) {
    }
    size = r == LZMA_STREAM_END ? static_cast<size_t>(s.total_out) : 0;
    lzma_end(&s);
  }
  out.resize(size);
  return out;
}

}  // namespace qav::testdata
