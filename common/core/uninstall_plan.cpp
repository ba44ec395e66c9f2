#include "uninstall_plan.h"

namespace qav {
namespace {

bool isShortcut(ItemKind k) { return k >= ItemKind::DesktopShortcut && k <= ItemKind::StartupShortcut; }

// A heading naming the install folder, then one name a line.
void appendNames(std::u16string& text, const char16_t* heading, const std::u16string& folder,
                 const std::vector<std::u16string>& names) {
  if (names.empty()) return;
  if (folder.empty()) {
    text += heading;
  } else {
    ((text += heading) += folder) += u"」：";
  }
  for (const std::u16string& n : names) (text += u"\r\n") += n;
}

}  // namespace

bool isLinkTag(uint32_t tag) {
  return tag == 0xA000000Cu  // symbolic link
         || tag == 0xA0000003u;  // junction (mount point)
}

std::vector<UninstallStep> planUninstall(const UninstallRecord& r, const std::vector<DiskItem>& disk) {
  std::vector<UninstallStep> steps{{StepKind::CloseRunning}};
  // The recorded folders that are links now: usually none, so the check per
  // item stays cheap in a large tree.
  std::vector<const std::u16string*> linked;
  for (size_t i = 0; i < r.items.size() && i < disk.size(); ++i)
    if (r.items[i].kind == ItemKind::Folder && disk[i].exists && disk[i].reparseTag)
      linked.push_back(&r.items[i].name);
  auto reachable = [&](size_t i) {
    if (i >= disk.size() || disk[i].behindLink) return false;
    const std::u16string& name = r.items[i].name;
    for (const std::u16string* f : linked)
      if (name.size() > f->size() && name[f->size()] == u'\\' && samePath(name.substr(0, f->size()), *f))
        return false;
    return true;
  };
  auto present = [&](size_t i) { return reachable(i) && disk[i].exists && !disk[i].folder; };
  auto asInstalled = [&](size_t i) { return unchangedSince(r.items[i], disk[i].size, disk[i].writeTime); };
  // Components first, while their files are still there to unregister.
  for (size_t i = 0; i < r.items.size(); ++i)
    if (r.items[i].kind == ItemKind::Component && present(i) && asInstalled(i))
      steps.push_back({StepKind::Unregister, i});
  const std::u16string& folder = r.installFolder;
  for (size_t i = 0; i < r.items.size(); ++i)
    if (isShortcut(r.items[i].kind) && present(i) && disk[i].target.size() > folder.size() &&
        samePath(disk[i].target.substr(0, folder.size()), folder))
      steps.push_back({StepKind::RemoveShortcut, i});
  for (size_t i = 0; i < r.items.size(); ++i) {
    if (r.items[i].kind != ItemKind::File || !present(i)) continue;
    const DiskItem& d = disk[i];
    // Only a link's own name is removed; any other reparse point (a cloud
    // placeholder, a deduplicated file) holds the data and is checked as a file.
    if (isLinkTag(d.reparseTag) || asInstalled(i))
      steps.push_back({StepKind::RemoveFile, i});
  }
  // Deepest first (a folder empties only once the folders inside it are
  // gone), in record order within a depth. One pass per depth: the installed
  // trees are shallow, and a sort would cost the stub about 800 bytes more.
  size_t deepest = 0;
  for (const RecordedItem& i : r.items) {
    size_t d = 0;
    for (char16_t c : i.name) d += c == u'\\';
    if (i.kind == ItemKind::Folder && d > deepest) deepest = d;
  }
  for (size_t depth = deepest + 1; depth-- > 0;) {
    for (size_t i = 0; i < r.items.size(); ++i) {
      size_t d = 0;
      for (char16_t c : r.items[i].name) d += c == u'\\';
      if (d == depth && r.items[i].kind == ItemKind::Folder && reachable(i) && disk[i].exists &&
          disk[i].folder && !disk[i].reparseTag)
        steps.push_back({StepKind::RemoveFolder, i});
    }
  }
  steps.push_back({StepKind::RemoveUninstaller});
  steps.push_back({StepKind::RemoveFolders});
  steps.push_back({StepKind::DeleteEntry});
  return steps;
}

std::u16string closingMessage(const UninstallRecord& r, const std::vector<std::u16string>& left,
                              const std::vector<std::u16string>& inUse) {
  std::vector<std::u16string> changed;
  for (const std::u16string& n : left) {
    bool used = samePath(n, kUninstallerName);
    for (const std::u16string& u : inUse) used = used || samePath(n, u);
    if (!used) changed.push_back(n);
  }
  std::u16string text = u"〔";
  (text += r.displayName) += inUse.empty() ? u"〕已經移除。" : u"〕沒有完全移除。";
  appendNames(text, u"\r\n\r\n下列檔案正在使用中，無法刪除，仍在「", r.installFolder, inUse);
  appendNames(text, u"\r\n\r\n下列檔案是安裝之後新增或修改過的，沒有刪除，仍在「", r.installFolder, changed);
  if (!inUse.empty())
    text += u"\r\n\r\n解除安裝程式仍然保留，請關閉使用這些檔案的程式後再執行一次。";
  return text;
}

std::u16string uninstallQuestion(const UninstallRecord& r, const std::vector<std::u16string>& running) {
  std::u16string text = u"確定要移除〔";
  (text += r.displayName) += u"〕嗎？\r\n它安裝的檔案、捷徑和元件註冊都會移除。";
  appendNames(text, u"\r\n\r\n下列程式正在執行，移除之前會先關閉它們：", {}, running);
  return text;
}

bool stepRuns(StepKind kind, bool somethingInUse) {
  return !somethingInUse || kind < StepKind::RemoveUninstaller;
}

namespace {
constexpr char16_t kUninstallKeys[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
}  // namespace

std::u16string uninstallEntryKey(const std::u16string& installFolder) {
  return kUninstallKeys + uninstallKeyName(installFolder);
}

std::u16string earlierUninstallEntryKey(const std::u16string& installFolder) {
  return kUninstallKeys + earlierUninstallKeyName(installFolder);
}

void uninstallEntryValues(const UninstallRecord& r, const EntryFacts& f, EntryWriter& out) {
  std::u16string uninstaller = u"\"" + r.installFolder + kUninstallerName + u"\"";
  out.value(u"DisplayName", &r.displayName, 0);
  out.value(u"DisplayIcon", &f.iconLocation, 0);
  if (!f.version.empty()) out.value(u"DisplayVersion", &f.version, 0);
  if (!f.publisher.empty()) out.value(u"Publisher", &f.publisher, 0);
  out.value(u"InstallLocation", &r.installFolder, 0);
  out.value(u"UninstallString", &uninstaller, 0);
  (uninstaller += u" ") += kQuietSwitch;
  out.value(u"QuietUninstallString", &uninstaller, 0);
  out.value(u"EstimatedSize", nullptr, static_cast<uint32_t>((f.installedBytes + 1023) / 1024));
  out.value(u"NoModify", nullptr, 1);
  out.value(u"NoRepair", nullptr, 1);
}

}  // namespace qav
