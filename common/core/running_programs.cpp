/*
 * Decides which running programs must close before a folder is touched, and what a run does when
 * some stay open. mustClose compares the program path's leading part with the folder. When
 * recorded files are given, it compares the rest of the path with each of them.
 */
#include "running_programs.h"

#include "uninstall_record.h"

namespace qav {

bool mustClose(const std::u16string& image, const std::u16string& folder,
               const std::vector<std::u16string>* files) {
  if (folderLevels(folder) < 1 || image.size() <= folder.size() ||
      !samePath(image.substr(0, folder.size()), folder))
    return false;
  if (!files) return true;
  const std::u16string inside = image.substr(folder.size());
  for (const std::u16string& f : *files)
    if (samePath(inside, f)) return true;
  return false;
}

AfterClosing afterClosing(size_t stillRunning, Closer closer, bool someoneToAsk) {
  // An uninstall goes on whatever is still running.
  if (stillRunning == 0 || closer == Closer::Uninstaller) return AfterClosing::Go;
  return someoneToAsk ? AfterClosing::Ask : AfterClosing::Fail;
}

std::u16string stillRunningQuestion(const std::vector<std::u16string>& images) {
  std::u16string text = u"下列程式仍在執行，安裝會取代它們的檔案：\r\n";
  for (const std::u16string& i : images) text += i + u"\r\n";
  return text + u"\r\n請儲存工作並關閉它們後按〔重試〕，或按〔取消〕停止安裝。";
}

}  // namespace qav
