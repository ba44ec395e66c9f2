// Ending running programs by name, pausing while the window stays alive, the
// message pump, and the DLL search rule every program starts with.
// Carried by the stub (before it replaces a program's files, and as the
// uninstaller), by qav and by Start (before an update replaces the program file).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "window_win.h"

namespace qav::win {

// A running process, opened to wait for it and to end it.
struct FoundProcess {
  DWORD id = 0;
  ScopedHandle handle;
  std::u16string image;  // its program file's full path
};

// Tells which processes a walk keeps, from their id and their program file's bare name and full path.
using ProcessMatch = bool (*)(DWORD id, const wchar_t* exeName, const std::u16string& image,
                              const void* context);

// The one walk over the system's process list: every process but the calling
// one that match accepts and that can be opened to wait for and end.
std::vector<FoundProcess> findProcesses(ProcessMatch match, const void* context);

// Ends the processes found. With graceMs, each is first asked to close as a
// user would close it (WM_CLOSE to its unowned top-level windows) and ended by
// force only when it has not gone within that time. Waits briefly for each to
// be gone, so that its files are released. Returns how many are gone.
int endProcesses(std::vector<FoundProcess>& found, DWORD graceMs);

// Ends every running process whose program file is name + ".exe" (letter case
// ignored) at once. The calling process is never ended, even when it carries
// that name. Returns how many processes ended.
int 結束Win32程式(const std::u16string& name);

// Returns after at least `seconds`, handling the thread's window messages
// meanwhile. A WM_QUIT met on the way is posted again for the caller's loop,
// and the pause then ends early.
void wait(float seconds);

// Handles the thread's pending window messages and returns. False when a
// WM_QUIT was met (it is posted again for the caller's loop). With
// `escapePressed`, an Esc key press is taken out of the queue and reported
// there: a long operation's way to be cancelled from the keyboard.
bool pumpMessages(bool* escapePressed = nullptr);

// Runs until the quit message; returns its exit code.
int runMessageLoop();

// Lets the process load DLLs from the system folder only, never from its own
// folder or the current one: programs are often run from a download folder,
// where anything may lie beside them. Call it first thing.
void restrictDllSearch();

}  // namespace qav::win
