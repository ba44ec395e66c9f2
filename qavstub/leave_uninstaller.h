// What an install package leaves for its uninstall: the uninstaller (the
// stub image with the record of what the install did behind it) in the
// target folder, and the Uninstall entry.
#pragma once
#include "install_actions.h"

namespace qavstub {

// After an install package's steps: writes (or rewrites, on a reinstall) the
// uninstaller into the target folder and the Uninstall entry. A failure
// leaves the status line saying so; the install itself stands.
void leaveUninstaller(const Installing& install);

}  // namespace qavstub
