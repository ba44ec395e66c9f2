#include "tree_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using qav::ArchiveEntry;
using qav::FolderItem;
using K = qav::PathKind;

// Folders by full path; one that is not in the map cannot be listed. Items
// come back in the order given, as a file system lists them: unsorted.
class FakeLister final : public qav::FolderLister {
 public:
  std::map<std::u16string, std::vector<FolderItem>> folders;
  bool list(const std::u16string& folder, std::vector<FolderItem>& items) override {
    auto it = folders.find(folder);
    if (it == folders.end()) return false;
    items = it->second;
    return true;
  }
};

FolderItem file(const char16_t* name, uint64_t size) { return {name, K::File, size, 11, 22}; }
FolderItem folder(const char16_t* name) { return {name, K::Folder, 0, 0, 0}; }
FolderItem link(const char16_t* name) { return {name, K::Link, 0, 0, 0}; }

// The tree below, the way a user has it: mixed letter case, an empty folder, a
// name the code page has no character for.
FakeLister appTree() {
  FakeLister l;
  l.folders[u"C:\\p\\App\\"] = {file(u"b.txt", 3), folder(u"c"), folder(u"A"),
                               file(u"\U0001F600 ü.txt", 5)};
  l.folders[u"C:\\p\\App\\A\\"] = {file(u"z.txt", 1), folder(u"empty")};
  l.folders[u"C:\\p\\App\\A\\empty\\"] = {};
  l.folders[u"C:\\p\\App\\c\\"] = {file(u"x.bin", 7)};
  return l;
}

struct Row {
  std::u16string name;
  bool folder;
  uint64_t size;
  bool operator==(const Row&) const = default;
};
std::vector<Row> rows(const std::vector<ArchiveEntry>& entries) {
  std::vector<Row> r;
  for (const ArchiveEntry& e : entries) r.push_back({e.name, e.folder, e.size});
  return r;
}

// Parents first, each folder's items sorted as Windows compares names, a
// sub-folder's tree before its next sibling; times come from the listing.
TEST(TreeWalk, OrderAndEntries) {
  FakeLister lister = appTree();
  std::vector<ArchiveEntry> entries;
  ASSERT_TRUE(qav::appendTree(lister, u"C:\\p\\", u"App", entries).ok());
  const std::vector<Row> expected = {
      {u"App", true, 0},          {u"App\\A", true, 0},       {u"App\\A\\empty", true, 0},
      {u"App\\A\\z.txt", false, 1}, {u"App\\b.txt", false, 3}, {u"App\\c", true, 0},
      {u"App\\c\\x.bin", false, 7}, {u"App\\\U0001F600 ü.txt", false, 5},
  };
  EXPECT_EQ(rows(entries), expected);
  EXPECT_EQ(entries[3].accessTime, 11u);
  EXPECT_EQ(entries[3].writeTime, 22u);

  // "" appends what the root holds, without an entry for the root itself.
  entries.clear();
  ASSERT_TRUE(qav::appendTree(lister, u"C:\\p\\App\\", u"", entries).ok());
  ASSERT_EQ(entries.size(), expected.size() - 1);
  EXPECT_EQ(entries.front().name, u"A");
  EXPECT_EQ(entries.back().name, u"\U0001F600 ü.txt");
}

// A refusal names the path inside the tree and leaves the table as it was.
TEST(TreeWalk, Refusals) {
  struct Case {
    const char* what;
    std::u16string folder;
    FolderItem item;
    qav::WalkProblem problem;
    std::u16string subject;
  };
  const Case cases[] = {
      {"a link deep inside", u"C:\\p\\App\\A\\", link(u"data"), qav::WalkProblem::Link,
       u"App\\A\\data"},
      {"a folder that cannot be listed", u"C:\\p\\App\\c\\", folder(u"locked"),
       qav::WalkProblem::Unreadable, u"App\\c\\locked"},
      {"a name Windows refuses", u"C:\\p\\App\\", file(u"aux.txt", 1), qav::WalkProblem::Table,
       u"App\\aux.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLister lister = appTree();
    lister.folders[c.folder].push_back(c.item);
    std::vector<ArchiveEntry> entries;
    ASSERT_TRUE(qav::appendEntry(entries, u"first.txt", 1, 0, 0).ok());
    const qav::WalkError e = qav::appendTree(lister, u"C:\\p\\", u"App", entries);
    EXPECT_EQ(e.problem, c.problem);
    EXPECT_EQ(e.subject, c.subject);
    EXPECT_NE(qav::describeWalkError(e).find(c.subject), std::u16string::npos);
    ASSERT_EQ(entries.size(), 1u);
  }
  // The root itself unreadable.
  FakeLister empty;
  std::vector<ArchiveEntry> entries;
  EXPECT_EQ(qav::appendTree(empty, u"C:\\p\\", u"gone", entries).problem,
            qav::WalkProblem::Unreadable);
  EXPECT_TRUE(entries.empty());
}

}  // namespace
