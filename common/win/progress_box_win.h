// One progress box for every program (the stub included, so it stays small:
// no heap, its state in the window's extra bytes). A rectangle in a rest
// colour, filled from the left to the percentage in a fill colour; before its
// first position it shows a plain back colour. It answers PBM_SETPOS,
// PBM_GETPOS and PBM_GETRANGE (0..100) like the system's progress bar, so a
// window driver reads it the same way.
#pragma once
#include <windows.h>

namespace qav::win {

inline constexpr wchar_t kProgressBoxClass[] = L"QAVProgressBox";

struct ProgressBoxColours {
  COLORREF back;  // before the first position
  COLORREF rest;  // the part not yet done
  COLORREF fill;  // the part done
};

// Registers the class once per process; later calls do nothing.
void registerProgressBox(HINSTANCE instance);
// A visible child box, placed later; exStyle e.g. WS_EX_STATICEDGE for a sunken edge.
HWND createProgressBox(HWND parent, int id, const ProgressBoxColours& colours, DWORD exStyle = 0);
// Sets the position to percent (0..100, kept to a thousandth, so that a long
// file still moves the bar pixel by pixel) and repaints at once when it
// changed the drawing. Returns the percentage rounded to the nearest integer.
int setProgressBox(HWND box, double percent);

}  // namespace qav::win
