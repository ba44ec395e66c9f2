#include "uninstall_cmdline.h"

#include <gtest/gtest.h>

namespace {

TEST(UninstallArgs, OnlyKnownSwitchesAreValid) {
  struct Case {
    std::u16string args;
    bool valid, quiet, copy;
    uint32_t starter;
  };
  const std::u16string d = u"0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";
  const Case cases[] = {
      {u"", true, false, false, 0},
      {u"/quiet", true, true, false, 0},
      {u"  /QUIET  ", true, true, false, 0},
      {u"/run 42 8 " + d, true, false, true, 42},
      {u"/run 4294967295 4294967295 " + d + u" /quiet", true, true, true, 4294967295u},
      // Anything else is refused, never taken for a plain run.
      {u"/S", true, true, false, 0},
      {u"/S /quiet", false, true, false, 0},
      {u"/quiet /quiet", false, true, false, 0},
      {u"/quietly", false, false, false, 0},
      {u"x", false, false, false, 0},
      {u"/quiet /run 1 2 " + d, false, true, false, 0},
      // The copy's switch never goes without the checked record's identity.
      {u"/run 0", false, false, false, 0},
      {u"/run 0 /quiet", false, false, false, 0},
      {u"/run 1 " + d, false, false, false, 0},  // no token
      {u"/run 1 " + d + u" 2", false, false, false, 0},
      {u"/run 1 2 " + d + u" /quiet", true, true, true, 1},
      {u"/run 1 4294967296 " + d, false, false, false, 0},
      {u"/run 4294967296 2 " + d, false, false, false, 0},
      {u"/run -1 2 " + d, false, false, false, 0},
      {u"/run 1 2 " + d.substr(1), false, false, false, 0},
      {u"/run 1 2 " + d.substr(1) + u"g", false, false, false, 0},
      {u"/run 1 2 " + d + u" x", false, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args.begin(), c.args.end()));
    const qav::UninstallArgs a = qav::parseUninstallArgs(c.args);
    EXPECT_EQ(a.valid, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(a.quiet, c.quiet);
    EXPECT_EQ(a.copy, c.copy);
    EXPECT_EQ(a.starter, c.starter);
  }
  // The copy's arguments read back, the digest in lower case.
  for (const bool quiet : {false, true}) {
    const qav::UninstallArgs a = qav::parseUninstallArgs(qav::copyArguments(7, 9, d, quiet));
    EXPECT_TRUE(a.valid && a.copy);
    EXPECT_EQ(a.quiet, quiet);
    EXPECT_EQ(a.starter, 7u);
    EXPECT_EQ(a.token, 9u);
    EXPECT_EQ(a.digest, u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  }
}

}  // namespace
