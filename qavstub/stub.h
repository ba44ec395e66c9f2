// The run-wide values of the installer stub and the few calls its pieces
// share: the window (window.cpp), the bars (bars.cpp), the install actions
// (install_actions.cpp) and the run itself (main.cpp).
#pragma once
#include <windows.h>

#include <string>

#include <vector>

#include "archive.h"
#include "setup_cmdline.h"
#include "uninstall_record.h"

namespace qavstub {

struct Run {
  HINSTANCE instance = nullptr;
  HWND wnd = nullptr;
  std::u16string ownPath;
  qav::ArchiveHeader header;
  std::u16string appName;
  std::u16string target;  // ends with "\"
  bool working = false;
  bool cancelled = false;  // the window was closed while working
  int exitCode = 0;
  qav::SetupArgs args;     // the switches it was started with
  bool allUsers = false;   // shortcuts and entry for all users (/ALLUSERS, or run as SYSTEM)
  // What the install did, for the uninstaller's record.
  uint8_t createdLevels = 0;  // of the target folder's levels, the ones it made
  const std::vector<std::u16string>* folders = nullptr;  // made inside it by the restore, parents first
  std::u16string iconFile;    // the built-in icon written into the target folder
  std::u16string iconLocation;
  std::vector<qav::RecordedItem> made;  // the shortcuts made, the components registered
};
extern Run run;

// No question and no box: /S, /P and the like.
inline bool unattended() { return run.args.mode != qav::SetupMode::Interactive; }
inline bool silent() { return run.args.mode == qav::SetupMode::Silent; }

// Takes the named mutex of runs for an install folder and holds it until the
// process ends; false when another run (install or uninstall) holds it.
bool holdRunMutex(const std::u16string& installFolder, bool allUsers);

// The whole run: reads the header, restores, carries out the install steps;
// returns the exit code. Called once by the window when it is shown.
int install();

}  // namespace qavstub
