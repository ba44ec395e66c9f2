// The installer stub: finds the archive behind its own image, shows one
// progress window, restores the packed files and carries out the install
// actions the header asks for, then ends by itself. Without arguments it asks
// and shows; the switches of setup_cmdline.h run it unattended.
#include <windows.h>
#include <objbase.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <string>

#include "archive.h"
#include "bars.h"
#include "engine.h"
#include "exit_codes.h"
#include "file_system.h"
#include "file_system_win.h"
#include "folders_win.h"
#include "install_actions.h"
#include "install_plan.h"
#include "log.h"
#include "pathname.h"
#include "process_win.h"
#include "program_info_win.h"
#include "resource.h"
#include "running_programs.h"
#include "stub.h"
#include "text_win.h"
#include "uninstaller.h"
#include "version.h"
#include "window.h"

// The size the build pads the image to is the one readers and writers use.
static_assert(QAV_STUB_SIZE == qav::kStubSize, "qavstub/CMakeLists.txt and archive.h disagree");

namespace qavstub {

Run run;

namespace {

using qav::win::W;

qav::Engine engine;

// The local system account, which deployment tools run installs under: its
// installs are for every user.
bool runsAsSystem() {
  qav::win::ScopedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  alignas(8) BYTE user[128];
  DWORD n;
  return GetTokenInformation(token, TokenUser, user, sizeof user, &n) &&
         IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, WinLocalSystemSid);
}

}  // namespace

bool holdRunMutex(const std::u16string& installFolder) {
  // In the global namespace, so that a user's run and one as SYSTEM (or in
  // another session) meet: every user of the machine may wait on it, only the
  // system and administrators may change it.
  PSECURITY_DESCRIPTOR sd = nullptr;
  ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x100001;;;AU)",
                                                       SDDL_REVISION_1, &sd, nullptr);
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  // Never closed: the process holds it until it ends.
  const HANDLE mutex = CreateMutexExW(&sa, W(qav::runMutexName(installFolder)), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
  const DWORD why = GetLastError();
  LocalFree(sd);
  // One that exists but may not be opened is another run's all the same.
  if (!mutex) return why != ERROR_ACCESS_DENIED;
  return WaitForSingleObject(mutex, 0) != WAIT_TIMEOUT;
}

namespace {

// Turns the restore's events into the status line and the bars, and keeps the
// window alive between chunks. Closing the window stops the restore. The
// window is brought up to date at most every 15 ms (and at the end): a message
// loop and a redraw per small file would cost more than copying it.
class WindowProgress final : public qav::Progress {
 public:
  bool yield() override {
    const ULONGLONG now = GetTickCount64();
    if (now - lastPump_ < 15) return !run.cancelled;
    lastPump_ = now;
    flush();
    return qav::win::pumpMessages() && !run.cancelled;
  }
  // The status line is built only when it is shown: the backlog keeps the events.
  void event(const qav::ProgressEvent& e) override {
    backlog_.add(e);
    if (e.kind == qav::ProgressEvent::Kind::Finished) flush();
  }
  // A file the restore cannot put in place (a running program holds it, access
  // denied): the user may close that program and try again, or stop the install.
  bool retry(const qav::EngineError& e) override {
    flush();
    if (unattended()) {
      // No one to ask: a program that holds the file may still end by itself.
      const ULONGLONG now = GetTickCount64();
      if (!firstRetry_) firstRetry_ = now;
      if (now - firstRetry_ < 10000 && !run.cancelled) {
        Sleep(500);
        return true;
      }
      note(qav::LogKind::Error, e.subject, u"in use or access denied");
    } else {
      const std::u16string text =
          u"無法寫入檔案「" + e.subject +
          u"」，它可能正被其他程式使用，或是沒有存取權限。\r\n"
          u"請關閉使用這個檔案的程式後按〔重試〕，或按〔取消〕停止安裝。";
      if (MessageBoxW(run.wnd, W(text), L"系統詢問", MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY &&
          !run.cancelled)
        return true;
    }
    stopped = true;
    return false;
  }
  bool stopped = false;  // the user chose to stop at a file in use

  void flush() {
    using T = qav::ProgressStep::Target;
    if (backlog_.empty()) return;
    for (const qav::ProgressStep& s : backlog_.take(qav::ProgressView::Extract)) {
      if (s.target == T::Label1) setText(IDC_LABEL1, s.text);
      if (s.target == T::FileBar) Pgb(item(IDC_PICTURE1), s.percent);
      if (s.target == T::TotalBar) Pgb(item(IDC_PICTURE2), s.percent);
    }
  }

 private:
  ULONGLONG lastPump_ = GetTickCount64() - 1000;
  ULONGLONG firstRetry_ = 0;
  qav::ProgressBacklog backlog_;
};

std::u16string kindName(int32_t outputKind) {
  if (outputKind == qav::kSelfExtracting) return u"自解檔";
  if (outputKind == qav::kInstallPackage) return u"程式安裝檔";
  return u"";
}

// From the system's known folders, never from the environment: a variable the
// user set would send an elevated install into a folder the user can write.
std::u16string knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::u16string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path))) folder = qav::win::fromW(path);
  CoTaskMemFree(path);
  return folder;
}

// The path with its short (8.3) names resolved as far as it exists: one
// folder, one spelling, in the checks, the run mutex and the entry's name.
std::u16string longForm(const std::u16string& path) {
  std::u16string head = path, tail;
  while (head.size() > 3) {
    wchar_t buf[MAX_PATH];
    const DWORD n = GetLongPathNameW(W(head), buf, MAX_PATH);
    if (n && n < MAX_PATH) return qav::win::fromW(buf, n) + tail;
    const size_t slash = head.rfind(u'\\');
    if (slash == std::u16string::npos) break;
    tail = head.substr(slash) + tail;
    head.resize(slash);
  }
  return path;
}

// What the plan needs to know about the machine.
qav::InstallFacts gatherFacts() {
  qav::InstallFacts f;
  f.ownPath = longForm(run.ownPath);
  f.programFiles = knownFolder(FOLDERID_ProgramFiles);
  for (REFKNOWNFOLDERID id : {FOLDERID_ProgramFilesX86, FOLDERID_ProgramData, FOLDERID_Profile})
    f.sharedFolders.push_back(knownFolder(id));
  f.profilesFolder = knownFolder(FOLDERID_UserProfiles);
  wchar_t windows[MAX_PATH];
  // The system's, not a Remote Desktop session's own Windows folder.
  const UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (n && n < MAX_PATH) f.windowsFolder = qav::win::fromW(windows, n);
  f.runsAsSystem = runsAsSystem();
  return f;
}

// Creates the target folder and makes it the current folder, which the icon
// step relies on. A folder without a drive letter (a network path) is created
// as one level beside the executable.
bool makeTargetFolder(const std::u16string& target) {
  if (qav::win::createFolderAndEnter(target)) return true;
  CreateDirectoryW(W(target), nullptr);
  return SetCurrentDirectoryW(W(target)) != 0;
}

// True when the target folder, or a folder on the way to it below `base` (the
// program-files folder, or the package's folder), is a reparse point: a
// junction or a symbolic link.
bool reachesThroughLink(const std::u16string& target, const std::u16string& base) {
  std::u16string folder = target;
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  while (folder.size() > base.size()) {
    const DWORD a = GetFileAttributesW(W(folder));
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    const size_t slash = folder.rfind(u'\\');
    if (slash == std::u16string::npos) break;
    folder.resize(slash);
  }
  return false;
}

// How many of the target's levels below base do not exist yet: the folders
// the install creates, and its uninstaller may remove again.
uint8_t missingLevels(const std::u16string& target, const std::u16string& base) {
  std::u16string folder = target;
  uint8_t missing = 0;
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  while (folder.size() > base.size() && missing < 255 &&
         GetFileAttributesW(W(folder)) == INVALID_FILE_ATTRIBUTES) {
    ++missing;
    const size_t slash = folder.rfind(u'\\');
    if (slash == std::u16string::npos) break;
    folder.resize(slash);
  }
  return missing;
}

// Programs started from the install folder hold the files the install
// replaces: each is asked to close and waited for, never ended by force (it
// may hold unsaved work). One that stays stops the install before any file is
// replaced; a person there may close it and retry. Returns kExitDone to go on.
int closeRunningPrograms(const std::u16string& target) {
  for (;;) {
    std::vector<qav::win::FoundProcess> found = qav::win::programsToClose(target, nullptr);
    std::vector<std::u16string> asked;
    for (const qav::win::FoundProcess& p : found) {
      note(qav::LogKind::Note, p.image, u"asked to close");
      asked.push_back(p.image);
    }
    qav::win::closeAndWait(found, qav::kCloseWaitMs);
    std::vector<std::u16string> left;
    for (const qav::win::FoundProcess& p : found) left.push_back(p.image);
    for (const std::u16string& a : asked)
      if (std::find(left.begin(), left.end(), a) == left.end()) note(qav::LogKind::Note, a, u"closed");
    for (const std::u16string& l : left) note(qav::LogKind::Error, l, u"did not close");
    switch (qav::afterClosing(left.size(), qav::Closer::Installer, !unattended())) {
      case qav::AfterClosing::Go: return kExitDone;
      case qav::AfterClosing::Fail: return kExitFailed;
      case qav::AfterClosing::Ask: break;
    }
    if (MessageBoxW(run.wnd, W(qav::stillRunningQuestion(left)), L"系統詢問", MB_RETRYCANCEL | MB_ICONWARNING) !=
            IDRETRY ||
        run.cancelled)
      return kExitCancelled;
  }
}

// The archive stays open from the header to the restore (which closes it
// too): closed on every way out.
struct ArchiveOwner {
  ~ArchiveOwner() { engine.closeArchive(); }
};

// Reads the header from the package's own file; a damaged or refused
// container stops here, before anything is written.
int openOwnArchive(qav::ArchiveHeader& h) {
  const qav::EngineError e = engine.openArchive(qav::platformFileSystem(), run.ownPath,
                                                qav::imageArchiveOffset(qav::platformFileSystem(), run.ownPath), h);
  if (e.ok()) return kExitDone;
  const qav::ArchiveErrorCode code = e.archive.code;
  failure(e.code != qav::EngineErrorCode::Header || code == qav::ArchiveErrorCode::BadMagic ||
                  code == qav::ArchiveErrorCode::Truncated
              ? std::u16string(u"檔案格式不正確！程式結束。")
              : qav::describeArchiveError(e.archive) + u"程式結束。");
  return kExitRefused;
}

void showPackage(const qav::ArchiveHeader& h) {
  SetWindowTextW(run.wnd, W(u"QAV " + kindName(h.outputKind) + u" (v" +
                            qav::versionText(h.versionMajor, h.versionMinor, h.versionRevision) +
                            u")   By 白 岩 (zo7)"));
  setText(IDC_MSG1, u"正在安裝：" + qav::Get主檔名(run.ownPath) + u" 程式。");
}

// A junction or symbolic link standing where the folder should be would send
// the files elsewhere: looked for before the folder is made, and after.
// Likewise a link, or a file, where the tree has a folder (or a folder where
// it has a file): found before the target folder is made, it stops the
// install with nothing written. The check's finding is left in `checked`.
int makeTarget(Installing& i, qav::TargetCheck& checked) {
  const qav::InstallPlan& p = i.plan;
  const bool linked = reachesThroughLink(p.target, p.base);
  if (!linked) checked = qav::checkTarget(qav::platformFileSystem(), i.header, p.target);
  i.createdLevels = missingLevels(p.target, p.base);
  if (!linked && checked.error.ok() && makeTargetFolder(p.target)) note(qav::LogKind::Folder, p.target);
  setText(IDC_MSG2, p.target);
  if (!linked && !reachesThroughLink(p.target, p.base)) return kExitDone;
  failure(u"目的資料夾「" + p.target + u"」是連結（交接點或符號連結），指向其他位置，整個集裝檔不予處理。程式結束。",
          p.target);
  return kExitRefused;
}

// Every old file the install replaces must be free before the first one is:
// one found in use half-way would leave old and new files mixed. Only those
// the check found: a free name has no program holding it. False when the
// person (or the time) stopped it.
bool oldFilesFree(const qav::ArchiveHeader& h, const qav::TargetCheck& check, const std::u16string& target,
                  WindowProgress& progress) {
  for (size_t k = 0; k < h.entries.size(); ++k) {
    if (h.entries[k].folder || !check.foundAt(k)) continue;
    qav::EngineError busy;
    busy.code = qav::EngineErrorCode::CreateFailed;
    busy.subject = target + h.entries[k].name;
    for (;;) {
      qav::win::ScopedHandle probe(CreateFileW(qav::LongPath(busy.subject), DELETE, 0, nullptr, OPEN_EXISTING,
                                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      const DWORD why = GetLastError();
      if (probe || why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND) break;
      if (!progress.retry(busy)) return false;
    }
  }
  return true;
}

// The files, once the target is checked. The install steps would act on an
// incomplete program: none of them runs after a failure.
int restoreFiles(Installing& i, const qav::TargetCheck& check) {
  const std::u16string& target = i.plan.target;
  WindowProgress progress;
  qav::EngineError e = check.error;
  if (e.ok() && oldFilesFree(i.header, check, target, progress))
    e = engine.restore(i.header, check, qav::RestoreMode::Overwrite, qav::kChunkBytes, &progress);
  progress.flush();
  if (run.cancelled) return kExitCancelled;
  // The person chose Cancel (1602, as for any cancel); unattended, the time ran out.
  if (progress.stopped) return unattended() ? kExitFailed : kExitCancelled;
  if (!e.ok()) {
    failure(qav::describeEngineError(e) + u"程式結束。", target);
    return kExitFailed;
  }
  i.folders = &engine.createdFolders();
  for (const std::u16string& d : *i.folders) note(qav::LogKind::Folder, target + d);
  for (const qav::ArchiveEntry& f : i.header.entries)
    if (!f.folder) note(qav::LogKind::File, target + f.name, u"", f.size);
  return kExitDone;
}

// The run once the plan stands: one install into one folder at a time, the
// question, the programs in the way, the target, the files, the steps.
int carryOut(Installing& i) {
  const qav::InstallPlan& p = i.plan;
  // One run at a time for an install folder (the uninstaller takes the same).
  if (!holdRunMutex(p.target)) {
    note(qav::LogKind::Error, p.target, u"another install into this folder is running");
    return kExitBusy;
  }
  if (!p.question.empty() &&
      MessageBoxW(run.wnd, W(p.question), L"系統詢問", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
    return kExitDeclined;
  if (run.cancelled) return kExitCancelled;
  if (p.closePrograms)
    if (const int code = closeRunningPrograms(p.target)) return code;
  qav::TargetCheck checked;
  if (const int code = makeTarget(i, checked)) return code;
  if (const int code = restoreFiles(i, checked)) return code;
  const bool done = installSteps(i);
  return run.cancelled ? kExitCancelled : done ? kExitDone : kExitFailed;
}

}  // namespace

int install() {
  const ArchiveOwner owner;
  qav::ArchiveHeader h;
  if (const int code = openOwnArchive(h)) return code;
  showPackage(h);
  qav::SetupArgs args = run.args;
  args.folder = longForm(args.folder);
  const qav::InstallPlan plan = qav::planInstall(h, args, gatherFacts());
  if (plan.exitCode == kExitBadArguments) {
    note(qav::LogKind::Error, run.ownPath, plan.message.c_str());
    return plan.exitCode;
  }
  if (plan.refused()) {
    failure(plan.message);
    return plan.exitCode;
  }
  Installing i{h, plan};
  return carryOut(i);
}

}  // namespace qavstub

namespace qavstub {
namespace {
// At the default name the log is always a new file (a name someone else made
// there is never written into); a name the caller gave is theirs.
bool openRunLog() {
  std::u16string log = logPath(run.args.logFile);
  return run.args.logFile.empty() ? openNewLog(log) : openLog(log, false);
}
}  // namespace
}  // namespace qavstub

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR cmdLine, int show) {
  using namespace qavstub;
  qav::win::restrictDllSearch();
  run.ownPath = qav::win::modulePath();
  // An uninstaller carries its record where a container has its archive.
  UninstallerFile own;
  readUninstaller(run.ownPath, own);
  if (own.error.code != qav::RecordErrorCode::NotRecord) return uninstall(cmdLine, own);
  // Only the switches below; anything else ends it at once, nothing written.
  // (A self-extractor's narrower set is checked once its header is read.)
  run.args = qav::parseSetupArgs(qav::win::fromW(cmdLine ? cmdLine : L""), qav::SwitchSet::InstallPackage);
  if (!run.args.valid) {
    // A /LOG= before the refused switch still gets the reason.
    if (run.args.log && openRunLog()) {
      note(qav::LogKind::Error, run.args.rejected, u"unknown, repeated or incomplete switch; nothing done");
      noteExit(kExitBadArguments);
    }
    return kExitBadArguments;
  }
  if (run.args.help) {
    // Each switch on a line of its own and what it does below it, indented:
    // a proportional font lines up no columns, and long lines wrap.
    MessageBoxW(nullptr,
                L"/S　/quiet　/VERYSILENT\r\n\t不顯示視窗，不詢問\r\n"
                L"/P　/passive　/SILENT\r\n\t只顯示進度，不詢問\r\n"
                L"/D=資料夾　/DIR=資料夾\r\n\t安裝位置，完整路徑。路徑有空格時加引號；\r\n"
                L"\t不加引號時讀到下一個「 /」或行尾\r\n"
                L"/LOG=檔案　/LOG\r\n\t記錄檔（只寫 /LOG：暫存資料夾）\r\n"
                L"/ALLUSERS　/CURRENTUSER\r\n\t捷徑與解除安裝項目：所有使用者／目前使用者\r\n\r\n"
                L"結束碼\r\n\t0 成功　1602 取消　1603 失敗\r\n\t1618 另一個安裝執行中　1639 參數錯誤",
                L"安裝參數", MB_OK | MB_ICONINFORMATION);
    return kExitDone;
  }
  if (run.args.log && !openRunLog()) {
    if (!unattended()) failure(u"無法建立記錄檔。");
    return kExitFailed;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  int code = kExitNoWindow;
  if (createWindow(instance, silent() ? SW_HIDE : show)) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    code = run.exitCode;
  }
  CoUninitialize();
  noteExit(code);
  return code;
}
