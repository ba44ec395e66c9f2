/*
 * Turns selection text into a folder plus names, rebuilds such text from full paths, and plans a
 * pack from a parsed Selection and one PathKind per name. The text holds parts split by NUL
 * characters: either one full path, or a folder followed by names inside it. selectionOfPaths
 * writes the second form, which parseSelection reads back. planPack takes the names and kinds in
 * the same order.
 */
#include "filelist.h"

namespace qav {

// Empty parts are dropped, so doubled or trailing NULs add no names. For example, "C:\a" NUL "x"
// NUL "y" gives folder "C:\a\" and names "x" and "y".
Selection parseSelection(const std::u16string& text) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    size_t nul = text.find(u'\0', start);
    std::u16string part = text.substr(start, nul == std::u16string::npos ? nul : nul - start);
    if (!part.empty()) parts.push_back(part);
    if (nul == std::u16string::npos) break;
    start = nul + 1;
  }
  Selection s;
  if (parts.empty()) return s;
  if (parts.size() == 1) {
    // One full path: the folder up to its last "\", the rest is the name.
    size_t slash = parts[0].find_last_of(u'\\');
    // With the single part "C:\a\b.txt", the folder is "C:\a\" and the name is "b.txt". A path
    // ending in "\" leaves no names at all.
    s.folder = slash == std::u16string::npos ? std::u16string() : parts[0].substr(0, slash + 1);
    s.names.push_back(parts[0].substr(s.folder.size()));
    if (s.names.back().empty()) s.names.clear();
  } else {
    s.folder = parts[0];
    s.names.assign(parts.begin() + 1, parts.end());
  }
  if (!s.folder.empty() && s.folder.back() != u'\\') s.folder += u'\\';
  return s;
}

std::u16string defaultOutputName(const std::u16string& firstName) {
  // Only the last extension is dropped: "a.tar.gz" gives "a.tar", and ".profile" gives an empty
  // name.
  size_t dot = firstName.find_last_of(u'.');
  return dot == std::u16string::npos ? firstName : firstName.substr(0, dot);
}

std::u16string selectionOfPaths(const std::vector<std::u16string>& paths) {
  std::u16string selection;
  if (paths.empty()) return selection;
  // The folder is taken from the first path only. Every later path keeps just its last part, so
  // all the paths are assumed to share that folder.
  const size_t lastSlash = paths[0].rfind(u'\\');
  if (lastSlash != std::u16string::npos) selection = paths[0].substr(0, lastSlash + 1);
  for (const std::u16string& p : paths) {
    const size_t slash = p.rfind(u'\\');
    selection += u'\0';
    selection += slash == std::u16string::npos ? p : p.substr(slash + 1);
  }
  return selection;
}

PackPlan planPack(const Selection& selection, const std::vector<PathKind>& kinds) {
  PackPlan plan;
  plan.root = plan.outputFolder = selection.folder;
  // Pairs run only as far as the shorter of names and kinds. Only the first Link name is kept in
  // plan.link.
  for (size_t i = 0; i < selection.names.size() && i < kinds.size(); ++i) {
    if (kinds[i] == PathKind::Link && plan.link.empty()) plan.link = selection.names[i];
    plan.items.push_back({selection.names[i], kinds[i] == PathKind::Folder});
  }
  if (plan.items.empty()) return plan;
  // A lone folder becomes the root itself. With folder "C:\a\" and one folder "docs", root becomes
  // "C:\a\docs\" and the base name becomes "docs". The item name is emptied, and outputFolder
  // stays "C:\a\".
  if (plan.items.size() == 1 && plan.items[0].folder) {
    plan.root += plan.items[0].name + u"\\";
    plan.defaultBaseName = plan.items[0].name;
    plan.items[0].name.clear();
  } else {
    // A folder's name has no extension to drop.
    plan.defaultBaseName = plan.items[0].folder ? plan.items[0].name
                                                : defaultOutputName(plan.items[0].name);
  }
  return plan;
}

}  // namespace qav
