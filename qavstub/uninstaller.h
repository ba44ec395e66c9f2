// The uninstaller an install package leaves in its install folder: the stub
// image with the record of what the install did behind it (uninstall_record.h).
// Started, it checks the record, asks, hands the work to a copy of itself
// (handover.h), and the copy carries out the core's plan (uninstall_plan.h).
#pragma once
#include "uninstaller_file.h"

namespace qavstub {

// The uninstaller's whole run for its own file; returns the exit code.
int uninstall(const wchar_t* args, const UninstallerFile& own);

}  // namespace qavstub
