/*
 * Tests the path splitter, which returns a path's drive, folder, stem or extension by part number
 * 1 to 4, and its four named getters. It also tests the cleaner that shrinks repeated separators
 * in place. Every row lists the four expected parts. The tests also check that reading parts
 * leaves the caller's text unchanged, and show how cleaning changes the folder part.
 */
#include "pathname.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
  std::u16string path, drive, folder, stem, ext;
};

// The drive is upper-cased. A name without an extension gets ".". A \\server\share path has no
// drive and keeps the server and share in its folder part.
const PathCase kCases[] = {
    {u"c:\\Tools\\My App\\run.bat", u"C:", u"\\Tools\\My App\\", u"run", u".bat"},
    {u"D:\\README", u"D:", u"\\", u"README", u"."},
    {u"report.final.doc", u"", u"", u"report.final", u".doc"},
    {u"C:\\x\\file.", u"C:", u"\\x\\", u"file", u"."},
    {u"C:\\a\\b\\", u"C:", u"\\a\\b\\", u"", u"."},
    {u"C:\\dir\\Makefile", u"C:", u"\\dir\\", u"Makefile", u"."},
    {u"C:\\C:x.txt", u"C:", u"\\", u"x", u".txt"},  // the drive is removed again later
    {u"", u"", u"", u"", u"."},
    {u"d:\\\u8cc7\u6599\\\u5831\u544a.Final.DOC", u"D:", u"\\\u8cc7\u6599\\", u"\u5831\u544a.Final",
     u".DOC"},
    {u"C:\\a..b\\c...txt", u"C:", u"\\a..b\\", u"c", u".txt"},  // trailing dots of the stem go
    {u"\\\\server\\share\\f.txt", u"", u"\\\\server\\share\\", u"f", u".txt"},
};

TEST(PathName, PartsLeaveTheTextAlone) {
  for (const PathCase& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    const std::u16string* expected[] = {&c.drive, &c.folder, &c.stem, &c.ext};
    // A separate copy lets the final check confirm that the eight reads left the text as it was.
    const std::u16string path = c.path;
    for (int part = 1; part <= 4; ++part)
      EXPECT_EQ(qav::解析徑名(path, part), *expected[part - 1]) << "part " << part;
    EXPECT_EQ(qav::Get磁碟名(path), c.drive);
    EXPECT_EQ(qav::Get路徑名(path), c.folder);
    EXPECT_EQ(qav::Get主檔名(path), c.stem);
    EXPECT_EQ(qav::Get副檔名(path), c.ext);
    EXPECT_EQ(path, c.path);
  }
}

TEST(PathName, OtherPartNumbersGiveEmpty) {
  // Only part numbers 1 to 4 name a part; 0, 5 and -1 each give empty text.
  for (int part : {0, 5, -1}) {
    EXPECT_EQ(qav::解析徑名(u"C:\\a\\b.txt", part), u"");
  }
}

TEST(PathName, MatchingIsCaseSensitive) {
  // Only the exact drive text "c:" is removed again; "C:" later stays in the name.
  EXPECT_EQ(qav::Get主檔名(u"c:\\C:x.txt"), u"C:x");
  EXPECT_EQ(qav::Get磁碟名(u"c:\\C:x.txt"), u"C:");
}

TEST(PathName, CleanerShrinksDoubledRunsInPlace) {
  const struct {
    std::u16string path, cleaned;
  } cases[] = {
      {u"C:\\\\dir\\\\\\sub\\\\f.txt", u"C:\\dir\\sub\\f.txt"},
      {u"C:::\\a....b", u"C:\\a.b"},
      {u"C:\\dir\\f.txt", u"C:\\dir\\f.txt"},
  };
  for (const auto& c : cases) {
    std::u16string path = c.path;
    qav::cleanPathInPlace(path);
    EXPECT_EQ(path, c.cleaned);
  }
}

TEST(PathName, PartsOfTheCleanedText) {
  const std::u16string doubled = u"C:\\\\dir\\\\sub\\\\f.txt";

  // The main program's order: the drive, then the cleaned text's parts.
  std::u16string path = doubled;
  // The drive is read before cleaning; the folder part is read from the cleaned text.
  EXPECT_EQ(qav::Get磁碟名(path), u"C:");
  qav::cleanPathInPlace(path);
  EXPECT_EQ(qav::Get路徑名(path), u"\\dir\\sub\\");

  // Uncleaned, the doubles stay.
  EXPECT_EQ(qav::Get磁碟名(doubled), u"C:");
  EXPECT_EQ(qav::Get路徑名(doubled), u"\\\\dir\\\\sub\\\\");
}

}  // namespace
