/*
 * Keeps the program's entry in the installed-programs list, keyed by install folder under HKLM or
 * HKCU. createEntry picks the hive and records it in r.perMachine, which entryName and the log
 * then follow; fillEntry writes the values through uninstallEntryValues, taking version and
 * publisher from the main program's version resource. deleteEarlierEntry clears a key of the same
 * folder under another name.
 */
#include "uninstall_entry.h"

#include "log.h"
#include "text_win.h"
#include "uninstall_plan.h"
#include "version_resource.h"

namespace qavstub {
namespace {

using qav::win::fromW;
using qav::win::RegKey;
using qav::win::W;

HKEY rootOf(bool perMachine) { return perMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

std::u16string entryName(const qav::UninstallRecord& r) {
  return (r.perMachine ? u"HKLM\\" : u"HKCU\\") + qav::uninstallEntryKey(r.installFolder);
}

void deleteEntry(bool perMachine, const std::u16string& installFolder) {
  qav::win::deleteTree(rootOf(perMachine), qav::uninstallEntryKey(installFolder));
}

void deleteEarlierEntry(bool perMachine, const std::u16string& installFolder) {
  const std::u16string earlier = qav::earlierUninstallEntryKey(installFolder);
  // Skipped when both names match, so the entry just written is never deleted.
  if (earlier != qav::uninstallEntryKey(installFolder)) qav::win::deleteTree(rootOf(perMachine), earlier);
}

RegKey createEntry(qav::UninstallRecord& r, bool wantMachine, bool allUsers, DWORD& disposition) {
  RegKey key;
  // Per machine falls back to per user, unless the install is for all users.
  for (const bool machine : {wantMachine, allUsers}) {
    r.perMachine = machine;
    if (key.create(rootOf(machine), qav::uninstallEntryKey(r.installFolder), KEY_SET_VALUE,
                   &disposition) == ERROR_SUCCESS)
      break;
  }
  return key;
}

bool fillEntry(const RegKey& key, const qav::UninstallRecord& r, const std::u16string& main,
               const std::u16string& iconLocation, uint64_t bytes) {
  qav::EntryFacts facts;
  facts.iconLocation = iconLocation.empty() ? main : iconLocation;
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
    bool ok = true;
    explicit Writer(const RegKey& k) : key(k) {}
    void value(const char16_t* name, const std::u16string* text, uint32_t number) override {
      // The write comes before "&& ok", so every value is still written after a failure, while ok
      // stays false.
      ok = (text ? key.writeString(name, *text) : key.writeNumber(name, number)) == ERROR_SUCCESS && ok;
    }
  } writer(key);
  qav::uninstallEntryValues(r, facts, writer);
  if (writer.ok) note(qav::LogKind::Registry, entryName(r));
  return writer.ok;
}

}  // namespace qavstub
