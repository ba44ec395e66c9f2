#include "uninstaller.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstring>

#include "exit_codes.h"
#include "folders_win.h"
#include "handover.h"
#include "log.h"
#include "pe_probe.h"
#include "process_win.h"
#include "running_programs.h"
#include "shell_win.h"
#include "stub.h"
#include "text_win.h"
#include "uninstall_cmdline.h"
#include "uninstall_entry.h"
#include "uninstall_plan.h"
#include "window.h"
#include "window_win.h"

namespace qavstub {
namespace {

using qav::win::fromW;
using qav::win::ScopedFind;
using qav::win::ScopedHandle;
using qav::win::W;

// What stands at a path now: one directory entry, never what a link points to.
qav::DiskItem look(const wchar_t* path) {
  qav::DiskItem d;
  WIN32_FIND_DATAW f;
  const ScopedFind find(FindFirstFileW(path, &f));
  if (!find) return d;
  d.exists = true;
  d.folder = (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  d.reparseTag = (f.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? f.dwReserved0 : 0;
  d.size = static_cast<uint64_t>(f.nFileSizeHigh) << 32 | f.nFileSizeLow;
  d.writeTime = static_cast<uint64_t>(f.ftLastWriteTime.dwHighDateTime) << 32 | f.ftLastWriteTime.dwLowDateTime;
  return d;
}

// Replaces whatever stands at path (a file, or a link: never what it points
// to) by a fresh empty file renamed over it, then deletes that file.
bool removeFileOrLink(const wchar_t* path) {
  Text fresh;
  fresh << path;
  fresh.toFolder();
  fresh << L"~" << GetCurrentProcessId() << L".del";
  if (!fresh.ok ||
      !ScopedHandle(CreateFileW(fresh, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)))
    return false;
  if (MoveFileExW(fresh, path, MOVEFILE_REPLACE_EXISTING)) return DeleteFileW(path) != 0;
  DeleteFileW(fresh);
  return false;
}

// True when the folder or any folder above it is a junction or a symbolic
// link: the files named in it would be somewhere else.
bool throughLink(const std::u16string& installFolder) {
  Text folder;
  folder << installFolder;
  while (folder.len > 3) {
    folder.s[--folder.len] = 0;  // the "\"
    const DWORD a = GetFileAttributesW(folder);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    folder.toFolder();
  }
  return false;
}

// Runs the system's regsvr32 of the component's bitness on it, waits, and logs the outcome.
void unregister(const wchar_t* path) {
  const DWORD code = runRegsvr32(fromW(path), true);
  const std::u16string why = u"not unregistered, " + regsvr32Outcome(code);
  note(code == 0 ? qav::LogKind::Register : qav::LogKind::Error, fromW(path),
       code == 0 ? u"unregistered" : why.c_str());
}

// The path a shortcut starts, as it reads now; empty when it cannot be read.
std::u16string shortcutTarget(const wchar_t* path) {
  const qav::win::ComScope com;
  std::u16string target;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return target;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    Text t;
    if (SUCCEEDED(file->Load(path, STGM_READ)) && link->GetPath(t.s, Text::kCap, nullptr, SLGP_RAWPATH) == S_OK)
      target = fromW(t.s);
    file->Release();
  }
  link->Release();
  return target;
}

// The programs the uninstall closes first: those started from a file the
// record lists (the folder may hold another product's too), but the
// uninstaller that started this copy.
std::vector<qav::win::FoundProcess> runningFrom(const qav::UninstallRecord& r, DWORD starter) {
  std::vector<std::u16string> files;
  for (const qav::RecordedItem& i : r.items)
    if (i.kind == qav::ItemKind::File) files.push_back(i.name);
  return qav::win::programsToClose(r.installFolder, &files, starter);
}

// Where a recorded item lies: a shortcut in its special folder, anything else
// in the install folder. False when that path cannot be made.
bool itemPath(const qav::UninstallRecord& r, const qav::RecordedItem& i, Text& path) {
  constexpr const char16_t* kShortcutFolders[] = {u"Desktop", u"Programs", u"Startup"};
  if (i.kind >= qav::ItemKind::DesktopShortcut && i.kind <= qav::ItemKind::StartupShortcut) {
    const std::u16string special = qav::win::GetSpecialFolder(
        (r.allUsers ? u"AllUsers" : u"") + std::u16string(kShortcutFolders[static_cast<int>(i.kind) - 1]));
    if (special.size() < 2) return false;
    path << special;
  } else {
    path << r.installFolder;
  }
  path << i.name;
  return path.extended().ok;
}

// What the disk holds at each recorded item's place: a shortcut's target, and
// for the install folder's items whether a folder on their way is a link (its
// files would be somewhere else). Items of one folder come together in the
// record: each folder's way is checked once for them.
std::vector<qav::DiskItem> lookAtItems(const qav::UninstallRecord& r) {
  std::vector<qav::DiskItem> disk(r.items.size());
  std::u16string checked;
  bool linked = false;
  for (size_t k = 0; k < r.items.size(); ++k) {
    const qav::RecordedItem& i = r.items[k];
    Text path;
    if (!itemPath(r, i, path)) continue;
    disk[k] = look(path);
    if (i.kind >= qav::ItemKind::DesktopShortcut && i.kind <= qav::ItemKind::StartupShortcut) {
      if (disk[k].exists) disk[k].target = shortcutTarget(path);
      continue;
    }
    const size_t cut = i.name.rfind(u'\\');
    const std::u16string parent = cut == std::u16string::npos ? u"" : i.name.substr(0, cut + 1);
    if (parent != checked) {
      checked = parent;
      linked = false;
      for (size_t at = 0; !linked && (at = parent.find(u'\\', at)) != std::u16string::npos; ++at) {
        Text folder;
        folder << r.installFolder << parent.substr(0, at);
        const DWORD a = folder.extended().ok ? GetFileAttributesW(folder) : INVALID_FILE_ATTRIBUTES;
        linked = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
      }
    }
    disk[k].behindLink = linked;
  }
  return disk;
}

// Carries out the plan; the files that could not be removed (in use) in inUse.
void carryOut(const qav::UninstallRecord& r, const std::vector<qav::UninstallStep>& steps, DWORD starter,
              std::vector<std::u16string>& inUse) {
  Text folder;
  folder << r.installFolder;
  for (const qav::UninstallStep& s : steps) {
    if (!qav::stepRuns(s.kind, !inUse.empty())) continue;
    Text path;
    const bool item = s.kind >= qav::StepKind::Unregister && s.kind <= qav::StepKind::RemoveFolder &&
                      s.item < r.items.size() && itemPath(r, r.items[s.item], path);
    switch (s.kind) {
      case qav::StepKind::CloseRunning: {
        // Asked to close and waited for, never ended by force: the files one
        // still holds stay as in use, and so does the uninstaller.
        std::vector<qav::win::FoundProcess> running = runningFrom(r, starter);
        for (const qav::win::FoundProcess& p : running) note(qav::LogKind::Note, p.image, u"asked to close");
        qav::win::closeAndWait(running, qav::kCloseWaitMs);
        for (const qav::win::FoundProcess& p : running) note(qav::LogKind::Error, p.image, u"did not close");
        break;
      }
      case qav::StepKind::Unregister:
        if (item) unregister(path);
        break;
      case qav::StepKind::RemoveFolder:
        // Only an empty folder goes: one that holds the user's files stays.
        if (item && RemoveDirectoryW(path)) note(qav::LogKind::Removed, fromW(path));
        break;
      case qav::StepKind::RemoveShortcut:
      case qav::StepKind::RemoveFile:
        if (!item) break;
        if (removeFileOrLink(path)) {
          note(qav::LogKind::Removed, fromW(path));
        } else if (s.kind == qav::StepKind::RemoveFile) {
          note(qav::LogKind::Error, fromW(path), u"in use, not removed");
          inUse.push_back(r.items[s.item].name);
        }
        break;
      case qav::StepKind::RemoveUninstaller:
        handBack(starter);
        path << r.installFolder << qav::kUninstallerName;
        for (int k = 0; k < 100 && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES && !removeFileOrLink(path); ++k)
          Sleep(100);
        break;
      case qav::StepKind::RemoveFolders:
        // The folders the install created, from the deepest up, while they are empty.
        for (int k = 0; k < r.createdLevels && folder.len > 3; ++k) {
          folder.s[--folder.len] = 0;
          if (!RemoveDirectoryW(folder)) break;
          folder.toFolder();
        }
        break;
      case qav::StepKind::DeleteEntry:
        note(qav::LogKind::Removed, entryName(r));
        deleteEntry(r.perMachine, r.installFolder);
        break;
    }
  }
}

// What the install folder still holds, by relative path, at any depth: its
// files, its empty folders ("a\b\") and its links, which are never followed.
std::vector<std::u16string> leftIn(const std::u16string& installFolder) {
  std::vector<std::u16string> left, folders{u""};
  while (!folders.empty()) {
    const std::u16string folder = std::move(folders.back());
    folders.pop_back();
    Text pattern;
    pattern << installFolder << folder << L"*";
    WIN32_FIND_DATAW d;
    const ScopedFind find(pattern.extended().ok ? FindFirstFileW(pattern, &d) : INVALID_HANDLE_VALUE);
    bool empty = true;
    if (find) {
      do {
        // Exactly "." and "..": a locale-aware comparison may ignore characters.
        const wchar_t* n = d.cFileName;
        if (n[0] == L'.' && (!n[1] || (n[1] == L'.' && !n[2]))) continue;
        empty = false;
        std::u16string name = folder + fromW(n);
        if ((d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
            FILE_ATTRIBUTE_DIRECTORY)
          folders.push_back(name + u"\\");
        else
          left.push_back(std::move(name));
      } while (FindNextFileW(find.get(), &d));
    }
    if (empty && !folder.empty()) left.push_back(folder);
  }
  return left;
}

int refuse(bool quiet, const char16_t* text, int code) {
  note(qav::LogKind::Error, run.ownPath, text);
  if (!quiet) MessageBoxW(nullptr, W(text), L"程式執行失敗", MB_OK | MB_ICONERROR);
  return code;
}

constexpr char16_t kBadRecord[] =
    u"解除安裝記錄損毀，或記錄的安裝資料夾不是這個程式所在的資料夾，沒有移除任何東西。程式結束。";

// The first process: checks that its record names its own folder, asks, and
// lets a copy from the temporary folder do the work; returns the copy's outcome.
int firstRun(const UninstallerFile& own, bool quiet, const std::u16string& log) {
  const qav::UninstallRecord& r = own.record;
  // Not while an install into this folder (or another uninstall) runs.
  if (!holdRunMutex(r.installFolder)) {
    note(qav::LogKind::Error, r.installFolder, u"another install or uninstall of this folder is running");
    return kExitBusy;
  }
  Text folder;
  folder << run.ownPath;
  folder.toFolder();
  if (!qav::samePath(fromW(folder), r.installFolder)) return refuse(quiet, kBadRecord, kUninstallFailed);
  if (!quiet) {
    std::vector<std::u16string> running;
    for (const qav::win::FoundProcess& p : runningFrom(r, 0))
      running.push_back(p.image.substr(r.installFolder.size()));
    if (MessageBoxW(nullptr, W(qav::uninstallQuestion(r, running)), L"系統詢問",
                    MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
      return kUninstallDeclined;
  }
  // The copy writes the log from here on, its exit code last.
  closeLog();
  const int outcome = runCopy(own, digestOf(own.bytes), quiet, log);
  if (outcome != kNotStarted) return outcome;
  openLog(log, true);
  return refuse(quiet, u"無法啟動解除安裝程式的暫存複本，沒有移除任何東西。程式結束。", kUninstallFailed);
}

// The copy: acts only on the record its starter checked, and only when the
// uninstaller in the recorded folder carries that very record.
int copyRun(const UninstallerFile& own, const qav::UninstallArgs& a) {
  const qav::UninstallRecord& r = own.record;
  // Only as the copy an uninstaller started: never a way past its question and mutex.
  if (!takeOver(a.token, qav::runMutexName(r.installFolder)))
    return refuse(a.quiet, u"這是解除安裝程式的暫存複本，只能由解除安裝程式啟動，沒有移除任何東西。程式結束。",
                  report(kUninstallFailed));
  UninstallerFile there;
  readUninstaller(r.installFolder + qav::kUninstallerName, there);
  if (digestOf(own.bytes) != a.digest || !there.error.ok() || there.bytes != own.bytes)
    return refuse(a.quiet, kBadRecord, report(kUninstallFailed));
  if (throughLink(r.installFolder))
    return refuse(a.quiet, u"安裝資料夾是連結（交接點或符號連結），指向其他位置，沒有移除任何東西。程式結束。",
                  report(kUninstallFailed));
  std::vector<std::u16string> inUse;
  carryOut(r, qav::planUninstall(r, lookAtItems(r)), a.starter, inUse);
  const int outcome = report(inUse.empty() ? kUninstallDone : kUninstallFailed);
  if (!a.quiet)
    MessageBoxW(nullptr, W(qav::closingMessage(r, leftIn(r.installFolder), inUse)), L"系統訊息",
                MB_OK | (inUse.empty() ? MB_ICONINFORMATION : MB_ICONWARNING));
  return outcome;
}

}  // namespace

int uninstall(const wchar_t* args, const UninstallerFile& own) {
  const qav::UninstallArgs a = qav::parseUninstallArgs(fromW(args ? args : L""));
  if (!a.valid) return kUninstallBadArguments;
  // The copy is handed the full path; it adds to the log its starter began.
  const std::u16string log = a.log ? (a.copy ? a.logFile : logPath(a.logFile)) : u"";
  if (a.log && !openLog(log, a.copy)) return a.copy ? report(kUninstallFailed) : kUninstallFailed;
  // Only the copy answers on its standard output: the first process's is the caller's.
  const int code = !own.error.ok() ? refuse(a.quiet, kBadRecord, a.copy ? report(kUninstallFailed) : kUninstallFailed)
                   : a.copy        ? copyRun(own, a)
                                   : firstRun(own, a.quiet, log);
  noteExit(code);
  return code;
}

}  // namespace qavstub
