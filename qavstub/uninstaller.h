// The uninstaller an install package leaves in its install folder: the stub
// image with the record of what the install did behind it (uninstall_record.h),
// and the program's entry in Windows' list of installed programs.
//
// Running it takes two processes, because a running program cannot delete its
// own file: the uninstaller in the install folder checks the record, asks,
// copies itself into the temporary folder and starts that copy; the copy waits
// for it to end, undoes the install (the uninstaller's file and folder
// included) and ends. The copy is started holding an inherited handle that
// deletes its file when the last handle closes, that is when the copy ends.
#pragma once
#include <string>

#include "uninstall_record.h"

namespace qavstub {

// Reads the record behind the stub image of the file at path; NotRecord for a
// container or the bare stub.
qav::RecordError readRecord(const std::u16string& path, qav::UninstallRecord& record);

// After an install package's steps: writes (or rewrites, on a reinstall) the
// uninstaller into the target folder and the Uninstall entry. A failure
// leaves the status line saying so; the install itself stands.
void leaveUninstaller();

// The uninstaller's whole run for the record read from its own file (error
// tells why there is none); returns the exit code.
int uninstall(const wchar_t* args, const qav::UninstallRecord& record,
              const qav::RecordError& error);

}  // namespace qavstub
