// The About box's texts and the pieces of its two actions that are not about
// Windows: the version line, the mail link, and the text of a registry value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qav {

// "版本：v" + major "." minor "." revision, each without leading zeros.
std::u16string aboutVersionLabel(int major, int minor, int revision);

// "mailto:" + address + "?subject=" + subject + "&body=" + body, the subject
// and body percent-encoded as UTF-8 (everything but letters, digits and
// "-._~"), so that blanks, "&", "?" and Chinese arrive as written.
std::u16string mailtoLink(const std::u16string& address, const std::u16string& subject,
                          const std::u16string& body);

// The text of a registry value as read: a string value (type 1 or 2, UTF-16
// units, `size` bytes) cut at its end with a final NUL dropped; a double word
// (type 4, little-endian) as its decimal value. False for other types and for
// a double word of other than 4 bytes.
bool keyValueText(uint32_t type, const uint8_t* data, size_t size, std::u16string& text);

}  // namespace qav
