// The stub's exit codes, the ones deployment tools read (setup_cmdline.h): the
// same for the installer, the self-extractor and the uninstaller.
#pragma once

#include "setup_cmdline.h"

namespace qavstub {

constexpr int kExitDone = qav::kExitSuccess;
constexpr int kExitDeclined = qav::kExitUserCancelled;   // the user said No to the install
constexpr int kExitCancelled = qav::kExitUserCancelled;  // the window was closed during the work
constexpr int kExitFailed = qav::kExitFailure;           // the restore stopped; nothing after it ran
constexpr int kExitRefused = qav::kExitFailure;          // not a container, or one the stub will not act on
constexpr int kExitNoWindow = qav::kExitFailure;         // its window could not be created
constexpr int kExitNoMemory = qav::kExitFailure;         // the runtime ran out of memory (leanrt.cpp)
constexpr int kExitBusy = qav::kExitAlreadyRunning;      // another run for the same folder is going on
constexpr int kExitBadArguments = qav::kExitBadCommandLine;  // a switch it does not know: nothing done

constexpr int kUninstallDone = qav::kExitSuccess;
constexpr int kUninstallBadArguments = qav::kExitBadCommandLine;
constexpr int kUninstallDeclined = qav::kExitUserCancelled;
constexpr int kUninstallFailed = qav::kExitFailure;  // refused, or not everything could be removed

}  // namespace qavstub
