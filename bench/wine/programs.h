// The programs the benchmark starts as processes of their own: qav.exe
// restoring from its command line, and the restore's copy loop as a program
// (this benchmark started with --loop-restore), qav.exe's baseline, since
// both pay for starting and ending a process.
#pragma once
#include <string>

#include "wine_system.h"

namespace qav::winbench {

// Starts `exe` with the archive path (and moreArgs) in `cwd` and waits until
// it has ended; its memory is polled meanwhile (the peak working set is the
// kernel's high-water mark). Returns the wall time; a failure ends the run.
double runQavExe(const u16string& exe, const u16string& archive, const u16string& cwd,
                 Memory* peak, const u16string& moreArgs = {});

// --loop-restore ARCHIVE FOLDER: the archive's header read through the core,
// then the restore's copy loop into a new folder.
int loopRestoreProgram(const u16string& archive, const u16string& folder);

}  // namespace qav::winbench
