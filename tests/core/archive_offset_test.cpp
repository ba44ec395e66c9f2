// Where the archive starts in an executable container: one byte before the end
// of the stub image in front of it, as that image's own section table says;
// and the offset behind the flat image, 114687, for a head that is no image.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "archive.h"
#include "test_data.h"

namespace {

using qav::testdata::le;
using qav::testdata::peImage;

uint64_t offsetOf(const std::string& file) {
  // An exact-length copy, so that a read past the end is a read past the file.
  qav::MemoryImage m{file.data(), file.size()};
  return qav::imageArchiveOffset(qav::MemoryImage::readAt, &m, m.size);
}

std::string slurp(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string patched(std::string s, size_t at, const std::string& bytes) {
  return s.replace(at, bytes.size(), bytes);
}

// Where peImage keeps its fields: "PE" at 0x40, the section table at 0x148.
constexpr size_t kSections = 0x46, kOptionalSize = 0x54, kRawSize = 0x158, kRawAt = 0x15C;

TEST(ArchiveOffset, OneByteBeforeTheEndOfTheImagesSections) {
  const std::string full = peImage(3 * 512);
  const std::string archive = "\x03\x00QAV and more";
  const struct {
    const char* what;
    std::string file;
    uint64_t offset;
  } cases[] = {
      {"an image of another size, with its archive", full.substr(0, 1535) + archive, 1535},
      {"the flat image's size", peImage(qav::kStubSize) + archive, qav::kArchiveOffset},
      {"the bare image: its own last byte", full, 1535},
      {"an image that is cut short", full.substr(0, 1000), qav::kArchiveOffset},
      {"a header cut inside the section table", full.substr(0, kRawAt + 2), qav::kArchiveOffset},
      {"a section table past the end", patched(full, kOptionalSize, le(0xFFF0, 2)), qav::kArchiveOffset},
      {"a section's end past 32 bits", patched(full, kRawSize, le(0xFFFFFFFF, 4)), qav::kArchiveOffset},
      {"a section's start past 32 bits", patched(full, kRawAt, le(0xFFFFFF00, 4)), qav::kArchiveOffset},
      {"no sections", patched(full, kSections, le(0, 2)), qav::kArchiveOffset},
      {"more sections than a loader takes", patched(full, kSections, le(0xFFFF, 2)), qav::kArchiveOffset},
      {"sections without raw data", patched(full, kRawSize, le(0, 4)), qav::kArchiveOffset},
      {"the PE header past the end", patched(full, 0x3C, le(0xFFFFFFF0, 4)), qav::kArchiveOffset},
      {"not a PE file", std::string(200000, 'x'), qav::kArchiveOffset},
      {"a plain archive named .exe", archive, qav::kArchiveOffset},
      {"nothing", "", qav::kArchiveOffset},
  };
  for (const auto& c : cases) EXPECT_EQ(offsetOf(c.file), c.offset) << c.what;
}

TEST(ArchiveOffset, RealStubImages) {
  // The stub of 4.4.13, in users' hands: every container made so far.
  const std::string old = slurp(QAV_OLD_STUB);
  ASSERT_EQ(old.size(), qav::kStubSize) << QAV_OLD_STUB;
  EXPECT_EQ(offsetOf(old + "archive"), qav::kArchiveOffset);
#ifdef QAV_BUILT_STUBS
  // The two images of this build (the Windows build's tests only).
  const std::string flat = slurp(QAV_BUILT_STUBS "/qavstub.exe");
  const std::string full = slurp(QAV_BUILT_STUBS "/qavstub_full.exe");
  ASSERT_EQ(flat.size(), qav::kStubSize);
  EXPECT_EQ(offsetOf(flat), qav::kArchiveOffset);
  EXPECT_LE(full.size(), qav::kMaxFullImageSize);
  EXPECT_EQ(full.size() % 512, 0u);
  EXPECT_EQ(full.back(), '\0');
  EXPECT_EQ(offsetOf(full + "archive"), full.size() - 1);
#endif
}

}  // namespace
