// What the stub does after the packed files are restored: the shortcuts'
// icon, the three shortcuts, the component registration, the uninstaller and
// the post-extract command, each reported on the status line, as the plan
// (install_plan.h) has them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive.h"
#include "install_plan.h"
#include "uninstall_record.h"

namespace qavstub {

// One install as it is carried out: its plan, and what carrying it out made,
// for the uninstaller's record.
struct Installing {
  const qav::ArchiveHeader& header;
  const qav::InstallPlan& plan;
  uint8_t createdLevels = 0;  // of the target folder's levels, the ones it made
  const std::vector<std::u16string>* folders = nullptr;  // made inside it by the restore, parents first
  std::u16string iconFile;      // the built-in icon written into the target folder
  std::u16string iconLocation;  // the shortcuts' icon as made
  std::vector<qav::RecordedItem> made;  // the shortcuts made, the components registered
};

// Copies the component from the target folder into the system folder of its
// bitness and, when it exports DllRegisterServer, registers it with the
// regsvr32 of that bitness and waits for the outcome. False (logged, and one
// box for a person who is there) when either part failed; registered: it was.
bool Regsvr32(const std::u16string& target, const std::u16string& name, bool& registered);

// The install steps in their order; false when a component or the uninstaller
// and its entry could not be made (the files stay in place).
bool installSteps(Installing& install);

}  // namespace qavstub
