#include "release_signature.h"

#include <gtest/gtest.h>

#include "utf8.h"

namespace {

using namespace qav;

// r and s as openssl wrote them for a real signature: r with a leading 00
// (its top bit is set), s of 32 bytes.
const std::u16string kR = u"00c4f1a3b2d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f80";
const std::u16string kS = u"0498db3e73020d713a7bc9fc605788c053d7b05b97c9464bf8e0562eea41c091";

std::u16string der(const std::u16string& r, const std::u16string& s) {
  auto len = [](size_t hexChars) {
    const char16_t* digits = u"0123456789abcdef";
    const size_t n = hexChars / 2;
    return std::u16string{digits[n >> 4], digits[n & 15]};
  };
  const std::u16string body = u"02" + len(r.size()) + r + u"02" + len(s.size()) + s;
  return u"30" + len(body.size()) + body;
}

std::u16string hexOf(const RawSignature& raw, size_t from) {
  std::u16string out;
  const char16_t* digits = u"0123456789abcdef";
  for (size_t i = from; i < from + 32; ++i) {
    out += digits[raw[i] >> 4];
    out += digits[raw[i] & 15];
  }
  return out;
}

TEST(ReleaseSignature, DerToRaw) {
  const struct {
    std::u16string text;
    bool ok;
    std::u16string r, s;  // when ok: the 32-byte halves
  } cases[] = {
      {der(kR, kS), true, kR.substr(2), kS},
      // upper-case hex is the same
      {u"3045022100C4F1A3B2D5E6F708192A3B4C5D6E7F8091A2B3C4D5E6F708192A3B4C5D6E7F80"
       u"02200498DB3E73020D713A7BC9FC605788C053D7B05B97C9464BF8E0562EEA41C091",
       true, kR.substr(2), kS},
      // a short integer is right-aligned
      {der(u"01", u"7f"), true, std::u16string(62, u'0') + u"01", std::u16string(62, u'0') + u"7f"},
      // a leading 00 in front of a byte without the high bit: not DER
      {der(u"0001", kS), false, u"", u""},
      // negative, zero, too long
      {der(u"80", kS), false, u"", u""},
      {der(u"00", kS), false, u"", u""},
      {der(u"01" + kS, kS), false, u"", u""},
      // trailing bytes, a third integer, a wrong outer length or tag
      {der(kR, kS) + u"00", false, u"", u""},
      {u"3006020101020101020101", false, u"", u""},
      {u"3007020101020101", false, u"", u""},
      {u"3106020101020101", false, u"", u""},
      // not hex at all, odd length, empty, cut short
      {u"sig", false, u"", u""},
      {u"300", false, u"", u""},
      {u"", false, u"", u""},
      {der(kR, kS).substr(0, 40), false, u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.text));
    RawSignature raw{};
    ASSERT_EQ(parseSignatureText(c.text, raw), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(hexOf(raw, 0), c.r);
    EXPECT_EQ(hexOf(raw, 32), c.s);
  }
}

TEST(ReleaseSignature, VerdictAndMessages) {
  EXPECT_EQ(signatureVerdict(u"", false, false), SignatureCheck::Missing);
  EXPECT_EQ(signatureVerdict(u"zz", false, false), SignatureCheck::Malformed);
  EXPECT_EQ(signatureVerdict(u"30", true, false), SignatureCheck::Mismatch);
  EXPECT_EQ(signatureVerdict(u"30", true, true), SignatureCheck::Ok);
  EXPECT_TRUE(signatureMessage(SignatureCheck::Ok).empty());
  EXPECT_NE(signatureMessage(SignatureCheck::Missing), signatureMessage(SignatureCheck::Mismatch));
}

}  // namespace
