// Start-up of qav: the program's values (read once, before any window) and
// the command line.
#pragma once
#include <windows.h>

#include <string>

namespace qav::app {

struct ProgramValues {
  std::u16string runName;      // base name of the program file; "qav" for the program title
  std::u16string versionText;  // 4.4.13
  std::u16string productName;  // QAV集裝檔
  int major = 0, minor = 0, revision = 0;
};
const ProgramValues& program();

class MainWindow;

// Restore-and-exit for one path, the file list and the package settings for
// several. `list` is what SplitCommandLine made of the arguments.
void HandleCommandLine(MainWindow& main, const std::u16string& list);

// The whole run: values, main window, command line, message loop.
int Main(HINSTANCE instance, int show);

}  // namespace qav::app
