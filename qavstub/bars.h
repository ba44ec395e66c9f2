// The stub's two progress bars: yellow boxes filled in orange up to their
// percentage, plain green before their first drawing.
#pragma once
#include <windows.h>

namespace qavstub {

extern const wchar_t kBarClassName[];

// The message a bar answers with its whole percentage, like the system's
// progress bar answers PBM_GETPOS, so that the tests read both the same way.
constexpr UINT kBarGetPos = WM_USER + 8;

void registerBarClass(HINSTANCE instance);

// Draws the bar at percent; returns the percent as a whole number.
int Pgb(HWND bar, double percent);

}  // namespace qavstub
