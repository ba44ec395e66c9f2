// What the stub does after the packed files are restored: the shortcuts'
// icon, the three shortcuts, the component registration and the
// post-extract command, each reported on the status line.
#pragma once
#include <string>

namespace qavstub {

// Copies the component from the target folder into the system folder of its
// bitness and starts its silent registration, hidden; one message when either
// part fails.
void Regsvr32(const std::u16string& name);

// The install steps in their order, for the run's header and target folder.
void installSteps();

}  // namespace qavstub
