/*
 * Checks the selection helpers and the pack planner. A picker's selection text is parsed into a
 * folder and names, and a default output name is derived from a file name. Selection text is also
 * built from dropped paths, and a plan works out what a pack holds and how it is named. Each test
 * runs a table through one helper and compares every field, so a failing row shows which shape
 * broke.
 */
#include "filelist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::string_literals;

TEST(FileList, SelectionShapes) {
  struct Case {
    std::u16string text;
    std::u16string folder;
    std::vector<std::u16string> names;
  };
  // The text is either one full path, split at its last backslash, or a folder followed by
  // NUL-separated names. The folder gains a trailing backslash, so C:\data with one.txt gives
  // C:\data\. The s suffix makes a std::u16string, so the embedded NULs are kept instead of ending
  // the literal.
  const Case cases[] = {
      {u"C:\\data\\a.b.txt", u"C:\\data\\", {u"a.b.txt"}},
      {u"C:\\data\0one.txt\0two.doc\0three"s, u"C:\\data\\", {u"one.txt", u"two.doc", u"three"}},
      {u"C:\\\0x.txt\0y.txt"s, u"C:\\", {u"x.txt", u"y.txt"}},
      {u"C:\\data\0\0x.txt\0"s, u"C:\\data\\", {u"x.txt"}},  // empty parts name nothing
      {u"", u"", {}},
      {u"C:\\data\\", u"C:\\data\\", {}},
  };
  for (const auto& c : cases) {
    qav::Selection s = qav::parseSelection(c.text);
    EXPECT_EQ(s.folder, c.folder);
    EXPECT_EQ(s.names, c.names);
  }
}

TEST(FileList, DefaultOutputName) {
  // Only the text before the last dot stays, so a.b.txt gives a.b and .profile gives an empty
  // name.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"a.b.txt", u"a.b"}, {u"readme", u"readme"}, {u"報告.doc", u"報告"}, {u".profile", u""},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(qav::defaultOutputName(name), expected);
}

// Dropped or sent paths keep the first path's folder, as the picker's selection.
TEST(FileList, SelectionOfPaths) {
  EXPECT_EQ(qav::selectionOfPaths({u"C:\\p\\App"}), u"C:\\p\\\0App"s);
  EXPECT_EQ(qav::selectionOfPaths({u"C:\\p\\a.txt", u"D:\\q\\sub"}), u"C:\\p\\\0a.txt\0sub"s);
  EXPECT_EQ(qav::selectionOfPaths({}), u"");
  // Parsing the built text gives back the same folder and names, so the two helpers agree on the
  // format.
  qav::Selection s = qav::parseSelection(qav::selectionOfPaths({u"C:\\p\\App"}));
  EXPECT_EQ(s.folder, u"C:\\p\\");
  EXPECT_EQ(s.names, std::vector<std::u16string>{u"App"});
}

TEST(FileList, PackPlan) {
  using K = qav::PathKind;
  using Items = std::vector<std::pair<std::u16string, bool>>;
  struct Case {
    const char* what;
    std::vector<std::u16string> names;
    std::vector<K> kinds;
    std::u16string root, base, link;
    Items items;
  };
  const Case cases[] = {
      {"one folder alone packs what it holds, named after it", {u"My.App"}, {K::Folder},
       u"C:\\p\\My.App\\", u"My.App", u"", {{u"", true}}},
      {"files and a folder from one place", {u"a.b.txt", u"sub"}, {K::File, K::Folder},
       u"C:\\p\\", u"a.b", u"", {{u"a.b.txt", false}, {u"sub", true}}},
      {"a folder first names the archive whole", {u"v1.2", u"x.txt"}, {K::Folder, K::File},
       u"C:\\p\\", u"v1.2", u"", {{u"v1.2", true}, {u"x.txt", false}}},
      {"one file", {u"a.txt"}, {K::File}, u"C:\\p\\", u"a", u"", {{u"a.txt", false}}},
      {"a selected link is named", {u"a.txt", u"lnk", u"lnk2"}, {K::File, K::Link, K::Link},
       u"C:\\p\\", u"a", u"lnk", {{u"a.txt", false}, {u"lnk", false}, {u"lnk2", false}}},
      {"a link alone is not walked", {u"lnk"}, {K::Link}, u"C:\\p\\", u"lnk", u"lnk",
       {{u"lnk", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every plan writes its output into the selection's folder. A lone folder instead moves the
    // root into that folder and packs it as one item with an empty name. A single link is named in
    // link but is not treated as a folder.
    const qav::PackPlan plan = qav::planPack({u"C:\\p\\", c.names}, c.kinds);
    EXPECT_EQ(plan.root, c.root);
    EXPECT_EQ(plan.outputFolder, u"C:\\p\\");
    EXPECT_EQ(plan.defaultBaseName, c.base);
    EXPECT_EQ(plan.link, c.link);
    Items items;
    for (const auto& i : plan.items) items.emplace_back(i.name, i.folder);
    EXPECT_EQ(items, c.items);
  }
}

}  // namespace
