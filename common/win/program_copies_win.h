// Ending the other running copies of this program before its file is
// replaced: only processes started from the very same program file (never
// others that merely share its name), each first asked to close as a user
// would close it, and ended by force only when it does not in time.
#pragma once
#include <windows.h>

namespace qav::win {

// Posts WM_CLOSE to the top-level windows of every other process running
// this process's own program file, waits up to graceMs for them to end, and
// then terminates what still runs. Returns how many processes were found.
int closeOtherCopies(DWORD graceMs);

}  // namespace qav::win
