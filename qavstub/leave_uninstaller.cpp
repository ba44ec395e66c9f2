#include "leave_uninstaller.h"

#include "archive.h"
#include "log.h"
#include "pe_signature.h"
#include "stub.h"
#include "uninstall_entry.h"
#include "uninstaller_file.h"
#include "window.h"
#include "window_win.h"

namespace qavstub {
namespace {

using qav::win::fromW;
using qav::win::RegKey;
using qav::win::ScopedHandle;
using qav::win::W;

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

}  // namespace

void leaveUninstaller(const Installing& install) {
  const qav::ArchiveHeader& h = install.header;
  const qav::InstallPlan& p = install.plan;
  qav::UninstallRecord r;
  r.installFolder = p.target;
  r.createdLevels = install.createdLevels;
  r.allUsers = p.allUsers;
  r.displayName = h.shortcutName.empty() ? p.appName : h.shortcutName;
  for (const std::u16string& d : *install.folders) r.items.push_back({qav::ItemKind::Folder, d});
  for (const qav::ArchiveEntry& e : h.entries)
    if (!e.folder) recordFile(r, e.name);
  if (!install.iconFile.empty()) recordFile(r, install.iconFile);
  r.items.insert(r.items.end(), install.made.begin(), install.made.end());

  Text path, temp;
  path << p.target << qav::kUninstallerName;
  temp << p.target << L"~" << GetCurrentProcessId() << L".tmp";
  UninstallerFile earlier;
  readUninstaller(p.target + qav::kUninstallerName, earlier);
  const bool reinstall = earlier.error.ok();
  if (reinstall) qav::mergeRecords(earlier.record, r);
  DWORD disposition = 0;
  RegKey key = createEntry(r, p.entryPerMachine, p.allUsers, disposition);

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
    fillEntry(key, r, p.shortcutTarget, install.iconLocation, installed);
    // A reinstall that now registers per user (or per machine) leaves one entry.
    if (reinstall && earlier.record.perMachine != r.perMachine)
      deleteEntry(earlier.record.perMachine, r.installFolder);
    if (reinstall) deleteEarlierEntry(earlier.record.perMachine, r.installFolder);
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

}  // namespace qavstub
