// What the stub does after the packed files are restored: the shortcuts'
// icon, the three shortcuts, the component registration and the
// post-extract command, each reported on the status line.
#pragma once
#include <string>

namespace qavstub {

// Copies the component from the target folder into the system folder of its
// bitness and, when it exports DllRegisterServer, registers it with the
// regsvr32 of that bitness and waits for the outcome. False (logged, and one
// box for a person who is there) when either part failed; registered: it was.
bool Regsvr32(const std::u16string& name, bool& registered);

// The install steps in their order, for the run's header and target folder;
// false when a component or the uninstaller and its entry could not be made
// (the files stay in place).
bool installSteps();

}  // namespace qavstub
