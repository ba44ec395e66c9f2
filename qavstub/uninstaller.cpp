#include "uninstaller.h"

#include <windows.h>

#include <initializer_list>
#include <string_view>

#include "archive.h"
#include "exit_codes.h"
#include "file_system.h"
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

// One out-of-line join instead of a chain of temporaries per text: the stub
// counts its bytes.
std::u16string join(std::initializer_list<std::u16string_view> parts) {
  std::u16string s;
  for (std::u16string_view p : parts) s += p;
  return s;
}

std::u16string number(DWORD n) {
  wchar_t buf[12];
  return qav::win::fromW(buf, wsprintfW(buf, L"%lu", n));
}

std::u16string folderOf(const std::u16string& path) {
  return path.substr(0, path.rfind(u'\\') + 1);
}

std::u16string entryKey(const std::u16string& installFolder) {
  return join({u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
               qav::uninstallKeyName(installFolder)});
}

HKEY rootOf(bool perMachine) { return perMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

bool readWhole(HANDLE h, void* dst, DWORD n) {
  DWORD got = 0;
  return ReadFile(h, dst, n, &got, nullptr) && got == n;
}

// A file's size and last-write time; false for none, or a folder.
bool stat(const std::u16string& path, WIN32_FILE_ATTRIBUTE_DATA& a, uint64_t& size,
          uint64_t& written) {
  if (!GetFileAttributesExW(W(path), GetFileExInfoStandard, &a) ||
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
  if (!qav::samePath(name, qav::kUninstallerName) && stat(r.installFolder + name, a, i.size, i.writeTime))
    r.items.push_back(std::move(i));
}

void setValue(HKEY key, const wchar_t* name, const std::u16string& text) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(W(text)),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}
void setValue(HKEY key, const wchar_t* name, DWORD value) {
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The entry in the list of installed programs: per machine when the install
// went under the program-files folder and may write there, else per user.
HKEY createEntry(qav::UninstallRecord& r, DWORD& disposition) {
  const std::u16string path = entryKey(r.installFolder);
  HKEY key = nullptr;
  for (const bool machine : {true, false}) {
    if (machine && !run.header.installUnderProgramFiles) continue;
    r.perMachine = machine;
    if (RegCreateKeyExW(rootOf(machine), W(path), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        &disposition) == ERROR_SUCCESS)
      return key;
  }
  return nullptr;
}

void fillEntry(HKEY key, const qav::UninstallRecord& r, uint64_t bytes) {
  const std::u16string uninstaller = join({u"\"", r.installFolder, qav::kUninstallerName, u"\""});
  const std::u16string mainPath = r.installFolder + run.header.mainProgram;
  setValue(key, L"DisplayName", r.displayName);
  setValue(key, L"DisplayIcon", run.iconLocation.empty() ? mainPath : run.iconLocation);
  // The main program's version resource, read as data: none of its code runs.
  if (HMODULE m = LoadLibraryExW(W(mainPath), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    qav::VersionInfo v;
    HRSRC res = FindResourceW(m, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    HGLOBAL data = res ? LoadResource(m, res) : nullptr;
    if (data && qav::parseVersionResource(LockResource(data), SizeofResource(m, res), v)) {
      wchar_t text[48];
      wsprintfW(text, L"%d.%d.%d.%d", v.major, v.minor, v.revision, v.build);
      setValue(key, L"DisplayVersion", qav::win::fromW(text));
      if (!v.companyName.empty()) setValue(key, L"Publisher", v.companyName);
    }
    FreeLibrary(m);
  }
  setValue(key, L"InstallLocation", r.installFolder);
  setValue(key, L"UninstallString", uninstaller);
  setValue(key, L"QuietUninstallString", join({uninstaller, u" ", qav::kQuietSwitch}));
  setValue(key, L"EstimatedSize", static_cast<DWORD>((bytes + 1023) / 1024));
  setValue(key, L"NoModify", 1);
  setValue(key, L"NoRepair", 1);
}

bool writeFile(const std::u16string& path, const std::string& bytes) {
  qav::FileSystem& fs = qav::platformFileSystem();
  qav::FileHandle f = nullptr;
  if (fs.create(path, qav::CreateMode::Exclusive, f) != qav::FsResult::Ok) return false;
  const bool ok = fs.write(f, bytes.data(), bytes.size()) == qav::FsResult::Ok;
  if (fs.close(f) == qav::FsResult::Ok && ok) return true;
  fs.remove(path);
  return false;
}

}  // namespace

qav::RecordError readRecord(const std::u16string& path, qav::UninstallRecord& record) {
  qav::RecordError e{qav::RecordErrorCode::NotRecord, {}};
  HANDLE h = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return e;
  LARGE_INTEGER size{}, at{};
  at.QuadPart = qav::kArchiveOffset;
  std::string bytes(4, '\0');
  if (GetFileSizeEx(h, &size) && size.QuadPart > at.QuadPart &&
      SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && readWhole(h, bytes.data(), 4) &&
      bytes.compare(0, 4, qav::kUninstallMarker, 4) == 0) {
    // The rest, up to what a record may claim; the reader checks every length.
    const uint64_t rest = static_cast<uint64_t>(size.QuadPart - at.QuadPart) - 4;
    bytes.resize(4 + static_cast<size_t>(rest < qav::kMaxRecordBytes + 6 ? rest : qav::kMaxRecordBytes + 6));
    e.code = qav::RecordErrorCode::Truncated;
    if (readWhole(h, bytes.data() + 4, static_cast<DWORD>(bytes.size() - 4))) {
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

  const std::u16string path = run.target + qav::kUninstallerName;
  qav::UninstallRecord earlier;
  const bool reinstall = readRecord(path, earlier).ok();
  if (reinstall) r = qav::mergeRecords(earlier, r);
  DWORD disposition = 0;
  HKEY key = createEntry(r, disposition);

  // The stub image without the archive behind it, and without a signature it
  // no longer carries.
  std::string bytes(qav::kArchiveOffset, '\0');
  HANDLE own = CreateFileW(W(run.ownPath), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
  bool ok = key && readWhole(own, bytes.data(), qav::kArchiveOffset);
  if (own != INVALID_HANDLE_VALUE) CloseHandle(own);
  qav::StringOutStream out;
  out.str() = std::move(bytes);
  ok = ok && qav::dropSignature(out.str()) && qav::writeUninstallRecord(out, r);

  // Written beside and renamed over: a failure leaves an earlier uninstaller whole.
  const std::u16string temp = join({run.target, u"~", number(GetCurrentProcessId()), u".tmp"});
  ok = ok && writeFile(temp, out.str());
  if (ok && !MoveFileExW(W(temp), W(path), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(W(temp));
    ok = false;
  }
  if (ok) {
    uint64_t installed = out.str().size();
    for (const qav::RecordedItem& i : r.items) installed += i.size;
    fillEntry(key, r, installed);
    // A reinstall that now registers per user (or per machine) leaves one entry.
    if (reinstall && earlier.perMachine != r.perMachine)
      RegDeleteKeyW(rootOf(earlier.perMachine), W(entryKey(r.installFolder)));
  }
  if (key) {
    RegCloseKey(key);
    // No uninstaller, no new entry that would name one.
    if (!ok && disposition == REG_CREATED_NEW_KEY)
      RegDeleteKeyW(rootOf(r.perMachine), W(entryKey(r.installFolder)));
  }
  status(ok ? u"已建立解除安裝程式。" : u"無法建立解除安裝程式。");
}

// ---- uninstalling ---------------------------------------------------------------------

namespace {

constexpr char16_t kRunSwitch[] = u"/run ";

// Replaces whatever stands at path (a file, or a link: never what it points
// to) by a fresh empty file renamed over it, then deletes that file.
bool removeFileOrLink(const std::u16string& path) {
  const std::u16string fresh = join({folderOf(path), u"~", number(GetCurrentProcessId()), u".del"});
  HANDLE h = CreateFileW(W(fresh), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  if (MoveFileExW(W(fresh), W(path), MOVEFILE_REPLACE_EXISTING)) return DeleteFileW(W(path)) != 0;
  DeleteFileW(W(fresh));
  return false;
}

// True when the folder or any folder above it is a junction or a symbolic
// link: the files named in it would be somewhere else.
bool throughLink(std::u16string folder) {
  for (; folder.size() > 3; folder = folderOf(folder)) {
    folder.pop_back();  // the "\"
    const DWORD a = GetFileAttributesW(W(folder));
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  }
  return false;
}

// Starts a program by its full path with that command line, and its handles.
bool startProgram(const std::u16string& program, std::u16string line, bool inherit,
                  const wchar_t* folder, HANDLE* process) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(W(program), reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr,
                      inherit, 0, nullptr, folder, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  if (process)
    *process = pi.hProcess;
  else
    CloseHandle(pi.hProcess);
  return true;
}

// Runs the system's regsvr32 of the component's bitness on it and waits.
void unregister(const std::u16string& path) {
  wchar_t buf[MAX_PATH];
  const UINT n = isX86Image(path) ? GetSystemWow64DirectoryW(buf, MAX_PATH)
                                  : GetSystemDirectoryW(buf, MAX_PATH);
  HANDLE p = nullptr;
  const std::u16string tool = qav::win::fromW(buf, n < MAX_PATH ? n : 0) + u"\\regsvr32.exe";
  if (GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES &&
      startProgram(tool, join({u"\"", tool, u"\" /u /s \"", path, u"\""}), false, nullptr, &p)) {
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
  const std::u16string pid = number(GetCurrentProcessId());
  const std::u16string copy =
      join({qav::win::fromW(dir, n), u"qavu", pid, u"_", number(GetTickCount()), u".exe"});
  const std::u16string line =
      join({u"\"", copy, u"\" ", kRunSwitch, pid, quiet ? u" " : u"", quiet ? qav::kQuietSwitch : u""});
  for (const bool deleteOnClose : {true, false}) {
    if (!CopyFileW(W(run.ownPath), W(copy), TRUE)) return false;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE h = deleteOnClose ? CreateFileW(W(copy), DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                           &sa, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr)
                             : INVALID_HANDLE_VALUE;
    const bool started = startProgram(copy, line, h != INVALID_HANDLE_VALUE, dir, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (started) {
      if (!deleteOnClose) MoveFileExW(W(copy), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
      return true;
    }
    DeleteFileW(W(copy));
  }
  return false;
}

// Undoes the install; returns the names left in the install folder, one a line.
std::u16string undo(const qav::UninstallRecord& r) {
  const std::u16string& folder = r.installFolder;
  for (const qav::RecordedItem& i : r.items)
    if (i.kind == qav::ItemKind::Component) unregister(folder + i.name);
  constexpr const char16_t* kShortcutFolders[] = {u"Desktop", u"Programs", u"Startup"};
  for (const qav::RecordedItem& i : r.items) {
    std::u16string path = folder + i.name;
    WIN32_FILE_ATTRIBUTE_DATA a;
    uint64_t size = 0, written = 0;
    if (i.kind >= qav::ItemKind::DesktopShortcut && i.kind <= qav::ItemKind::StartupShortcut) {
      path = qav::win::GetSpecialFolder(kShortcutFolders[static_cast<int>(i.kind) - 1]);
      if (path.size() < 2) continue;
      path += i.name;
      if (GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES) removeFileOrLink(path);
    } else if (i.kind == qav::ItemKind::File && stat(path, a, size, written) &&
               // A link standing at the name goes, whatever it points to; a
               // file changed since the install is the user's and stays.
               ((a.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                qav::unchangedSince(i, size, written))) {
      removeFileOrLink(path);
    }
  }
  // The uninstaller that started this copy may take a moment to end.
  const std::u16string self = folder + qav::kUninstallerName;
  for (int k = 0; k < 100 && GetFileAttributesW(W(self)) != INVALID_FILE_ATTRIBUTES &&
                  !removeFileOrLink(self);
       ++k)
    Sleep(100);

  std::u16string left;
  WIN32_FIND_DATAW d;
  HANDLE find = FindFirstFileW(W(folder + u"*"), &d);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::u16string name = qav::win::fromW(d.cFileName);
      if (name != u"." && name != u"..") left += join({u"\r\n", name});
    } while (FindNextFileW(find, &d));
    FindClose(find);
  }
  // The folders the install created, from the deepest up, while they are empty.
  std::u16string level = folder;
  for (int k = 0; k < r.createdLevels; ++k) {
    level.pop_back();
    if (!RemoveDirectoryW(W(level))) break;
    level = folderOf(level);
  }
  RegDeleteKeyW(rootOf(r.perMachine), W(entryKey(folder)));
  return left;
}

int refuse(bool quiet, const char16_t* text) {
  if (!quiet) MessageBoxW(nullptr, W(text), L"程式執行失敗", MB_OK | MB_ICONERROR);
  return kExitRefused;
}

}  // namespace

int uninstall(const wchar_t* args, const qav::UninstallRecord& r, const qav::RecordError& error) {
  // "[/run <pid> ][/quiet]"; anything else ends it at once, as a dropped file ends the stub.
  std::u16string rest = args ? qav::win::fromW(args) : std::u16string();
  DWORD starter = 0;
  const bool copy = rest.rfind(kRunSwitch, 0) == 0;
  if (copy) {
    size_t k = 5;
    for (; k < rest.size() && rest[k] >= u'0' && rest[k] <= u'9' && starter < 100000000; ++k)
      starter = starter * 10 + (rest[k] - u'0');
    rest.erase(0, k < rest.size() ? k + 1 : k);
  }
  const bool quiet = rest == qav::kQuietSwitch;
  if (!quiet && !rest.empty()) return kExitDone;

  // Only the uninstaller in the folder it records acts on that folder.
  if (!error.ok() || (!copy && !qav::samePath(folderOf(run.ownPath), r.installFolder)))
    return refuse(quiet, u"解除安裝記錄損毀，或記錄的安裝資料夾不是這個程式所在的資料夾，"
                         u"沒有移除任何東西。程式結束。");
  if (!copy) {
    const std::u16string question = join(
        {u"確定要移除〔", r.displayName, u"〕嗎？\r\n它安裝的檔案、捷徑和元件註冊都會移除。"});
    if (!quiet && MessageBoxW(nullptr, W(question), L"系統詢問",
                              MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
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
  const std::u16string left = undo(r);
  if (!quiet) {
    const std::u16string text = join(
        {u"〔", r.displayName, u"〕已經移除。",
         left.empty() ? u"" : u"\r\n\r\n下列檔案是安裝之後新增或修改過的，沒有刪除，仍在「",
         left.empty() ? u"" : r.installFolder, left.empty() ? u"" : u"」：", left});
    MessageBoxW(nullptr, W(text), L"系統訊息", MB_OK | MB_ICONINFORMATION);
  }
  return kExitDone;
}

}  // namespace qavstub
