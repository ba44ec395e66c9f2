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

void recordFile(qav::UninstallRecord& r, const std::u16string& name,
                qav::ItemKind kind = qav::ItemKind::File) {
  qav::RecordedItem i{kind, name};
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

bool leaveUninstaller(const Installing& install) {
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
  // A component as installed: the uninstaller unregisters only that file.
  for (const qav::RecordedItem& m : install.made)
    if (m.kind == qav::ItemKind::Component)
      recordFile(r, m.name, m.kind);
    else
      r.items.push_back(m);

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
  const char16_t* failure = nullptr;
  if (!key) {
    failure = u"Uninstall entry not created";
  } else {
    const ScopedHandle own(CreateFileW(W(run.ownPath), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size{}, start{};
    const bool read = own && GetFileSizeEx(own.get(), &size);
    if (read) out.str().resize(recordOffset(own.get(), static_cast<uint64_t>(size.QuadPart)));
    if (!path.ok || !temp.ok || !read || !SetFilePointerEx(own.get(), start, nullptr, FILE_BEGIN) ||
        !readWhole(own.get(), out.str().data(), static_cast<DWORD>(out.str().size())))
      failure = u"uninstaller not written: the installer cannot be read";
    else if (!qav::dropSignature(out.str()) || !qav::writeUninstallRecord(out, r))
      failure = u"uninstaller not written: the record cannot be written";
  }
  if (!failure && !replaceFile(path, temp, out.str())) failure = u"uninstaller not written";
  if (!failure) {
    uint64_t installed = out.str().size();
    for (const qav::RecordedItem& i : r.items) installed += i.size;
    if (!fillEntry(key, r, p.shortcutTarget, install.iconLocation, installed))
      failure = u"Uninstall entry not written";
    // A reinstall that now registers per user (or per machine) leaves one entry.
    else if (reinstall && earlier.record.perMachine != r.perMachine)
      deleteEntry(earlier.record.perMachine, r.installFolder);
    if (!failure && reinstall) deleteEarlierEntry(earlier.record.perMachine, r.installFolder);
  }
  // No uninstaller, no new entry that would name one.
  if (key && failure && disposition == REG_CREATED_NEW_KEY) {
    key.close();
    deleteEntry(r.perMachine, r.installFolder);
  }
  note(failure ? qav::LogKind::Error : qav::LogKind::File, fromW(path), failure, out.str().size());
  status(failure ? u"無法建立解除安裝程式。" : u"已建立解除安裝程式。");
  return !failure;
}

}  // namespace qavstub
