// The path parser and the in-place cleaner on hostile text
// (two bytes a UTF-16 unit).
#include "fuzz_target.h"
#include "pathname.h"

QAV_FUZZ_TARGET(pathname) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);

  for (int part = 0; part <= 5; ++part) {
    const std::u16string p = qav::解析徑名(text, part);
    if (part == 1) QAV_FUZZ_CHECK(p.empty() || p.back() == u':');
    if (part == 2) QAV_FUZZ_CHECK(p.empty() || p.back() == u'\\');
    if (part == 4) QAV_FUZZ_CHECK(!p.empty() && p[0] == u'.');
    if (part == 0 || part == 5) QAV_FUZZ_CHECK(p.empty());
  }
  // Parsing leaves the text alone; cleaning leaves no doubled run.
  std::u16string own = text;
  (void)qav::Get主檔名(own);
  QAV_FUZZ_CHECK(own == text);
  qav::cleanPathInPlace(own);
  QAV_FUZZ_CHECK(own.find(u"::") == std::u16string::npos);
  QAV_FUZZ_CHECK(own.find(u"\\\\") == std::u16string::npos);
  QAV_FUZZ_CHECK(own.find(u"..") == std::u16string::npos);
}
