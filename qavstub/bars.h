// The stub's two progress bars: the programs' shared progress box in the
// installer's colours, yellow filled in orange up to the percentage, plain
// green before the first drawing. They answer PBM_GETPOS like the system's
// progress bar, so that the tests read both the same way.
#pragma once
#include <windows.h>

namespace qavstub {

// A bar of the stub's window, placed later.
HWND createBar(HWND parent, int id);

// Draws the bar at percent; returns the percent as a whole number.
int Pgb(HWND bar, double percent);

}  // namespace qavstub
