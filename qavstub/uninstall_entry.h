// The program's entry in Windows' list of installed programs: created and
// filled by the install, removed by the uninstall (and by a reinstall that
// moves it to the other hive), in this one place.
#pragma once
#include <windows.h>

#include <string>

#include "registry_win.h"
#include "uninstall_record.h"

namespace qavstub {

// The entry's key as the log names it ("HKLM\\Software\\...").
std::u16string entryName(const qav::UninstallRecord& r);

void deleteEntry(bool perMachine, const std::u16string& installFolder);
// An entry earlier versions wrote for the folder under another key name (the
// letters their folding left alone): removed, so that one entry stays.
void deleteEarlierEntry(bool perMachine, const std::u16string& installFolder);

// Creates (or opens) the entry for the record's install folder: per machine
// when wantMachine, falling back to per user unless allUsers. Sets
// r.perMachine to the hive it went to; disposition says whether it is new.
qav::win::RegKey createEntry(qav::UninstallRecord& r, bool wantMachine, bool allUsers, DWORD& disposition);

// Writes every value of the entry. mainProgram: the installed main program,
// whose version resource gives the version and publisher; iconLocation: the
// shortcuts' icon, empty for the main program's own. False when a value
// could not be written.
bool fillEntry(const qav::win::RegKey& key, const qav::UninstallRecord& r, const std::u16string& mainProgram,
               const std::u16string& iconLocation, uint64_t bytes);

}  // namespace qavstub
