// The hand-over from the uninstaller in the install folder to its copy in
// the temporary folder.
//
// Running it takes two processes, because a running program cannot delete its
// own file: the uninstaller in the install folder reads its file once, checks
// the record, asks, writes a copy of those very bytes into the temporary
// folder and starts it with the record's digest; it then waits for the copy's
// outcome (on a pipe, the copy's standard output) and ends with it. The copy
// acts only when its record has that digest and the uninstaller in the
// recorded folder carries the same bytes; it undoes the install, tells the
// outcome, waits for the first process to end and removes the uninstaller's
// file and folder and the entry. The run mutex of the install folder is held
// throughout: by the first process until it ends, then by the copy, which
// starts waiting for it (atomically with telling the first process so) before
// the first process lets it go. The copy acts only with the token the first
// process hands it: an inherited event of its own, while it holds the mutex;
// started by hand with the same arguments, the copy does nothing. The copy is started holding an inherited
// handle that deletes its file when the last handle closes, that is when the
// copy ends.
#pragma once
#include <windows.h>

#include <string>

#include "uninstaller_file.h"
#include "window_win.h"

namespace qavstub {

// Lower-case hex of the SHA-256 of the bytes; empty when the system cannot make one.
std::u16string digestOf(const std::string& bytes);

// Starts a program by its full path with that command line, its standard
// output sent to `output` when given; its process handle in *process.
bool startProgram(const wchar_t* program, Text& line, HANDLE output, const wchar_t* folder,
                  qav::win::ScopedHandle* process);

constexpr int kNotStarted = -1;

// The first process: starts the copy of these bytes and returns the outcome
// it reports, or kNotStarted.
int runCopy(const UninstallerFile& own, const std::u16string& digest, bool quiet, const std::u16string& log);

// The copy: true when it was handed over to (the token is an inherited,
// unsignalled event and the install folder's run mutex is held, by the first
// process); it then takes the mutex over in handBack.
bool takeOver(uint32_t token, const std::u16string& mutexName);

// The copy: tells the first process the outcome, once; returns it.
int report(int outcome);

// The copy, its work done: reports success and waits (bounded) for the first
// process to end, so that the uninstaller's file can go, taking the run mutex
// over from it.
void handBack(DWORD starter);

}  // namespace qavstub
