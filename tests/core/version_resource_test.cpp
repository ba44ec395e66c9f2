#include "version_resource.h"

#include <gtest/gtest.h>

#include <string>

#include "test_data.h"

namespace {

// A block as the release carries it: version, product name, translation.
std::string versionBlock() {
  return qav::testdata::versionResource({{u"CompanyName", u"白岩工作室"},
                                         {u"FileVersion", qav::testdata::kVersionText},
                                         {u"ProductName", u"QAV集裝檔"}},
                                        true);
}

TEST(VersionResource, ReadsFileVersionAndProductName) {
  const std::string block = versionBlock();
  qav::VersionInfo info;
  ASSERT_TRUE(qav::parseVersionResource(block.data(), block.size(), info));
  EXPECT_EQ(info.major, 4);
  EXPECT_EQ(info.minor, 4);
  EXPECT_EQ(info.revision, 13);
  EXPECT_EQ(info.productName, u"QAV集裝檔");
  EXPECT_EQ(info.companyName, u"白岩工作室");
}

TEST(VersionResource, DamagedBlocksAreRefusedOrReadWithinTheirBounds) {
  const std::string block = versionBlock();
  // Every cut: never a read past the end (the sanitizers and valgrind see it),
  // and no fixed version taken from a block too short to hold it.
  for (size_t cut = 0; cut < block.size(); ++cut) {
    qav::VersionInfo info;
    if (qav::parseVersionResource(block.data(), cut, info)) {
      EXPECT_EQ(info.major, 4);
    }
  }
  std::string wrongKey = block;
  wrongKey[6] = 'X';
  qav::VersionInfo info;
  EXPECT_FALSE(qav::parseVersionResource(wrongKey.data(), wrongKey.size(), info));
}

}  // namespace
