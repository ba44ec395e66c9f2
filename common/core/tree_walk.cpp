#include "tree_walk.h"

#include <algorithm>

#include "name_case.h"

namespace qav {

std::u16string describeWalkError(const WalkError& e) {
  switch (e.problem) {
    case WalkProblem::None: return u"";
    case WalkProblem::Link:
      return u"「" + e.subject +
             u"」是連結或連接點，不會被打包，也不會跟著它去打包別處的檔案。請把它移出資料夾，"
             u"或換成實際的檔案後再試一次。";
    case WalkProblem::Unreadable:
      return u"無法讀取資料夾「" + e.subject + u"」的內容，可能沒有權限或資料夾已不存在。";
    case WalkProblem::Table: return describeArchiveError(e.archive);
  }
  return u"";
}

void sortFolderItems(std::vector<FolderItem>& items) {
  // Keys once per item: a folder of many files would upcase each name again
  // on every comparison.
  std::vector<std::pair<std::u16string, size_t>> keys;
  keys.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) keys.emplace_back(upcaseName(items[i].name), i);
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return items[a.second].name < items[b.second].name;
  });
  std::vector<FolderItem> sorted;
  sorted.reserve(items.size());
  for (const auto& k : keys) sorted.push_back(std::move(items[k.second]));
  items = std::move(sorted);
}

WalkError appendTree(FolderLister& lister, const std::u16string& root,
                     const std::u16string& relative, std::vector<ArchiveEntry>& entries) {
  const size_t before = entries.size();
  auto fail = [&](WalkProblem problem, const std::u16string& subject, ArchiveError archive = {}) {
    entries.resize(before);
    return WalkError{problem, subject, std::move(archive)};
  };
  auto join = [](const std::u16string& folder, const std::u16string& name) {
    return folder.empty() ? name : folder + u"\\" + name;
  };

  // Items still to append, the next one last: a folder's sorted items go on
  // in reverse, so its first item comes next and a sub-folder's whole tree
  // comes before its next sibling. No recursion: a tree may be thousands of
  // folders deep.
  struct Pending {
    std::u16string path;
    FolderItem item;
  };
  std::vector<Pending> pending;
  std::vector<FolderItem> items;
  auto open = [&](const std::u16string& folder) {
    items.clear();
    if (!lister.list(root + (folder.empty() ? folder : folder + u"\\"), items)) return false;
    sortFolderItems(items);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
      pending.push_back({join(folder, it->name), std::move(*it)});
    return true;
  };

  if (!relative.empty()) {
    ArchiveError e = appendFolder(entries, relative);
    if (!e.ok()) return fail(WalkProblem::Table, relative, e);
  }
  if (!open(relative)) return fail(WalkProblem::Unreadable, relative);
  while (!pending.empty()) {
    Pending p = std::move(pending.back());
    pending.pop_back();
    ArchiveError e;
    switch (p.item.kind) {
      case PathKind::Link: return fail(WalkProblem::Link, p.path);
      case PathKind::Folder:
        e = appendFolder(entries, p.path);
        if (e.ok() && !open(p.path)) return fail(WalkProblem::Unreadable, p.path);
        break;
      case PathKind::File:
        e = appendEntry(entries, p.path, p.item.size, p.item.accessTime, p.item.writeTime);
        break;
      case PathKind::None: break;  // gone since the listing: nothing to pack
    }
    if (!e.ok()) return fail(WalkProblem::Table, p.path, e);
  }
  return {};
}

}  // namespace qav
