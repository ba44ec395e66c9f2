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

// Copies the component from the target folder into the system folder of its
// bitness and starts its silent registration, hidden; one message when either
// part fails.
void Regsvr32(const std::u16string& target, const std::u16string& name) {
  const std::u16string source = target + name;
  std::u16string system;
  if (isX86Image(source)) {
    wchar_t buf[MAX_PATH];
    const UINT n = GetSystemWow64DirectoryW(buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) system = qav::win::fromW(buf, n);
  } else {
    system = qav::win::GetSystemRoot();
  }
  CharUpperBuffW(reinterpret_cast<wchar_t*>(system.data()), static_cast<DWORD>(system.size()));
  bool ok = !system.empty() && CopyFileW(W(source), W(system + u"\\" + qav::leafOf(name)), FALSE);
  // The registration names the file in the target folder; its working folder
  // is that folder too, never the one the package was started from.
  if (!system.empty()) {
    const std::u16string parameters = u" /s \"" + source + u"\"";
    const INT_PTR r = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, nullptr, W(system + u"\\regsvr32.exe"), W(parameters), W(target), SW_HIDE));
    ok = ok && r > 32;
  }
  note(ok ? qav::LogKind::Register : qav::LogKind::Error, source, ok ? u"" : u"not registered");
  if (!ok && !unattended()) {
    const std::u16string text = u"元件「" + name +
                                u"」安裝失敗！\r\n可能是你的權限不足，請用 Administrator "
                                u"身分豋入後再試一次。";
    MessageBoxW(run.wnd, W(text), L"重要訊息：", MB_OK | MB_ICONWARNING);
  }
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

void installSteps(Installing& i) {
  const qav::InstallPlan& p = i.plan;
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
    if (run.cancelled) return;
    Regsvr32(p.target, c);
    i.made.push_back({qav::ItemKind::Component, c});
    status(u"正在向系統註冊 " + c + u"。");
  }

  // Before the post-extract command, which may start the program and change its files.
  if (p.leaveUninstaller && !run.cancelled) leaveUninstaller(i);

  SetCurrentDirectoryW(W(p.target));
  if (p.postCommand.empty() || run.cancelled) return;
  postCommand(p);
}

}  // namespace qavstub
