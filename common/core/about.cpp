/*
 * Builds the About box's texts: the version label, a mail link whose subject and body are
 * percent-encoded from their UTF-8 bytes, and a registry value's text decoded from its raw bytes.
 */
#include "about.h"

#include "utf8.h"
#include "version.h"

namespace qav {

std::u16string aboutVersionLabel(int major, int minor, int revision) {
  return u"版本：v" + decimal(major) + u"." + decimal(minor) + u"." + decimal(revision);
}

namespace {
// Every UTF-8 byte outside the unreserved set becomes "%" and two upper-case hex digits; a blank
// (0x20) gives "%20".
std::u16string percentEncoded(const std::u16string& text) {
  static const char16_t hex[] = u"0123456789ABCDEF";
  std::u16string out;
  for (unsigned char c : toUtf8(text)) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char16_t>(c);
    } else {
      out += u'%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}
}  // namespace

std::u16string mailtoLink(const std::u16string& address, const std::u16string& subject,
                          const std::u16string& body) {
  return u"mailto:" + address + u"?subject=" + percentEncoded(subject) + u"&body=" +
         percentEncoded(body);
}

bool keyValueText(uint32_t type, const uint8_t* data, size_t size, std::u16string& text) {
  text.clear();
  if (type == 1 || type == 2) {
    // Pairs bytes low first; an odd last byte is ignored, so size 5 yields two units.
    for (size_t i = 0; i + 1 < size; i += 2)
      text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (!text.empty() && text.back() == u'\0') text.pop_back();
    return true;
  }
  if (type == 4 && size == 4) {
    const uint32_t v = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                       static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    // Widened to int64_t so values of 2^31 and above print positive.
    text = decimal(static_cast<int64_t>(v));
    return true;
  }
  return false;
}

}  // namespace qav
