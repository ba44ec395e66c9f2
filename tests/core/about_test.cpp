/*
 * Tests the About helpers: the version label, the mailto link with an encoded subject and body,
 * and the turning of a stored value of a given type into text. Each test runs a table of cases
 * through one helper and compares the exact output.
 */
#include "about.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each part is printed as a plain decimal, so 13 stays 13 and 5 is not padded to 05.
TEST(About, VersionLabelHasNoLeadingZeros) {
  EXPECT_EQ(qav::aboutVersionLabel(4, 4, 13), u"版本：v4.4.13");
  EXPECT_EQ(qav::aboutVersionLabel(4, 4, 5), u"版本：v4.4.5");
  EXPECT_EQ(qav::aboutVersionLabel(10, 0, 0), u"版本：v10.0.0");
}

// ':' becomes %3A; '&', '=' and '?' are encoded so they cannot split the query; '%' itself becomes
// %25; non-ASCII characters appear as percent-encoded UTF-8 bytes.
TEST(About, MailLinkEncodesSubjectAndBody) {
  const struct {
    const char16_t *subject, *body, *link;
  } cases[] = {
      {u"About_QAV_v4.4.13", u"Dear zo7:",
       u"mailto:a@b.c?subject=About_QAV_v4.4.13&body=Dear%20zo7%3A"},
      {u"a&b=c?d", u"100%", u"mailto:a@b.c?subject=a%26b%3Dc%3Fd&body=100%25"},
      {u"集裝檔", u"", u"mailto:a@b.c?subject=%E9%9B%86%E8%A3%9D%E6%AA%94&body="},
  };
  for (const auto& c : cases) EXPECT_EQ(qav::mailtoLink(u"a@b.c", c.subject, c.body), c.link);
}

// Double words come out as their value: building the digits byte by byte
// without zero padding would turn 256 (00 01 00 00) into "0010", 16.
TEST(About, KeyValueText) {
  // Types 1 and 2 are read as UTF-16 text, type 4 needs exactly four little-endian bytes, and
  // other types are refused.
  const struct {
    uint32_t type;
    std::vector<uint8_t> data;
    bool ok;
    const char16_t* text;
  } cases[] = {
      {1, {'C', 0, ':', 0, '\\', 0, 0, 0}, true, u"C:\\"},     // final NUL dropped
      {2, {'a', 0, 'b', 0}, true, u"ab"},                      // none stored
      {1, {0x2F, 0x96, 0, 0}, true, u"阯"},
      {1, {}, true, u""},
      {4, {0x00, 0x01, 0x00, 0x00}, true, u"256"},
      {4, {0xFF, 0xFF, 0xFF, 0xFF}, true, u"4294967295"},
      {4, {0x1A, 0, 0}, false, u""},
      {3, {1, 2, 3, 4}, false, u""},
  };
  for (const auto& c : cases) {
    // Starting from "old" shows that the helper replaces the text on success and leaves it empty
    // on refusal rather than keeping what was there.
    std::u16string text = u"old";
    EXPECT_EQ(qav::keyValueText(c.type, c.data.data(), c.data.size(), text), c.ok) << c.type;
    EXPECT_EQ(text, c.text) << c.type;
  }
}

}  // namespace
