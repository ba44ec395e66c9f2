#include "uninstaller.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>

#include "archive.h"
#include "exit_codes.h"
#include "folders_win.h"
#include "log.h"
#include "pe_probe.h"
#include "pe_signature.h"
#include "process_win.h"
#include "registry_win.h"
#include "running_programs.h"
#include "stub.h"
#include "text_win.h"
#include "uninstall_cmdline.h"
#include "uninstall_plan.h"
#include "version_resource.h"
#include "window.h"
#include "window_win.h"

namespace qavstub {
namespace {

using qav::win::fromW;
using qav::win::RegKey;
using qav::win::ScopedFind;
using qav::win::ScopedHandle;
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
    const int n = static_cast<int>(wcslen(part));
    if (len + n >= kCap) {
      ok = false;
    } else {
      memcpy(s + len, part, (n + 1) * sizeof(wchar_t));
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
  // Paths of MAX_PATH units or more work only in the "\\?\" form (the paths
  // here are plain: no "." or ".." parts, which that form would not resolve).
  // 12 below: a folder's path must leave room for an 8.3 name.
  Text& extended() {
    if (!ok || len < MAX_PATH - 12 || s[2] == L'?') return *this;
    const bool unc = s[1] == L'\\';
    const wchar_t* prefix = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    const int n = unc ? 7 : 4, skip = unc ? 1 : 0;
    if (len + n >= kCap) {
      ok = false;
    } else {
      memmove(s + n, s + skip, (len - skip + 1) * sizeof(wchar_t));
      memcpy(s, prefix, n * sizeof(wchar_t));
      len += n - skip;
    }
    return *this;
  }
  // Back to just after the last "\" (the folder of a path).
  void toFolder() {
    while (len > 0 && s[len - 1] != L'\\') --len;
    s[len] = 0;
  }
  operator const wchar_t*() const { return s; }
};

HKEY rootOf(bool perMachine) { return perMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// The entry's key as the log names it.
std::u16string entryName(const qav::UninstallRecord& r) {
  return (r.perMachine ? u"HKLM\\" : u"HKCU\\") + qav::uninstallEntryKey(r.installFolder);
}

void deleteEntry(bool perMachine, const std::u16string& installFolder) {
  qav::win::deleteTree(rootOf(perMachine), qav::uninstallEntryKey(installFolder));
}

bool readWhole(HANDLE h, void* dst, DWORD n) {
  DWORD got = 0;
  return ReadFile(h, dst, n, &got, nullptr) && got == n;
}

bool writeWhole(HANDLE h, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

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

// ---- installing ---------------------------------------------------------------------

// Written beside and renamed over: a failure leaves an earlier file whole.
bool replaceFile(const wchar_t* path, const wchar_t* temp, const std::string& bytes) {
  bool ok;
  {
    const ScopedHandle f(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ok = f && writeWhole(f.get(), bytes);
  }
  ok = ok && MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING);
  if (!ok) DeleteFileW(temp);
  return ok;
}

void recordFile(qav::UninstallRecord& r, const std::u16string& name) {
  qav::RecordedItem i{qav::ItemKind::File, name};
  Text path;
  path << r.installFolder << name;
  if (!path.extended().ok || qav::samePath(name, qav::kUninstallerName)) return;
  // The attributes by path, not a directory search per file: under a large
  // tree that search was a good part of the install's time. A link is not
  // followed either way.
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &a) ||
      (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return;
  i.size = static_cast<uint64_t>(a.nFileSizeHigh) << 32 | a.nFileSizeLow;
  i.writeTime = static_cast<uint64_t>(a.ftLastWriteTime.dwHighDateTime) << 32 | a.ftLastWriteTime.dwLowDateTime;
  r.items.push_back(std::move(i));
}

// The entry in the list of installed programs: per machine for an all-users
// install, or when the install went under the program-files folder and may
// write there (unless /CURRENTUSER), else per user.
RegKey createEntry(qav::UninstallRecord& r, DWORD& disposition) {
  RegKey key;
  const bool wantMachine = run.allUsers || (run.header.installUnderProgramFiles &&
                                            run.args.scope != qav::SetupScope::CurrentUser);
  // Per machine falls back to per user, unless the install is for all users.
  for (const bool machine : {wantMachine, run.allUsers}) {
    r.perMachine = machine;
    if (key.create(rootOf(machine), qav::uninstallEntryKey(r.installFolder), KEY_SET_VALUE,
                   &disposition) == ERROR_SUCCESS)
      break;
  }
  return key;
}

void fillEntry(const RegKey& key, const qav::UninstallRecord& r, uint64_t bytes) {
  qav::EntryFacts facts;
  const std::u16string main = r.installFolder + run.header.mainProgram;
  facts.iconLocation = run.iconLocation.empty() ? main : run.iconLocation;
  facts.installedBytes = bytes;
  // The main program's version resource, read as data: none of its code runs.
  if (HMODULE m = LoadLibraryExW(W(main), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    qav::VersionInfo v;
    HRSRC res = FindResourceW(m, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    HGLOBAL data = res ? LoadResource(m, res) : nullptr;
    if (data && qav::parseVersionResource(LockResource(data), SizeofResource(m, res), v)) {
      wchar_t text[48];
      wsprintfW(text, L"%d.%d.%d.%d", v.major, v.minor, v.revision, v.build);
      facts.version = fromW(text);
      facts.publisher = v.companyName;
    }
    FreeLibrary(m);
  }
  struct Writer final : qav::EntryWriter {
    const RegKey& key;
    explicit Writer(const RegKey& k) : key(k) {}
    void value(const char16_t* name, const std::u16string* text, uint32_t number) override {
      text ? key.writeString(name, *text) : key.writeNumber(name, number);
    }
  } writer(key);
  qav::uninstallEntryValues(r, facts, writer);
  note(qav::LogKind::Registry, entryName(r));
}

}  // namespace

void readUninstaller(const std::u16string& path, UninstallerFile& f) {
  const ScopedHandle h(CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size{}, at{};
  at.QuadPart = qav::kArchiveOffset;
  char marker[4];
  if (!h || !GetFileSizeEx(h.get(), &size) || size.QuadPart <= at.QuadPart ||
      !SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) || !readWhole(h.get(), marker, 4) ||
      !std::equal(marker, marker + 4, qav::kUninstallMarker))
    return;
  // The whole file, up to what a record may claim; the reader checks every length.
  f.error.code = qav::RecordErrorCode::Truncated;
  const uint64_t limit = qav::kArchiveOffset + qav::kMaxRecordBytes + 10;
  f.bytes.resize(static_cast<size_t>(static_cast<uint64_t>(size.QuadPart) < limit ? size.QuadPart : limit));
  at.QuadPart = 0;
  if (!SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) ||
      !readWhole(h.get(), f.bytes.data(), static_cast<DWORD>(f.bytes.size())))
    return;
  qav::MemoryInStream in(f.bytes.data() + qav::kArchiveOffset, f.bytes.size() - qav::kArchiveOffset);
  f.error = qav::readUninstallRecord(in, f.record);
}

void leaveUninstaller() {
  const qav::ArchiveHeader& h = run.header;
  qav::UninstallRecord r;
  r.installFolder = run.target;
  r.createdLevels = run.createdLevels;
  r.allUsers = run.allUsers;
  r.displayName = h.shortcutName.empty() ? run.appName : h.shortcutName;
  for (const std::u16string& d : *run.folders) r.items.push_back({qav::ItemKind::Folder, d});
  for (const qav::ArchiveEntry& e : h.entries)
    if (!e.folder) recordFile(r, e.name);
  if (!run.iconFile.empty()) recordFile(r, run.iconFile);
  r.items.insert(r.items.end(), run.made.begin(), run.made.end());

  Text path, temp;
  path << run.target << qav::kUninstallerName;
  temp << run.target << L"~" << GetCurrentProcessId() << L".tmp";
  UninstallerFile earlier;
  readUninstaller(run.target + qav::kUninstallerName, earlier);
  const bool reinstall = earlier.error.ok();
  if (reinstall) qav::mergeRecords(earlier.record, r);
  DWORD disposition = 0;
  RegKey key = createEntry(r, disposition);

  // The stub image without the archive behind it, and without a signature it
  // no longer carries.
  qav::StringOutStream out;
  out.str().resize(qav::kArchiveOffset);
  bool ok = key && path.ok && temp.ok;
  {
    const ScopedHandle own(CreateFileW(W(run.ownPath), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    ok = ok && own && readWhole(own.get(), out.str().data(), qav::kArchiveOffset);
  }
  ok = ok && qav::dropSignature(out.str()) && qav::writeUninstallRecord(out, r);

  ok = ok && replaceFile(path, temp, out.str());
  if (ok) {
    uint64_t installed = out.str().size();
    for (const qav::RecordedItem& i : r.items) installed += i.size;
    fillEntry(key, r, installed);
    // A reinstall that now registers per user (or per machine) leaves one entry.
    if (reinstall && earlier.record.perMachine != r.perMachine)
      deleteEntry(earlier.record.perMachine, r.installFolder);
  }
  // No uninstaller, no new entry that would name one.
  if (key && !ok && disposition == REG_CREATED_NEW_KEY) {
    key.close();
    deleteEntry(r.perMachine, r.installFolder);
  }
  note(ok ? qav::LogKind::File : qav::LogKind::Error, fromW(path), ok ? u"" : u"uninstaller not written",
       out.str().size());
  status(ok ? u"已建立解除安裝程式。" : u"無法建立解除安裝程式。");
}

// ---- uninstalling ---------------------------------------------------------------------

namespace {

// Lower-case hex of the SHA-256 of the bytes; empty when the system cannot make one.
std::u16string digestOf(const std::string& bytes) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return {};
  HCRYPTHASH hash = 0;
  BYTE d[32];
  DWORD n = sizeof d;
  bool ok = CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash);
  if (ok) {
    ok = CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
         CryptGetHashParam(hash, HP_HASHVAL, d, &n, 0) && n == sizeof d;
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(provider, 0);
  std::u16string hex;
  for (DWORD i = 0; ok && i < n; ++i) {
    hex += u"0123456789abcdef"[d[i] >> 4];
    hex += u"0123456789abcdef"[d[i] & 15];
  }
  return hex;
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

// Starts a program by its full path with that command line, its standard
// output sent to `output` when given; its process handle in *process.
bool startProgram(const wchar_t* program, Text& line, HANDLE output, const wchar_t* folder,
                  ScopedHandle* process) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (output) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = output;
  }
  PROCESS_INFORMATION pi;
  if (!line.ok ||
      !CreateProcessW(program, line.s, nullptr, nullptr, output != nullptr, 0, nullptr, folder, &si, &pi))
    return false;
  const ScopedHandle thread(pi.hThread);
  ScopedHandle p(pi.hProcess);
  if (process) *process = std::move(p);
  return true;
}

// Runs the system's regsvr32 of the component's bitness on it and waits.
void unregister(const wchar_t* path) {
  Text tool, line;
  wchar_t buf[MAX_PATH];
  const UINT n = isX86Image(fromW(path)) ? GetSystemWow64DirectoryW(buf, MAX_PATH)
                                         : GetSystemDirectoryW(buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  tool << buf << L"\\regsvr32.exe";
  line << L"\"" << tool.s << L"\" /u /s \"" << path << L"\"";
  ScopedHandle p;
  if (startProgram(tool, line, nullptr, nullptr, &p)) WaitForSingleObject(p.get(), 30000);
}

// The programs the uninstall closes first, but the uninstaller that started this copy.
std::vector<qav::win::FoundProcess> runningFrom(const qav::UninstallRecord& r, DWORD starter) {
  return qav::win::programsToClose(r.installFolder, nullptr, starter);
}

constexpr int kNotStarted = -1;

// Starts a copy of this uninstaller, written from the bytes that were checked,
// in the temporary folder, and returns what the copy reports on the pipe (its
// outcome) once it has done the work. The copy is opened delete-on-close and
// the handle handed down, so the file goes when the copy ends; where that
// cannot start, the copy is removed at the next restart.
int runCopy(const UninstallerFile& own, const std::u16string& digest, bool quiet, const std::u16string& log) {
  wchar_t dir[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, dir);
  if (n == 0 || n >= MAX_PATH || digest.empty()) return kNotStarted;
  Text copy, line;
  copy << dir << L"qavu" << GetCurrentProcessId() << L"_" << static_cast<DWORD>(GetTickCount64()) << L".exe";
  line << L"\"" << copy.s << L"\" " << qav::copyArguments(GetCurrentProcessId(), digest, quiet, log);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!copy.ok || !CreatePipe(&readEnd, &writeEnd, &sa, 0)) return kNotStarted;
  // The copy inherits the reading end too, which does not keep the pipe alive.
  const ScopedHandle reader(readEnd);
  ScopedHandle writer(writeEnd);
  bool started = false;
  for (const bool deleteOnClose : {true, false}) {
    {
      const ScopedHandle f(CreateFileW(copy, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
      if (!f || !writeWhole(f.get(), own.bytes)) {
        DeleteFileW(copy);
        return kNotStarted;
      }
    }
    const ScopedHandle held(deleteOnClose ? CreateFileW(copy, DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, &sa,
                                                        OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr)
                                          : nullptr);
    started = startProgram(copy, line, writer.get(), dir, nullptr);
    if (started) {
      if (!held) MoveFileExW(copy, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
      break;
    }
    DeleteFileW(copy);
  }
  if (!started) return kNotStarted;
  // Only the copy's end of the pipe stays open: a copy that ends without a
  // word breaks the pipe instead of leaving this process waiting.
  writer.reset();
  DWORD outcome = kUninstallFailed;
  if (!readWhole(reader.get(), &outcome, sizeof outcome)) outcome = kUninstallFailed;
  return static_cast<int>(outcome);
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

// What the disk holds at each recorded item's place.
std::vector<qav::DiskItem> lookAtItems(const qav::UninstallRecord& r) {
  std::vector<qav::DiskItem> disk(r.items.size());
  for (size_t k = 0; k < r.items.size(); ++k) {
    Text path;
    if (itemPath(r, r.items[k], path)) disk[k] = look(path);
  }
  return disk;
}

// Tells the uninstaller that started this copy the outcome, once: it waits
// for it on the copy's standard output, a pipe.
int report(int outcome) {
  static bool told = false;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!told && out && out != INVALID_HANDLE_VALUE) {
    DWORD n = 0;
    const DWORD code = static_cast<DWORD>(outcome);
    WriteFile(out, &code, sizeof code, &n, nullptr);
    ScopedHandle closed(out);
  }
  told = true;
  return outcome;
}

// Carries out the plan; the files that could not be removed (in use) in inUse.
// The uninstaller, the folders and the entry go only when nothing stayed in
// use, so that a later run can finish.
void carryOut(const qav::UninstallRecord& r, const std::vector<qav::UninstallStep>& steps, DWORD starter,
              std::vector<std::u16string>& inUse) {
  Text folder;
  folder << r.installFolder;
  for (const qav::UninstallStep& s : steps) {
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
        if (!inUse.empty()) return;
        // The starter ends once it has the outcome; its file can go after that.
        report(kUninstallDone);
        if (const ScopedHandle p{starter ? OpenProcess(SYNCHRONIZE, FALSE, starter) : nullptr})
          WaitForSingleObject(p.get(), 10000);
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
  if (!holdRunMutex(r.installFolder, r.allUsers)) return kExitBusy;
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
