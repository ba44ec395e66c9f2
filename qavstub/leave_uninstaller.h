// What an install package leaves for its uninstall: the uninstaller (the
// stub image with the record of what the install did behind it) in the
// target folder, and the Uninstall entry.
#pragma once
#include "install_actions.h"

namespace qavstub {

// After an install package's steps: writes (or rewrites, on a reinstall) the
// uninstaller into the target folder and the Uninstall entry. False when the
// uninstaller, its record or the entry could not be written: the log and the
// status line say which, and the install fails (its files stay).
bool leaveUninstaller(const Installing& install);

}  // namespace qavstub
