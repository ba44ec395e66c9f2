// The run-wide values of the installer stub and the few calls its pieces
// share: the window (window.cpp), the bars (bars.cpp), the install actions
// (install_actions.cpp) and the run itself (main.cpp).
#pragma once
#include <windows.h>

#include <string>

#include "archive.h"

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
};
extern Run run;

// The whole run: reads the header, restores, carries out the install steps;
// returns the exit code. Called once by the window when it is shown.
int install();

}  // namespace qavstub
