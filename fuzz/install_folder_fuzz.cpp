/*
 * Fuzzes the install-folder rule: any non-empty text checkInstallFolder accepts must, joined to a
 * fixed base by installFolderTarget, give a path that starts with the base, is longer than it,
 * ends in a backslash, and has only bare names with no '/' between its backslashes.
 */
#include "archive.h"
#include "fuzz_target.h"
#include "install_folder.h"

// The install-folder rule: whatever it accepts makes a folder of plain names
// strictly below the program-files folder.
QAV_FUZZ_TARGET(install_folder) {
  std::u16string text;
  // Low byte first; an odd trailing byte is dropped.
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  if (text.empty() || qav::checkInstallFolder(text) != qav::InstallFolderProblem::None) return;
  const std::u16string base = u"C:\\Program Files\\";
  const std::u16string target = qav::installFolderTarget(u"C:\\Program Files", text);
  QAV_FUZZ_CHECK(target.compare(0, base.size(), base) == 0 && target.size() > base.size());
  QAV_FUZZ_CHECK(target.back() == u'\\');
  size_t from = base.size();
  // The target ends in a backslash, so each find succeeds and the loop stops exactly at the end.
  while (from < target.size()) {
    const size_t to = target.find(u'\\', from);
    const std::u16string name = target.substr(from, to - from);
    QAV_FUZZ_CHECK(qav::isBareFileName(name));
    QAV_FUZZ_CHECK(name.find(u'/') == std::u16string::npos);
    from = to + 1;
  }
}
