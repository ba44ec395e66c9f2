#include "install_folder.h"

#include <vector>

#include "archive.h"

namespace qav {
namespace {

// The parts between separators; empty parts (from runs of the separator, or
// at the ends) are dropped.
std::vector<std::u16string> parts(const std::u16string& text, bool slashToo) {
  std::vector<std::u16string> out;
  std::u16string part;
  for (char16_t c : text + u'\\') {
    if (c == u'\\' || (slashToo && c == u'/')) {
      if (!part.empty()) out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return out;
}

}  // namespace

InstallFolderProblem checkInstallFolder(const std::u16string& text) {
  if (text.empty()) return InstallFolderProblem::None;
  if (text.find(u':') != std::u16string::npos) return InstallFolderProblem::DriveOrColon;
  // Windows reads "/" as "\" and drops trailing dots and spaces of a part, so
  // "a/../b", ". ." and "..." all climb out.
  for (const std::u16string& p : parts(text, true)) {
    int dots = 0;
    bool onlyDotsAndSpaces = true;
    for (char16_t c : p) {
      if (c == u'.') ++dots;
      else if (c != u' ') onlyDotsAndSpaces = false;
    }
    if (onlyDotsAndSpaces && dots >= 2) return InstallFolderProblem::ParentFolder;
  }
  const std::vector<std::u16string> names = parts(text, false);
  if (names.empty()) return InstallFolderProblem::NoFolderName;
  for (const std::u16string& n : names)
    if (!isBareFileName(n)) return InstallFolderProblem::BadName;
  return InstallFolderProblem::None;
}

std::u16string normalInstallFolder(const std::u16string& text) {
  std::u16string joined;
  for (const std::u16string& n : parts(text, false)) {
    if (!joined.empty()) joined += u'\\';
    joined += n;
  }
  return joined;
}

std::u16string installFolderTarget(std::u16string programFiles, const std::u16string& text) {
  while (!programFiles.empty() && programFiles.back() == u'\\') programFiles.pop_back();
  return programFiles + u"\\" + normalInstallFolder(text) + u"\\";
}

}  // namespace qav
