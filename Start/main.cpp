// Start: the updater. qav hands it a downloaded release on its command line
// and ends itself; Start counts down, puts the release in the program's place
// and starts it. It also restarts a program (reboot) and removes a program's
// settings key (uninstall). Started without a command line it refuses.
#include <windows.h>
#include <shellapi.h>

#include "cRegTools.h"
#include "folders_win.h"
#include "frmStartMain.h"
#include "process_win.h"
#include "program_info_win.h"
#include "start_cmdline.h"
#include "text_win.h"
#include "version.h"

namespace qav::start {
namespace {

// m_全域變數
StartCommand g_cmd;
std::u16string g_downloadedFile, g_programFile, g_ownFolder;
COLORREF g_windowColor = 0;
HINSTANCE g_instance = nullptr;

const wchar_t* w(const std::u16string& s) { return win::W(s); }

bool fileSize(const std::u16string& path, uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(w(path), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  return true;
}

bool exists(const std::u16string& path) {
  uint64_t size;
  return fileSize(path, size);
}

// The colour of rgb=: a colour value, or with the top bit set a system colour.
COLORREF colourOf(int32_t value) {
  if (value < 0) return GetSysColor(value & 0xFF);
  return static_cast<COLORREF>(value) & 0xFFFFFF;
}

[[noreturn]] void QuitUpdater(UINT code = 0) {
  win::結束Win32程式(win::moduleBaseName());  // never this process itself
  ExitProcess(code);
}

void refuse() {
  DialogTexts texts;
  texts.dialogTitle = u"本程式需由主程序呼叫才能執行！";
  texts.dialogMessage = u"按下〔確定〕鍵可立即離開。";
  texts.buttons = u"確定";
  ShowMainForm(g_instance, g_windowColor, texts);
}

void startProgram() {
  if (!exists(g_programFile)) return;
  const std::u16string folder = g_ownFolder + u"\\";
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;
  info.lpFile = w(g_programFile);
  info.lpDirectory = w(folder);
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&info);
}

// Puts the release in the program's place without ever leaving a broken
// program file: the release is copied to a temporary file beside the program
// and checked whole, then renamed over the program in one step. While the
// old program still holds its file the rename is retried for a while.
bool replaceProgram(uint64_t size) {
  const std::u16string temp = g_ownFolder + u"\\~" + g_cmd.runFile + u"." +
                              decimal(GetCurrentProcessId()) + u".tmp";
  if (!CopyFileW(w(g_downloadedFile), w(temp), FALSE)) {
    DeleteFileW(w(temp));
    return false;
  }
  // The copied length must reach the release's, within a time limit.
  const ULONGLONG copyDeadline = GetTickCount64() + 10000;
  uint64_t copied = 0;
  while (!fileSize(temp, copied) || copied != size) {
    if (GetTickCount64() > copyDeadline) {
      DeleteFileW(w(temp));
      return false;
    }
    win::wait(0.1f);
  }
  const ULONGLONG deadline = GetTickCount64() + 8000;
  for (;;) {
    if (MoveFileExW(w(temp), w(g_programFile), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    if (GetTickCount64() > deadline) break;
    win::wait(0.25f);
  }
  DeleteFileW(w(temp));
  return false;
}

void ReplaceAndRestart() {
  uint64_t size = 0;
  if (!fileSize(g_downloadedFile, size)) {
    DialogTexts empty;
    empty.buttons = u"確定";
    ShowMainForm(g_instance, g_windowColor, empty);
    return;
  }
  DialogTexts texts;
  texts.countdownTotal = 15000;
  texts.dialogTitle = g_cmd.programName + u" v" + g_cmd.newVersion + u"（" +
                     decimal(static_cast<int64_t>(size)) + u" Bytes）下載完成．";
  texts.dialogMessage = u"按下〔立即執行〕可立即重新執行新版程式。";
  texts.showCountdown = true;
  texts.buttons = u"立即執行,取消";
  if (ShowMainForm(g_instance, g_windowColor, texts) != 1) return;

  if (replaceProgram(size)) {
    DeleteFileW(w(g_downloadedFile));
  } else {
    // The old program stays; the release stays where it was downloaded.
    DialogTexts failed;
    failed.countdownTotal = 15000;
    failed.showCountdown = true;
    failed.dialogTitle = u"無法更新程式檔〔" + g_cmd.runFile + u"〕！";
    failed.dialogMessage = u"程式檔仍在使用中，將重新執行原來的版本。";
    failed.buttons = u"確定";
    ShowMainForm(g_instance, g_windowColor, failed);
  }
  startProgram();
}

void RestartProgram() {
  DialogTexts texts;
  texts.countdownTotal = 15000;
  texts.dialogTitle = u"程式〔" + g_cmd.programName + u"〕正準備重新啟動中．．．";
  texts.dialogMessage = u"按下〔立即執行〕可立即重新執行新版程式。";
  texts.showCountdown = true;
  texts.buttons = u"立即執行,取消";
  if (ShowMainForm(g_instance, g_windowColor, texts) == 1) startProgram();
}

int Run(HINSTANCE instance) {
  g_instance = instance;
  g_ownFolder = win::moduleFolder();
  const bool refused = ParseCommandLine(win::commandLineArguments(), g_cmd);
  const std::u16string folder =
      g_cmd.tempdir ? win::GetSpecialFolder(u"Templates") : g_ownFolder + u"\\";
  g_downloadedFile = folder + u"_new_" + g_cmd.runFile;
  g_programFile = g_ownFolder + u"\\" + g_cmd.runFile;
  g_windowColor = refused ? GetSysColor(COLOR_BTNFACE) : colourOf(g_cmd.windowColor);

  if (refused) {
    refuse();
    QuitUpdater();
  }
  if (g_cmd.command == u"uninstall") {
    // Only a program's own key: never the user's whole hive or a shared key.
    if (!isRemovableProgramKey(g_cmd.programKey)) QuitUpdater(1);
    win::cRegTools reg;
    reg.刪除整個路徑(HKEY_CURRENT_USER, g_cmd.programKey);
    QuitUpdater();
  }
  if (g_cmd.command == u"update" || g_cmd.command == u"reboot") {
    // run= names the program beside the updater, nothing else.
    if (!isBareProgramName(g_cmd.runFile)) {
      refuse();
      QuitUpdater(1);
    }
    if (g_cmd.command == u"update")
      ReplaceAndRestart();
    else
      RestartProgram();
    QuitUpdater();
  }
  // setup: no action; the window waits with its single button.
  DialogTexts empty;
  empty.buttons = u"確定";
  ShowMainForm(g_instance, g_windowColor, empty);
  QuitUpdater();
}

}  // namespace
}  // namespace qav::start

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  qav::win::restrictDllSearch();
  return qav::start::Run(instance);
}
