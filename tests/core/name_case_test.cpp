#include "name_case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NameCase, UpcasesAsTheFileSystemDoes) {
  const struct {
    char16_t in, out;
  } cases[] = {
      {u'a', u'A'},           {u'A', u'A'},           {u'z', u'Z'},
      {u'0', u'0'},           {u'_', u'_'},           {u'報', u'報'},
      {u'\u03B1', u'\u0391'},  // α Greek
      {u'\u03C2', u'\u03A3'},  // ς final sigma
      {u'\u044F', u'\u042F'},  // я Cyrillic
      {u'\u0451', u'\u0401'},  // ё
      {u'\uFF41', u'\uFF21'},  // ａ full-width
      {u'\uFF5A', u'\uFF3A'},  // ｚ
      {u'\u2170', u'\u2160'},  // ⅰ small roman numeral
      {u'\u0101', u'\u0100'},  // ā: the alternating pairs of Latin Extended-A
      {u'\u0100', u'\u0100'},
      {u'\u00FF', u'\u0178'},  // ÿ
      {u'\u00DF', u'\u00DF'},  // ß: no one-to-one upper case
      {u'\u10D0', u'\u1C90'},  // Georgian
      {u'\uAB70', u'\u13A0'},  // Cherokee small letter: the offset wraps
      {char16_t(0xD801), char16_t(0xD801)},  // surrogates stay
      {char16_t(0xDC28), char16_t(0xDC28)},
      {u'\uFFFF', u'\uFFFF'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<int>(qav::upcase(c.in)), static_cast<int>(c.out))
        << std::hex << static_cast<int>(c.in);
}

TEST(NameCase, NamesThatAreOneFile) {
  const struct {
    std::u16string a, b;
    bool same;
  } cases[] = {
      {u"Setup.EXE", u"setup.exe", true},
      {u"\u03B1.txt", u"\u0391.txt", true},
      {u"\uFF41\uFF42.txt", u"\uFF21\uFF22.TXT", true},
      {u"\u044F", u"\u042F", true},
      {u"a.txt", u"a.txt ", false},
      {u"\u00DF", u"SS", false},
      {u"", u"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(qav::upcaseName(c.a) == qav::upcaseName(c.b), c.same);
}

}  // namespace
