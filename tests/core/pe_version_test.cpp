/*
 * Tests the version-resource reader on a real stub image loaded from QAV_OLD_STUB, then on
 * truncated and patched copies of it. readImageVersion fills a VersionInfo with four version
 * numbers, a product name and a list of formats. It returns false when it cannot read those within
 * the given size.
 */
#include "pe_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_data.h"

namespace {

// The installer stub 4.4.0.5 (tests/old_programs), a real image to read.
std::string oldStub() {
  // Reads the whole file as bytes. A missing file gives an empty string, which the size assertion
  // then reports.
  std::ifstream f(QAV_OLD_STUB, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string le32(uint32_t v) { return qav::testdata::le(v, 4); }

TEST(PeVersion, ReadsAStubsVersionResource) {
  const std::string image = oldStub();
  ASSERT_EQ(image.size(), 114688u) << QAV_OLD_STUB;
  qav::VersionInfo v;
  ASSERT_TRUE(qav::readImageVersion(image.data(), image.size(), v));
  EXPECT_EQ((std::vector<int>{v.major, v.minor, v.revision, v.build}), (std::vector<int>{4, 4, 0, 5}));
  EXPECT_EQ(v.productName, u"QAV 自解執行檔");
  EXPECT_EQ(v.formats, u"") << "built before stubs listed the formats they read";
}

TEST(PeVersion, DamagedImagesAreRefusedWithinTheirBounds) {
  const std::string image = oldStub();
  ASSERT_FALSE(image.empty());
  // Every cut: never a read past the end, and a version only from an image
  // that still holds its resource tree.
  size_t shortestRead = image.size();
  // Every 97th length is tried as a truncated image. Any cut that still reads must give the real
  // revision, 0.
  for (size_t cut = 0; cut < image.size(); cut += 97) {
    qav::VersionInfo v;
    if (qav::readImageVersion(image.data(), cut, v)) {
      EXPECT_EQ(v.revision, 0);
      shortestRead = std::min(shortestRead, cut);
    }
  }
  // A successful read from a cut under half the file would mean the reader found data outside its
  // bounds.
  EXPECT_GT(shortestRead, image.size() / 2) << "read from an image cut before its resources";

  // e_lfanew is read as a little-endian 16-bit offset from 0x3C.
  const size_t pe = static_cast<unsigned char>(image[0x3C]) | static_cast<unsigned char>(image[0x3D]) << 8;
  // 24 bytes cover the signature and file header. 112 is where the data directories begin in a
  // PE32+ optional header, and index 2 is the resource directory.
  const size_t resourceDirectory = pe + 24 + 112 + 2 * 8;  // PE32+
  const struct {
    const char* what;
    size_t at;
    std::string bytes;  // written over the image there
  } damage[] = {
      {"PE header past the end", 0x3C, le32(0xFFFFFFF0u)},
      {"no PE signature", pe, "PX"},
      {"no sections", pe + 6, std::string(2, '\0')},
      {"resource tree outside every section", resourceDirectory, le32(0x7FFFFFF0u)},
      {"resource tree longer than the file", resourceDirectory + 4, le32(0xFFFFFFF0u)},
  };
  for (const auto& d : damage) {
    SCOPED_TRACE(d.what);
    std::string bad = image;
    // Each damage patches a copy of the intact image, so only one field differs per case.
    bad.replace(d.at, d.bytes.size(), d.bytes);
    qav::VersionInfo v;
    EXPECT_FALSE(qav::readImageVersion(bad.data(), bad.size(), v));
  }
}

}  // namespace
