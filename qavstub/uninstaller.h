// The uninstaller an install package leaves in its install folder: the stub
// image with the record of what the install did behind it (uninstall_record.h),
// and the program's entry in Windows' list of installed programs.
//
// Running it takes two processes, because a running program cannot delete its
// own file: the uninstaller in the install folder reads its file once, checks
// the record, asks, writes a copy of those very bytes into the temporary
// folder and starts it with the record's digest; it then waits for the copy's
// outcome (on a pipe, the copy's standard output) and ends with it. The copy
// acts only when its record has that digest and the uninstaller in the
// recorded folder carries the same bytes; it undoes the install, tells the
// outcome, waits for the first process to end and removes the uninstaller's
// file and folder and the entry. The copy is started holding an inherited
// handle that deletes its file when the last handle closes, that is when the
// copy ends.
#pragma once
#include <string>

#include "uninstall_record.h"

namespace qavstub {

// An uninstaller's file, read whole and once: what is checked is what is
// copied and acted on.
struct UninstallerFile {
  std::string bytes;
  qav::UninstallRecord record;
  qav::RecordError error{qav::RecordErrorCode::NotRecord, {}};  // NotRecord: a container or the bare stub
};

void readUninstaller(const std::u16string& path, UninstallerFile& file);

// After an install package's steps: writes (or rewrites, on a reinstall) the
// uninstaller into the target folder and the Uninstall entry. A failure
// leaves the status line saying so; the install itself stands.
void leaveUninstaller();

// The uninstaller's whole run for its own file; returns the exit code.
int uninstall(const wchar_t* args, const UninstallerFile& own);

}  // namespace qavstub
