// The uninstaller's decisions, apart from the Windows calls that carry them
// out: what to remove in which order given the record and what the disk holds
// now, its question and closing message, and the values of the program's
// entry in Windows' list of installed programs. Its command line:
// uninstall_cmdline.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "uninstall_record.h"

namespace qav {

// ---- the steps -------------------------------------------------------------------------

// What stands at a recorded item's place now.
struct DiskItem {
  bool exists = false;
  bool folder = false;
  uint32_t reparseTag = 0;  // 0 when it is no reparse point
  uint64_t size = 0, writeTime = 0;
  // A folder on its way from the install folder (recorded or not) is a link
  // or another reparse point: the path leads elsewhere.
  bool behindLink = false;
  std::u16string target;  // a shortcut's: the path it starts, as it reads now
};

// A junction or symbolic link: removed as a link, never what it points to.
bool isLinkTag(uint32_t reparseTag);

enum class StepKind : uint8_t {
  CloseRunning,       // ask the programs running from the folder to close, then end them
  Unregister,         // item: a component, before any file goes
  RemoveShortcut,     // item: a shortcut in its special folder
  RemoveFile,         // item: a file as installed, or a link at its name
  RemoveFolder,       // item: a folder the install created, when it is empty by then
  // Only when every removal before them succeeded: otherwise the uninstaller
  // and the entry stay, so that a later run can finish.
  RemoveUninstaller,
  RemoveFolders,      // the levels the install created, from the deepest up, while empty
  DeleteEntry,
};

struct UninstallStep {
  StepKind kind;
  size_t item = 0;  // index into the record's items
  bool operator==(const UninstallStep&) const = default;
};

// The ordered steps for the record, given one DiskItem per record item (the
// shortcuts' in their special folders). A file changed since the install (or
// any other reparse point whose size or time differs) is the user's and gets
// no step; a folder at a file's name neither. The recorded folders follow the
// files, the deepest first, each only where a plain folder stands (a link in
// its place is not the install's). Nothing behind a link gets a step: an item
// below a recorded folder that is now a reparse point, or one whose DiskItem
// says behindLink. A component is unregistered only while its file is as
// installed; a shortcut is removed only while it starts something in the
// install folder (another install of the package may have made it anew).
std::vector<UninstallStep> planUninstall(const UninstallRecord& record,
                                         const std::vector<DiskItem>& disk);

// Whether a step of the plan runs once a removal before it failed (a file in
// use): the uninstaller, the install's folders and the entry then stay, so
// that running the uninstaller again once the file is free finishes the work.
bool stepRuns(StepKind kind, bool somethingInUse);

// The closing message. left: the files the install folder still holds after
// the removals, at any depth, by relative path; inUse: the recorded files whose
// removal failed. Files in use
// are named as such (and the uninstaller stays); the other names left are the
// ones added or changed since the install.
std::u16string closingMessage(const UninstallRecord& record, const std::vector<std::u16string>& left,
                              const std::vector<std::u16string>& inUse);

// The question before anything is removed; running: the programs started from
// the install folder that are open now, which will be closed.
std::u16string uninstallQuestion(const UninstallRecord& record,
                                 const std::vector<std::u16string>& running);

// ---- the entry in the list of installed programs ------------------------------------

// The key below HKLM or HKCU; and the one earlier versions wrote for the
// folder (earlierUninstallKeyName).
std::u16string uninstallEntryKey(const std::u16string& installFolder);
std::u16string earlierUninstallEntryKey(const std::u16string& installFolder);

struct EntryFacts {
  std::u16string iconLocation;   // the shortcuts' icon, else the main program
  std::u16string version;        // "1.2.3.4" from the main program, or empty
  std::u16string publisher;      // likewise
  uint64_t installedBytes = 0;   // the recorded files and the uninstaller
};

// Receives the entry's values one by one: text for a REG_SZ value, else
// (text null) number for a REG_DWORD.
class EntryWriter {
 public:
  virtual void value(const char16_t* name, const std::u16string* text, uint32_t number) = 0;

 protected:
  ~EntryWriter() = default;
};

// Every value of the entry, given to out.
void uninstallEntryValues(const UninstallRecord& record, const EntryFacts& facts, EntryWriter& out);

}  // namespace qav
