#include "install_actions.h"

#include <windows.h>
#include <shellapi.h>

#include "folders_win.h"
#include "icons_win.h"
#include "install_rules.h"
#include "log.h"
#include "pe_probe.h"
#include "process_win.h"
#include "resource.h"
#include "shell_win.h"
#include "stub.h"
#include "leave_uninstaller.h"
#include "text_win.h"
#include "window.h"

namespace qavstub {
namespace {

using qav::win::W;

void shortcut(bool wanted, qav::ItemKind kind, const char16_t* folderKey,
              const char16_t* caption, const std::u16string& iconLocation) {
  if (!wanted || run.cancelled) return;
  const qav::ArchiveHeader& h = run.header;
  const std::u16string key = (run.allUsers ? u"AllUsers" : u"") + std::u16string(folderKey);
  const std::u16string file = h.shortcutName + u".lnk";
  // The name becomes a file in the special folder: one that is not a plain
  // file name would put it elsewhere, so that shortcut fails instead.
  // The program's own folder is its working folder (it may lie deeper in the tree).
  const std::u16string folder = qav::parentOf(h.mainProgram);
  const bool failed = !qav::isBareFileName(file) ||
                      qav::win::建立捷徑(key, h.shortcutName, run.target + h.mainProgram,
                                         folder.empty() ? run.target : run.target + folder + u"\\",
                                         iconLocation);
  note(failed ? qav::LogKind::Error : qav::LogKind::Shortcut, qav::win::GetSpecialFolder(key) + file,
       failed ? u"not made" : u"");
  if (!failed) run.made.push_back({kind, file});
  status(caption + std::u16string(failed ? u"失敗" : u"成功") + u"）。");
}

void postCommand() {
  const qav::ArchiveHeader& h = run.header;
  setText(IDC_LABEL1, u"執行後置命令：" + h.postCommand);
  std::u16string program, parameters;
  splitCommand(h.postCommand, program, parameters);
  qav::win::wait(0.2f);
  if (program.empty() || run.cancelled) return;
  if (silent()) {
    // Nothing may wait for a person, and the command may be a program that does.
    note(qav::LogKind::Note, u"post-extract command not started: " + h.postCommand);
    return;
  }
  // Started by its full path: a name left to the shell's search could start a
  // file of that name beside the package (a download folder) instead.
  const std::u16string path = commandProgramPath(run.target, program);
  const DWORD a = GetFileAttributesW(W(path));
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) {
    setText(IDC_LABEL1, u"找不到後置命令的程式「" + path + u"」，沒有執行。");
    qav::win::wait(0.2f);
    return;
  }
  ShellExecuteW(run.wnd, nullptr, W(path), parameters.empty() ? nullptr : W(parameters),
                W(run.target), SW_SHOWNORMAL);
}

}  // namespace

bool Regsvr32(const std::u16string& name, bool& registered) {
  const std::u16string source = run.target + name;
  const ComponentImage c = probeComponent(source);
  std::u16string system = systemFolderFor(c.x86);
  CharUpperBuffW(reinterpret_cast<wchar_t*>(system.data()), static_cast<DWORD>(system.size()));
  bool ok = !system.empty() && CopyFileW(W(source), W(system + u"\\" + qav::leafOf(name)), FALSE);
  std::u16string why = ok ? u"" : u"not copied into the system folder";
  // A library without DllRegisterServer has nothing to register: regsvr32
  // would only fail on it.
  registered = false;
  if (ok && c.registers) {
    const DWORD code = runRegsvr32(source, false);
    registered = code == 0;
    if (!registered) why = u"not registered, " + regsvr32Outcome(code);
    ok = registered;
  }
  note(registered ? qav::LogKind::Register : ok ? qav::LogKind::Note : qav::LogKind::Error, source,
       registered ? u"" : ok ? u"nothing to register" : why.c_str());
  if (!ok && !unattended()) {
    const std::u16string text = u"元件「" + name +
                                u"」安裝失敗！\r\n可能是你的權限不足，請用 Administrator "
                                u"身分豋入後再試一次。\r\n（" + why + u"）";
    MessageBoxW(run.wnd, W(text), L"重要訊息：", MB_OK | MB_ICONWARNING);
  }
  return ok;
}

bool installSteps() {
  const qav::ArchiveHeader& h = run.header;
  bool ok = true;
  SetCurrentDirectoryW(W(run.target));

  // The shortcuts' icon: the package's own choice, or for an install package
  // with the default icon the built-in one of the main program's type, written
  // into the target folder. A type without a built-in icon leaves the shortcut
  // with the main program's own icon.
  std::u16string icon;
  if (!h.shortcutIcon.empty()) {
    icon = run.target + h.shortcutIcon;
  } else if (h.outputKind == qav::kInstallPackage) {
    const std::u16string type = defaultIconType(h.mainProgram);
    if (qav::win::stub::解出圖示(type)) {
      run.iconFile = type + u".ico";
      icon = run.target + run.iconFile;
    }
  }
  run.iconLocation = icon;

  shortcut(h.desktopShortcut, qav::ItemKind::DesktopShortcut, u"Desktop", u"在桌面加入捷徑（", icon);
  shortcut(h.programsMenuShortcut, qav::ItemKind::ProgramsShortcut, u"Programs", u"在開始功能表建立捷徑（", icon);
  shortcut(h.startWithWindows, qav::ItemKind::StartupShortcut, u"Startup", u"在啟動資料夾建立捷徑（", icon);

  if (h.registerComponents) {
    for (const qav::ArchiveEntry& e : h.entries) {
      if (run.cancelled) return ok;
      if (e.folder || !isComponent(e.name)) continue;
      bool registered = false;
      ok = Regsvr32(e.name, registered) && ok;
      // Only what was registered is unregistered by the uninstaller.
      if (registered) run.made.push_back({qav::ItemKind::Component, e.name});
      status(u"正在向系統註冊 " + e.name + u"。");
    }
  }

  // Before the post-extract command, which may start the program and change its files.
  // Also after a failed registration: the uninstaller can then remove the files.
  if (h.outputKind == 2 && !run.cancelled) ok = leaveUninstaller() && ok;

  SetCurrentDirectoryW(W(run.target));
  // An install that failed starts nothing: it ends with its failure.
  if (h.postCommand.empty() || run.cancelled || !ok) return ok;
  postCommand();
  return ok;
}

}  // namespace qavstub
