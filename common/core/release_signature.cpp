/*
 * Turns the hex text of a DER signature into the 64-byte r || s form, and words the outcome of a
 * check. parseSignatureText decodes hex pairs into bytes, and rawSignature reads them through a
 * Cursor that checks each byte against what is left.
 */
#include "release_signature.h"

#include <vector>

namespace qav {
namespace {

// Reads from a bounded span; every read checks what is left.
struct Cursor {
  const uint8_t* p;
  size_t left;
  bool byte(uint8_t& b) {
    if (left == 0) return false;
    b = *p++;
    --left;
    return true;
  }
};

// One INTEGER into 32 big-endian bytes, right-aligned.
bool readInteger(Cursor& c, uint8_t* out) {
  uint8_t tag, len;
  // A len above 33 cannot hold 32 bytes plus a leading 00. Checking len against c.left keeps the
  // pointer advance below inside the span.
  if (!c.byte(tag) || tag != 0x02 || !c.byte(len) || len == 0 || len > 33 || len > c.left)
    return false;
  const uint8_t* v = c.p;
  c.p += len;
  c.left -= len;
  if (v[0] & 0x80) return false;  // negative
  // Minimal form: a leading 00 only in front of a byte with the high bit set.
  if (len > 1 && v[0] == 0 && !(v[1] & 0x80)) return false;
  // The sign byte is dropped before copying. "02 21 00 80..." leaves 32 bytes that fill out whole,
  // and "02 01 05" puts 05 at out[31].
  if (v[0] == 0) {
    ++v;
    --len;
  }
  if (len > 32) return false;
  for (int i = 0; i < 32; ++i) out[i] = 0;
  for (size_t i = 0; i < len; ++i) out[32 - len + i] = v[i];
  return true;
}

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

bool rawSignature(const uint8_t* der, size_t size, RawSignature& raw) {
  Cursor c{der, size};
  uint8_t tag, len;
  // Only the short length form is read. L must equal exactly what follows, so bytes after the
  // sequence are refused.
  if (!c.byte(tag) || tag != 0x30 || !c.byte(len) || len >= 0x80 || len != c.left) return false;
  if (!readInteger(c, raw.data()) || !readInteger(c, raw.data() + 32)) return false;
  if (c.left != 0) return false;
  bool rZero = true, sZero = true;
  for (int i = 0; i < 32; ++i) {
    rZero = rZero && raw[i] == 0;
    sZero = sZero && raw[32 + i] == 0;
  }
  // An r or s of zero is refused even when well-formed.
  return !rZero && !sZero;
}

bool parseSignatureText(const std::u16string& hex, RawSignature& raw) {
  // The longest DER form: 2 + 2 * (2 + 33) bytes.
  if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 2 * 72) return false;
  std::vector<uint8_t> der;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    der.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return rawSignature(der.data(), der.size(), raw);
}

SignatureCheck signatureVerdict(const std::u16string& text, bool parsed, bool verified) {
  if (text.empty()) return SignatureCheck::Missing;
  if (!parsed) return SignatureCheck::Malformed;
  return verified ? SignatureCheck::Ok : SignatureCheck::Mismatch;
}

std::u16string signatureMessage(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::Ok:
      return {};
    case SignatureCheck::Missing:
      return u"新版程式沒有發行者的簽章，已拒絕使用。";
    case SignatureCheck::Malformed:
    case SignatureCheck::Mismatch:
      break;
  }
  return u"新版程式的簽章不符（檔案可能遭到竄改），已拒絕使用。";
}

}  // namespace qav
