#include "install_actions.h"

#include <windows.h>
#include <shellapi.h>

#include "folders_win.h"
#include "icons_win.h"
#include "leave_uninstaller.h"
#include "log.h"
#include "pe_probe.h"
#include "process_win.h"
#include "resource.h"
#include "shell_win.h"
#include "stub.h"
#include "text_win.h"
#include "window.h"

namespace qavstub {
namespace {

using qav::win::W;

void shortcut(Installing& i, const qav::PlannedShortcut& s) {
  if (run.cancelled) return;
  const qav::InstallPlan& p = i.plan;
  const std::u16string key = (p.allUsers ? u"AllUsers" : u"") + std::u16string(s.folder);
  const bool failed = !p.shortcutNameOk || qav::win::建立捷徑(key, i.header.shortcutName, p.shortcutTarget,
                                                             p.workFolder, i.iconLocation);
  note(failed ? qav::LogKind::Error : qav::LogKind::Shortcut, qav::win::GetSpecialFolder(key) + p.shortcutFile,
       failed ? u"not made" : u"");
  if (!failed) i.made.push_back({s.kind, p.shortcutFile});
  status(s.caption + std::u16string(failed ? u"失敗" : u"成功") + u"）。");
}

void postCommand(const qav::InstallPlan& p) {
  setText(IDC_LABEL1, u"執行後置命令：" + p.postCommand);
  qav::win::wait(0.2f);
  if (p.postProgram.empty() || run.cancelled) return;
  if (!p.postStarts) {
    // Nothing may wait for a person, and the command may be a program that does.
    note(qav::LogKind::Note, u"post-extract command not started: " + p.postCommand);
    return;
  }
  const DWORD a = GetFileAttributesW(W(p.postProgram));
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) {
    setText(IDC_LABEL1, u"找不到後置命令的程式「" + p.postProgram + u"」，沒有執行。");
    qav::win::wait(0.2f);
    return;
  }
  ShellExecuteW(run.wnd, nullptr, W(p.postProgram), p.postParameters.empty() ? nullptr : W(p.postParameters),
                W(p.target), SW_SHOWNORMAL);
}

}  // namespace

bool Regsvr32(const std::u16string& target, const std::u16string& name, bool& registered) {
  const std::u16string source = target + name;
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

bool installSteps(Installing& i) {
  const qav::InstallPlan& p = i.plan;
  bool ok = true;
  SetCurrentDirectoryW(W(p.target));

  // A built-in icon that cannot be written leaves the shortcuts the main
  // program's own icon.
  i.iconLocation = p.iconLocation;
  if (!p.iconType.empty()) {
    if (qav::win::stub::解出圖示(p.iconType))
      i.iconFile = p.iconType + u".ico";
    else
      i.iconLocation.clear();
  }
  for (uint8_t k = 0; k < p.shortcutCount; ++k) shortcut(i, p.shortcuts[k]);

  for (const std::u16string& c : p.components) {
    if (run.cancelled) return ok;
    bool registered = false;
    ok = Regsvr32(p.target, c, registered) && ok;
    // Only what was registered is unregistered by the uninstaller.
    if (registered) i.made.push_back({qav::ItemKind::Component, c});
    status(u"正在向系統註冊 " + c + u"。");
  }

  // Before the post-extract command, which may start the program and change its files.
  // Also after a failed registration: the uninstaller can then remove the files.
  if (p.leaveUninstaller && !run.cancelled) ok = leaveUninstaller(i) && ok;

  SetCurrentDirectoryW(W(p.target));
  // An install that failed starts nothing: it ends with its failure.
  if (p.postCommand.empty() || run.cancelled || !ok) return ok;
  postCommand(p);
  return ok;
}

}  // namespace qavstub
