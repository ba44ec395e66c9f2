// The cipher's decoder on hostile text: each input byte is one character (so
// hexadecimal digits are easy to reach). A text that decodes must encode and
// decode back to itself.
#include "fuzz_target.h"
#include "zostr.h"

QAV_FUZZ_TARGET(zostr) {
  std::u16string text;
  for (size_t i = 0; i < size; ++i) text += static_cast<char16_t>(data[i]);
  qav::cZostr z;
  int failures = 0;
  z.cZostrError = [&](int, const std::u16string&, const std::u16string&) { ++failures; };
  uint32_t seed = static_cast<uint32_t>(size);
  z.setRandomSource([&](uint32_t bound) { return (seed = seed * 1103515245u + 12345u) % bound; });
  const std::u16string plain = z.Decode(text);
  if (plain.empty()) return;
  QAV_FUZZ_CHECK(failures == 0);
  const std::u16string again = z.encode(plain);
  QAV_FUZZ_CHECK(!again.empty());
  QAV_FUZZ_CHECK(z.Decode(again) == plain);
}
