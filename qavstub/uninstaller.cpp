#include "uninstaller.h"

#include <windows.h>
#include <cwchar>

#include <algorithm>

#include "archive.h"
#include "exit_codes.h"
#include "folders_win.h"
#include "pe_probe.h"
#include "pe_signature.h"
#include "stub.h"
#include "text_win.h"
#include "version_resource.h"
#include "window.h"

namespace qavstub {
namespace {

using qav::win::W;

// A path or message built in place, one call per part: the stub counts its
// bytes, and a chain of strings costs more. A text that does not fit is marked,
// never cut: a cut path would name another file.
struct Text {
  static constexpr int kCap = 4096;
  wchar_t s[kCap];
  int len = 0;
  bool ok = true;
  Text& operator<<(const wchar_t* part) {
    const int n = lstrlenW(part);
    if (len + n >= kCap) {
      ok = false;
    } else {
      lstrcpyW(s + len, part);
      len += n;
    }
    return *this;
  }
  Text& operator<<(const char16_t* part) { return *this << reinterpret_cast<const wchar_t*>(part); }
  Text& operator<<(const std::u16string& part) { return *this << W(part); }
  Text& operator<<(DWORD n) {
    wchar_t buf[12];
    wsprintfW(buf, L"%lu", n);
    return *this << buf;
  }
  // Back to just after the last "\" (the folder of a path).
  void toFolder() {
    while (len > 0 && s[len - 1] != L'\\') --len;
    s[len] = 0;
  }
  operator const wchar_t*() const { return s; }
};

void entryKey(Text& key, const std::u16string& installFolder) {
  key << L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
      << qav::uninstallKeyName(installFolder);
}

HKEY rootOf(bool perMachine) { return perMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

void deleteEntry(bool perMachine, const std::u16string& installFolder) {
  Text key;
  entryKey(key, installFolder);
  RegDeleteKeyW(rootOf(perMachine), key);
}

bool readWhole(HANDLE h, void* dst, DWORD n) {
  DWORD got = 0;
  return ReadFile(h, dst, n, &got, nullptr) && got == n;
}

// A file's size and last-write time; false for none, or a folder.
bool stat(const wchar_t* path, WIN32_FILE_ATTRIBUTE_DATA& a, uint64_t& size, uint64_t& written) {
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &a) ||
      (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  size = static_cast<uint64_t>(a.nFileSizeHigh) << 32 | a.nFileSizeLow;
  written = static_cast<uint64_t>(a.ftLastWriteTime.dwHighDateTime) << 32 |
            a.ftLastWriteTime.dwLowDateTime;
  return true;
}

// ---- installing ---------------------------------------------------------------------

void recordFile(qav::UninstallRecord& r, const std::u16string& name) {
  qav::RecordedItem i{qav::ItemKind::File, name};
  WIN32_FILE_ATTRIBUTE_DATA a;
  Text path;
  path << r.installFolder << name;
  if (path.ok && !qav::samePath(name, qav::kUninstallerName) && stat(path, a, i.size, i.writeTime))
    r.items.push_back(std::move(i));
}

void setValue(HKEY key, const wchar_t* name, const wchar_t* text) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(wchar_t)));
}
void setValue(HKEY key, const wchar_t* name, DWORD value) {
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The entry in the list of installed programs: per machine when the install
// went under the program-files folder and may write there, else per user.
HKEY createEntry(qav::UninstallRecord& r, DWORD& disposition) {
  Text path;
  entryKey(path, r.installFolder);
  HKEY key = nullptr;
  for (const bool machine : {true, false}) {
    if (machine && !run.header.installUnderProgramFiles) continue;
    r.perMachine = machine;
    if (RegCreateKeyExW(rootOf(machine), path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        &disposition) == ERROR_SUCCESS)
      return key;
  }
  return nullptr;
}

void fillEntry(HKEY key, const qav::UninstallRecord& r, uint64_t bytes) {
  Text main, uninstaller;
  main << r.installFolder << run.header.mainProgram;
  uninstaller << L"\"" << r.installFolder << qav::kUninstallerName << L"\"";
  setValue(key, L"DisplayName", W(r.displayName));
  setValue(key, L"DisplayIcon", run.iconLocation.empty() ? main.s : W(run.iconLocation));
  // The main program's version resource, read as data: none of its code runs.
  if (HMODULE m = LoadLibraryExW(main, nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    qav::VersionInfo v;
    HRSRC res = FindResourceW(m, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    HGLOBAL data = res ? LoadResource(m, res) : nullptr;
    if (data && qav::parseVersionResource(LockResource(data), SizeofResource(m, res), v)) {
      wchar_t text[48];
      wsprintfW(text, L"%d.%d.%d.%d", v.major, v.minor, v.revision, v.build);
      setValue(key, L"DisplayVersion", text);
      if (!v.companyName.empty()) setValue(key, L"Publisher", W(v.companyName));
    }
    FreeLibrary(m);
  }
  setValue(key, L"InstallLocation", W(r.installFolder));
  setValue(key, L"UninstallString", uninstaller);
  uninstaller << L" " << qav::kQuietSwitch;
  setValue(key, L"QuietUninstallString", uninstaller);
  setValue(key, L"EstimatedSize", static_cast<DWORD>((bytes + 1023) / 1024));
  setValue(key, L"NoModify", 1);
  setValue(key, L"NoRepair", 1);
}

}  // namespace

qav::RecordError readRecord(const std::u16string& path, qav::UninstallRecord& record) {
  qav::RecordError e{qav::RecordErrorCode::NotRecord, {}};
  HANDLE h = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return e;
  LARGE_INTEGER size{}, at{};
  at.QuadPart = qav::kArchiveOffset;
  char marker[4];
  if (GetFileSizeEx(h, &size) && size.QuadPart > at.QuadPart &&
      SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && readWhole(h, marker, 4) &&
      std::equal(marker, marker + 4, qav::kUninstallMarker)) {
    // The rest, up to what a record may claim; the reader checks every length.
    const uint64_t rest = static_cast<uint64_t>(size.QuadPart - at.QuadPart);
    std::string bytes(static_cast<size_t>(rest < qav::kMaxRecordBytes + 10 ? rest : qav::kMaxRecordBytes + 10), '\0');
    e.code = qav::RecordErrorCode::Truncated;
    if (SetFilePointerEx(h, at, nullptr, FILE_BEGIN) &&
        readWhole(h, bytes.data(), static_cast<DWORD>(bytes.size()))) {
      qav::MemoryInStream in(bytes);
      e = qav::readUninstallRecord(in, record);
    }
  }
  CloseHandle(h);
  return e;
}

void leaveUninstaller() {
  const qav::ArchiveHeader& h = run.header;
  qav::UninstallRecord r;
  r.installFolder = run.target;
  r.createdLevels = run.createdLevels;
  r.displayName = h.shortcutName.empty() ? run.appName : h.shortcutName;
  for (const qav::ArchiveEntry& e : h.entries) recordFile(r, e.name);
  if (!run.iconFile.empty()) recordFile(r, run.iconFile);
  r.items.insert(r.items.end(), run.made.begin(), run.made.end());

  Text path, temp;
  path << run.target << qav::kUninstallerName;
  temp << run.target << L"~" << GetCurrentProcessId() << L".tmp";
  qav::UninstallRecord earlier;
  const bool reinstall = readRecord(run.target + qav::kUninstallerName, earlier).ok();
  if (reinstall) qav::mergeRecords(earlier, r);
  DWORD disposition = 0;
  HKEY key = createEntry(r, disposition);

  // The stub image without the archive behind it, and without a signature it
  // no longer carries.
  qav::StringOutStream out;
  out.str().resize(qav::kArchiveOffset);
  HANDLE own = CreateFileW(W(run.ownPath), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
  bool ok = key && path.ok && temp.ok && readWhole(own, out.str().data(), qav::kArchiveOffset);
  if (own != INVALID_HANDLE_VALUE) CloseHandle(own);
  ok = ok && qav::dropSignature(out.str()) && qav::writeUninstallRecord(out, r);

  // Written beside and renamed over: a failure leaves an earlier uninstaller whole.
  if (ok) {
    HANDLE f = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    DWORD written = 0;
    ok = f != INVALID_HANDLE_VALUE &&
         WriteFile(f, out.str().data(), static_cast<DWORD>(out.str().size()), &written, nullptr) &&
         written == out.str().size();
    if (f != INVALID_HANDLE_VALUE) ok = CloseHandle(f) && ok;
    ok = ok && MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING);
    if (!ok) DeleteFileW(temp);
  }
  if (ok) {
    uint64_t installed = out.str().size();
    for (const qav::RecordedItem& i : r.items) installed += i.size;
    fillEntry(key, r, installed);
    // A reinstall that now registers per user (or per machine) leaves one entry.
    if (reinstall && earlier.perMachine != r.perMachine) deleteEntry(earlier.perMachine, r.installFolder);
  }
  if (key) {
    RegCloseKey(key);
    // No uninstaller, no new entry that would name one.
    if (!ok && disposition == REG_CREATED_NEW_KEY) deleteEntry(r.perMachine, r.installFolder);
  }
  status(ok ? u"已建立解除安裝程式。" : u"無法建立解除安裝程式。");
}

// ---- uninstalling ---------------------------------------------------------------------

namespace {

constexpr wchar_t kRunSwitch[] = L"/run ";

// Replaces whatever stands at path (a file, or a link: never what it points
// to) by a fresh empty file renamed over it, then deletes that file.
bool removeFileOrLink(const wchar_t* path) {
  Text fresh;
  fresh << path;
  fresh.toFolder();
  fresh << L"~" << GetCurrentProcessId() << L".del";
  HANDLE h = fresh.ok ? CreateFileW(fresh, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)
                      : INVALID_HANDLE_VALUE;
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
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

// Starts a program by its full path with that command line; its process
// handle in *process when asked for, else closed.
bool startProgram(const wchar_t* program, Text& line, bool inherit, const wchar_t* folder,
                  HANDLE* process) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!line.ok ||
      !CreateProcessW(program, line.s, nullptr, nullptr, inherit, 0, nullptr, folder, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  if (process)
    *process = pi.hProcess;
  else
    CloseHandle(pi.hProcess);
  return true;
}

// Runs the system's regsvr32 of the component's bitness on it and waits.
void unregister(const wchar_t* path) {
  Text tool, line;
  wchar_t buf[MAX_PATH];
  const UINT n = isX86Image(qav::win::fromW(path)) ? GetSystemWow64DirectoryW(buf, MAX_PATH)
                                                   : GetSystemDirectoryW(buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return;
  tool << buf << L"\\regsvr32.exe";
  line << L"\"" << tool.s << L"\" /u /s \"" << path << L"\"";
  HANDLE p = nullptr;
  if (startProgram(tool, line, false, nullptr, &p)) {
    WaitForSingleObject(p, 30000);
    CloseHandle(p);
  }
}

// Starts a copy of this uninstaller from the temporary folder. The copy is
// opened delete-on-close and the handle handed down, so the file goes when the
// copy ends; where that cannot start, the copy is removed at the next restart.
bool startCopy(bool quiet) {
  wchar_t dir[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, dir);
  if (n == 0 || n >= MAX_PATH) return false;
  Text copy, line;
  copy << dir << L"qavu" << GetCurrentProcessId() << L"_" << GetTickCount() << L".exe";
  line << L"\"" << copy.s << L"\" " << kRunSwitch << GetCurrentProcessId()
       << (quiet ? L" " : L"") << (quiet ? qav::kQuietSwitch : u"");
  for (const bool deleteOnClose : {true, false}) {
    if (!CopyFileW(W(run.ownPath), copy, TRUE)) return false;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE h = deleteOnClose ? CreateFileW(copy, DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, &sa,
                                           OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr)
                             : INVALID_HANDLE_VALUE;
    const bool started = startProgram(copy, line, h != INVALID_HANDLE_VALUE, dir, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (started) {
      if (!deleteOnClose) MoveFileExW(copy, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
      return true;
    }
    DeleteFileW(copy);
  }
  return false;
}

// Undoes the install; adds the names left in the install folder to `left`, one a line.
void undo(const qav::UninstallRecord& r, Text& left) {
  constexpr const char16_t* kShortcutFolders[] = {u"Desktop", u"Programs", u"Startup"};
  for (const bool components : {true, false}) {
    for (const qav::RecordedItem& i : r.items) {
      Text path;
      WIN32_FILE_ATTRIBUTE_DATA a;
      uint64_t size = 0, written = 0;
      if (i.kind >= qav::ItemKind::DesktopShortcut && i.kind <= qav::ItemKind::StartupShortcut) {
        const std::u16string special =
            qav::win::GetSpecialFolder(kShortcutFolders[static_cast<int>(i.kind) - 1]);
        path << special << i.name;
        if (components || special.size() < 2 || !path.ok) continue;
        if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) removeFileOrLink(path);
        continue;
      }
      path << r.installFolder << i.name;
      if (!path.ok) continue;
      // Components are unregistered before any file goes.
      if (i.kind == qav::ItemKind::Component) {
        if (components) unregister(path);
      } else if (!components && stat(path, a, size, written) &&
                 // A link standing at the name goes, whatever it points to; a
                 // file changed since the install is the user's and stays.
                 ((a.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                  qav::unchangedSince(i, size, written))) {
        removeFileOrLink(path);
      }
    }
  }
  // The uninstaller that started this copy may take a moment to end.
  Text folder;
  folder << r.installFolder << qav::kUninstallerName;
  for (int k = 0; k < 100 && GetFileAttributesW(folder) != INVALID_FILE_ATTRIBUTES &&
                  !removeFileOrLink(folder);
       ++k)
    Sleep(100);
  folder.toFolder();

  folder << L"*";
  WIN32_FIND_DATAW d;
  HANDLE find = FindFirstFileW(folder, &d);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (lstrcmpW(d.cFileName, L".") && lstrcmpW(d.cFileName, L".."))
        left << L"\r\n" << d.cFileName;
    } while (FindNextFileW(find, &d));
    FindClose(find);
  }
  // The folders the install created, from the deepest up, while they are empty.
  folder.toFolder();
  for (int k = 0; k < r.createdLevels && folder.len > 3; ++k) {
    folder.s[--folder.len] = 0;
    if (!RemoveDirectoryW(folder)) break;
    folder.toFolder();
  }
  deleteEntry(r.perMachine, r.installFolder);
}

int refuse(bool quiet, const char16_t* text) {
  if (!quiet) MessageBoxW(nullptr, W(text), L"程式執行失敗", MB_OK | MB_ICONERROR);
  return kExitRefused;
}

}  // namespace

int uninstall(const wchar_t* args, const qav::UninstallRecord& r, const qav::RecordError& error) {
  // "[/run <pid> ][/quiet]"; anything else ends it at once, as a dropped file ends the stub.
  const wchar_t* rest = args ? args : L"";
  DWORD starter = 0;
  const bool copy = std::wcsncmp(rest, kRunSwitch, 5) == 0;
  if (copy) {
    for (rest += 5; *rest >= L'0' && *rest <= L'9' && starter < 100000000; ++rest)
      starter = starter * 10 + (*rest - L'0');
    if (*rest == L' ') ++rest;
  }
  const bool quiet = lstrcmpW(rest, W(qav::kQuietSwitch)) == 0;
  if (!quiet && *rest) return kExitDone;

  // Only the uninstaller in the folder it records acts on that folder.
  Text own;
  own << run.ownPath;
  own.toFolder();
  if (!error.ok() || (!copy && !qav::samePath(qav::win::fromW(own), r.installFolder)))
    return refuse(quiet, u"解除安裝記錄損毀，或記錄的安裝資料夾不是這個程式所在的資料夾，"
                         u"沒有移除任何東西。程式結束。");
  Text text;
  if (!copy) {
    text << L"確定要移除〔" << r.displayName << L"〕嗎？\r\n它安裝的檔案、捷徑和元件註冊都會移除。";
    if (!quiet && MessageBoxW(nullptr, text, L"系統詢問", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
      return kExitDeclined;
    if (startCopy(quiet)) return kExitDone;
    refuse(quiet, u"無法啟動解除安裝程式的暫存複本，沒有移除任何東西。程式結束。");
    return kExitFailed;
  }

  if (HANDLE p = starter ? OpenProcess(SYNCHRONIZE, FALSE, starter) : nullptr) {
    WaitForSingleObject(p, 10000);
    CloseHandle(p);
  }
  if (throughLink(r.installFolder))
    return refuse(quiet, u"安裝資料夾是連結（交接點或符號連結），指向其他位置，沒有移除任何東西。程式結束。");
  Text left;
  undo(r, left);
  if (!quiet) {
    text << L"〔" << r.displayName << L"〕已經移除。";
    if (left.len)
      text << L"\r\n\r\n下列檔案是安裝之後新增或修改過的，沒有刪除，仍在「" << r.installFolder
           << L"」：" << left.s;
    MessageBoxW(nullptr, text, L"系統訊息", MB_OK | MB_ICONINFORMATION);
  }
  return kExitDone;
}

}  // namespace qavstub
