// Finding and closing running programs, pausing while the window stays alive,
// the message pump, and the DLL search rule every program starts with.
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

// The running processes an install or an uninstall closes before it touches
// installFolder (the core's rule, running_programs.h, with its files), but
// the process `except`.
std::vector<FoundProcess> programsToClose(const std::u16string& installFolder,
                                          const std::vector<std::u16string>* files, DWORD except = 0);

// Asks the found processes to close as a user would close them (WM_CLOSE to
// their unowned top-level windows) and waits up to totalMs for them to end,
// keeping the caller's window alive. Never ends one by force: a program may
// hold unsaved work. Leaves in found the ones still running.
void closeAndWait(std::vector<FoundProcess>& found, DWORD totalMs);

// Closes the processes found as closeAndWait does, then ends by force those
// still running: only for copies of the calling program itself, which an
// update replaces. Returns how many are gone.
int endProcesses(std::vector<FoundProcess>& found, DWORD graceMs);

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
