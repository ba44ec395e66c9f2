// What the installer stub's window and its run share: the window, whether the
// run is working or was cancelled, its outcome, and the switches it was
// started with (they decide whether anyone is asked). The install itself
// keeps its plan and what it made to itself (install_actions.h).
#pragma once
#include <windows.h>

#include <string>

#include "setup_cmdline.h"

namespace qavstub {

struct Run {
  HINSTANCE instance = nullptr;
  HWND wnd = nullptr;
  std::u16string ownPath;
  bool working = false;
  bool cancelled = false;  // the window was closed while working
  int exitCode = 0;
  qav::SetupArgs args;     // the switches it was started with
};
extern Run run;

// No question and no box: /S, /P and the like.
inline bool unattended() { return run.args.mode != qav::SetupMode::Interactive; }
inline bool silent() { return run.args.mode == qav::SetupMode::Silent; }

// Takes the named mutex of runs for an install folder and holds it until the
// process ends; false when another run (install or uninstall) holds it.
bool holdRunMutex(const std::u16string& installFolder);

// The whole run: reads the header, restores, carries out the install steps;
// returns the exit code. Called once by the window when it is shown.
int install();

}  // namespace qavstub
