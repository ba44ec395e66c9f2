// The stub's exit codes: how a caller (and the tests) tell its outcomes apart.
#pragma once

namespace qavstub {

constexpr int kExitDone = 0;       // finished, or (a container) ended at once because it was given arguments
constexpr int kExitNoWindow = 1;   // its window could not be created
constexpr int kExitRefused = 2;    // not a container, or one the stub will not act on
constexpr int kExitNoMemory = 3;   // the runtime ran out of memory (leanrt.cpp)
constexpr int kExitDeclined = 4;   // the user said No to the install
constexpr int kExitFailed = 5;     // the restore stopped; nothing after it ran
constexpr int kExitCancelled = 6;  // the window was closed during the work

// The uninstaller's outcomes, in the codes installers commonly report, so that
// a script learns of a refusal or a failure.
constexpr int kUninstallDone = 0;
constexpr int kUninstallBadArguments = 1639;  // a switch or value it does not know: nothing done
constexpr int kUninstallDeclined = 1602;      // the user said No
constexpr int kUninstallFailed = 1603;        // refused, or not everything could be removed

}  // namespace qavstub
